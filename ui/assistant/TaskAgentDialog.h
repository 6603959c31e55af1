#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;

// The assistant dialog: the user's request goes to the remote assistant server.
class TaskAgentDialog : public QDialog
{
    Q_OBJECT
public:
    // The two assistant servers tried at start-up, in this order.
    static const QStringList DEFAULT_SERVER_CANDIDATES;

    explicit TaskAgentDialog(QWidget* parent = nullptr);

    // Health-checks the candidates in order; the first that answers 200
    // becomes the server. Blocks the calling thread (at most two checks).
    static bool requestServerSelect();

    static QString serverBaseUrl();
    // Replaces the candidates (tests point them at a local server).
    static void setServerCandidates(const QStringList& candidates);

    QString sessionId() const { return m_sessionId; }
    QString userMessageId() const { return m_messageId; }

private:
    static QStringList s_candidates;
    static QString s_serverBaseUrl;
    QString m_sessionId;
    QString m_messageId;
    QPushButton* pushButtonSend = nullptr;
};
