#pragma once

#include <QObject>

class QWebSocketServer;

// The WebSocket channel to the browser extension.
class WebSocketServer : public QObject
{
    Q_OBJECT
public:
    static WebSocketServer* getInstance();

    void startServer(unsigned short port);
    void stopServer();
    bool isListening() const;

private:
    WebSocketServer() = default;
    static WebSocketServer* instance;
    QWebSocketServer* server = nullptr;
};
