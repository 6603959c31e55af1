#pragma once

#include "bridge/HttpServer.h"
#include "bridge/LoopbackPeer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class LoopbackTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;
class QTimer;

// The WebSocket channel to the browser extension, on the loopback interface.
// Keeps the connected clients in the order in which they connected; what
// they send goes to WebSocketMessageProcessor, which also sends.
//
// Only the extension may connect: a handshake whose Origin is a web page
// (http, https or anything but a browser extension) is refused, so that
// pages opened in the browser cannot drive or read the channel. A handshake
// without Origin (not from a browser) is accepted.
//
// Only processes of this program's own user may connect: a connection from
// another local user's process is closed as it is accepted, before its
// handshake is read and before it counts (LoopbackTcpServer). At most MAX_CONNECTIONS connections are open at once,
// handshakes under way included; further ones are closed at once. Both kinds
// of refusal are logged at most once a second.
//
// Bounds per client: a frame or message larger than MAX_INCOMING_BYTES closes
// the connection (it would otherwise be held in memory whole), and so does
// unsent output beyond MAX_UNSENT_BYTES (a client that sends but never reads
// what it is answered).
//
// Bounds on all clients together: a message is held whole before it is
// handed on, so what it will take is counted as its bytes arrive, in the
// budget the command port counts its requests in (RequestBudget):
// HANDLING_FACTOR times the bytes read of the message not yet handled. A
// client whose message would take what all requests and messages hold past
// the limit is closed with CloseCodeTooMuchData and BUDGET_CLOSE_REASON, and
// its message is not handled; a message that began while nothing else held
// anything is always handled (within MAX_INCOMING_BYTES).
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 MAX_INCOMING_BYTES = 32 * 1024 * 1024;
    static constexpr qint64 MAX_UNSENT_BYTES = 8 * 1024 * 1024;
    static constexpr int BACKLOG_CHECK_MS = 100;
    // Held for each byte of a message read and not yet handled: the bytes,
    // the frame, its text (two bytes a character), the text that is handled
    // and the message's handling. Measured: a lone 30 MB "log" message
    // takes nearly seven times its size at its peak.
    static constexpr int HANDLING_FACTOR = 7;
    // Sent with CloseCodeTooMuchData to a client refused for the budget.
    static constexpr const char* BUDGET_CLOSE_REASON = "message refused: the program holds too much data";
    // The same bound as the command port's.
    static constexpr int MAX_CONNECTIONS = HttpServer::MAX_CONNECTIONS;

    static WebSocketServer* getInstance();

    // Listens on the loopback interface. When the port cannot be opened it
    // shows the failure box and returns; start-up goes on without the channel.
    void startServer(unsigned short port);
    void stopServer();
    bool isListening() const;
    quint16 port() const;

    // A copy of the connected clients, oldest first.
    QList<QWebSocket*> getClients() const;

    // Whether a handshake with this Origin header is accepted.
    static bool isAllowedOrigin(const QString& origin);

    // Closes the client when its unsent output exceeds the limit; returns
    // whether it was closed.
    bool closeIfBacklogged(QWebSocket* client);

    // Limits (defaults above); tests lower them. The incoming limit applies
    // to clients that connect afterwards.
    void setMaxIncomingBytes(quint64 bytes) { maxIncomingBytes = bytes; }
    void setMaxUnsentBytes(qint64 bytes) { maxUnsentBytes = bytes; }
    void setMaxConnections(int count) { maxConnections = count; }
    // Where the kernel's socket tables are read where the kernel does not
    // answer for one socket.
    void setProcNetDir(const QString& dir);
    // Connections open now, handshakes under way included.
    int openConnections();

public slots:
    void onNewConnection();
    void socketDisconnected();
    void processTextMessage(QString message);

private slots:
    void onTcpConnection();
    void onOriginAuthentication(QWebSocketCorsAuthenticator* authenticator);
    void checkBacklogs();

private:
    class Incoming;
    // Counts what the connection's message being read holds; closes the
    // connection when that does not fit (returns false then).
    bool account(Incoming* incoming);
    Incoming* incomingOf(QWebSocket* client) const;

    WebSocketServer();
    ~WebSocketServer() override;
    static WebSocketServer* instance;
    QWebSocketServer* webSocketServer = nullptr;
    LoopbackTcpServer* tcpServer = nullptr; // accepts; the handshake is the WebSocket server's
    QList<QWebSocket*> clients;
    QTimer* backlogTimer = nullptr;
    quint64 maxIncomingBytes = MAX_INCOMING_BYTES;
    qint64 maxUnsentBytes = MAX_UNSENT_BYTES;
    int maxConnections = MAX_CONNECTIONS;
    // Every connection accepted and not yet deleted (the WebSocket server
    // or the WebSocket that takes a connection over deletes it).
    QList<QPointer<QTcpSocket>> connections;
    LoopbackPeer::RefusalCounter overLimit;
    LoopbackPeer::RefusalCounter otherUsers;
};
