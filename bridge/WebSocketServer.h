#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// The WebSocket channel to the browser extension, on the loopback interface.
// Keeps the connected clients in the order in which they connected; what
// they send goes to WebSocketMessageProcessor, which also sends.
//
// Only the extension may connect: a handshake whose Origin is a web page
// (http, https or anything but a browser extension) is refused, so that
// pages opened in the browser cannot drive or read the channel. A handshake
// without Origin (not from a browser) is accepted.
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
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

public slots:
    void onNewConnection();
    void socketDisconnected();
    void processTextMessage(QString message);

private slots:
    void onOriginAuthentication(QWebSocketCorsAuthenticator* authenticator);

private:
    WebSocketServer();
    ~WebSocketServer() override;
    static WebSocketServer* instance;
    QWebSocketServer* webSocketServer = nullptr;
    QList<QWebSocket*> clients;
};
