#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class QWebSocket;

// Sends messages to the extension's WebSocket clients and interprets what
// they send. A message broadcast while no client is connected waits in the
// outbox; when a client connects, the outbox goes to it, oldest first, one
// message every OUTBOX_INTERVAL_MS (measured by a timer: the GUI thread does
// not wait). A message broadcast while the outbox is being delivered goes at
// once to every other connected client and, for the client being served,
// queues behind the outbox, so that client sees everything in the order it
// was sent. A message that finds no connected client stays in the outbox.
//
// A flow's start command is queued with the flow it starts, so that a stop or
// a delete of the flow can take it out again before any client gets it.
class WebSocketMessageProcessor : public QObject
{
    Q_OBJECT
public:
    static constexpr int OUTBOX_INTERVAL_MS = 2000;

    static WebSocketMessageProcessor* getInstance();

    // false for a null or invalid client; otherwise sends one text frame.
    bool sendMessage(QWebSocket* client, const QString& message);
    // Sends to every connected client and returns how many it reached (the
    // client being served the outbox counts: the message is queued for it
    // behind the outbox). With no client connected the message joins the
    // outbox and 0 is returned.
    // `flowId` names the flow a start command starts (empty for any other
    // message); it is kept beside the message while it waits.
    int sendMessageToAll(const QString& message, const QString& flowId = QString());
    // Takes the starts of these flows out of the outbox; the other messages
    // keep their places. Returns the flows whose start no client received
    // (a start broadcast during a delivery may have reached other clients).
    QStringList withdrawStarts(const QStringList& flowIds);
    // Whether a connected client is valid (an extension is connected).
    bool existValidClient() const;
    // One text frame of a client: "ping" is answered with "pong"; a "log"
    // command emits receiveLog; everything else is ignored.
    void processMessage(QWebSocket* client, const QString& message);

    // Called by WebSocketServer for every new client: starts delivering the
    // outbox to it unless a delivery already runs.
    void clientConnected(QWebSocket* client);

    // The messages still waiting, oldest first.
    QList<QString> getUnsentMessages() const;
    // The spacing of outbox messages (OUTBOX_INTERVAL_MS); tests shorten it.
    void setOutboxIntervalMs(int ms) { outboxIntervalMs = ms; }

signals:
    // A run-log line of the extension: the flow's id and the local time of
    // arrival ("yyyy-MM-dd HH:mm:ss"), a full-width colon and the message.
    void receiveLog(QString& flowId, QString& log);

private:
    WebSocketMessageProcessor();
    ~WebSocketMessageProcessor() override;
    void sendNextUnsent();
    bool draining() const;
    // The outbox's client: the current one while it is valid, else the
    // latest valid client (nullptr: none).
    QWebSocket* outboxClient();
    static quint64 clientSerial(const QWebSocket* client);

    // A message of the outbox and the clients it reached already (when it
    // was broadcast during a delivery), by serial number.
    struct Unsent
    {
        QString message;
        QSet<quint64> reached;
        QString flowId; // the flow a start starts; empty for other messages
    };

    static WebSocketMessageProcessor* instance;
    QList<Unsent> unsentMessages;
    QPointer<QWebSocket> outboxTarget;
    QTimer outboxTimer;
    int outboxIntervalMs = OUTBOX_INTERVAL_MS;
    quint64 lastClientSerial = 0;
};
