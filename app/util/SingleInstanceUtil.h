#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// Keeps one copy of the program per desktop user. Connecting to the local
// socket named by the key is itself the request to the running copy to bring
// its main window to the front. The socket admits this user only, and a
// socket under the key that another user listens on is not taken for a
// running copy.
class SingleInstanceUtil : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstanceUtil(const QString& key, QObject* parent = nullptr);
    ~SingleInstanceUtil() override;

    // Whether a running copy accepted the connection (within 500 ms).
    bool isAnotherInstanceRunning();

    // Stores the activation callback and listens under the key.
    void startServer(std::function<void()> callback);

private slots:
    void handleNewConnection();

private:
    QString key;
    QLocalServer* server = nullptr;
    std::function<void()> callback;
};
