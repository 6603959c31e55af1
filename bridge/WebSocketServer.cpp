#include "bridge/WebSocketServer.h"

#include "app/util/MessagePresenter.h"

#include <QDebug>
#include <QHostAddress>
#include <QWebSocketServer>

WebSocketServer* WebSocketServer::instance = nullptr;

WebSocketServer* WebSocketServer::getInstance()
{
    if (!instance)
        instance = new WebSocketServer();
    return instance;
}

void WebSocketServer::startServer(unsigned short port)
{
    if (!server)
        server = new QWebSocketServer(QStringLiteral("velmora"), QWebSocketServer::NonSecureMode, this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        qDebug() << "websocket Server could not start!";
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("websocket启动失败"));
        return;
    }
    qDebug() << "websocket Server started on port" << port;
}

void WebSocketServer::stopServer()
{
    if (server)
        server->close();
    qDebug() << "websocket Server stopped";
}

bool WebSocketServer::isListening() const
{
    return server && server->isListening();
}
