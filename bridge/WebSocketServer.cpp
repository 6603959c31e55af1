#include "bridge/WebSocketServer.h"

#include "app/util/MessagePresenter.h"
#include "bridge/WebSocketMessageProcessor.h"

#include <QDebug>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <spdlog/spdlog.h>

namespace
{
// Extension pages of the Chromium-based browsers the program starts.
const char* const EXTENSION_ORIGIN_SCHEME = "chrome-extension://";
}

WebSocketServer* WebSocketServer::instance = nullptr;

WebSocketServer* WebSocketServer::getInstance()
{
    if (!instance)
        instance = new WebSocketServer();
    return instance;
}

WebSocketServer::WebSocketServer()
    : webSocketServer(new QWebSocketServer(QStringLiteral("Qt WebSockets Server"), QWebSocketServer::NonSecureMode, this))
{
    connect(webSocketServer, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    connect(webSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketServer::onOriginAuthentication);
}

WebSocketServer::~WebSocketServer()
{
    delete webSocketServer;
}

void WebSocketServer::startServer(unsigned short port)
{
    if (!webSocketServer->listen(QHostAddress::LocalHost, port)) {
        qDebug() << "websocket Server could not start!";
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("websocket启动失败"));
        return;
    }
    qDebug().noquote() << QStringLiteral("websocket Server started on port %1").arg(port);
}

void WebSocketServer::stopServer()
{
    webSocketServer->close();
    qDebug() << "websocket Server stopped";
}

bool WebSocketServer::isListening() const
{
    return webSocketServer->isListening();
}

quint16 WebSocketServer::port() const
{
    return webSocketServer->serverPort();
}

QList<QWebSocket*> WebSocketServer::getClients() const
{
    return clients;
}

bool WebSocketServer::isAllowedOrigin(const QString& origin)
{
    if (origin.isEmpty())
        return true;
    const QString scheme = QLatin1String(EXTENSION_ORIGIN_SCHEME);
    return origin.startsWith(scheme, Qt::CaseInsensitive) && origin.size() > scheme.size();
}

void WebSocketServer::onOriginAuthentication(QWebSocketCorsAuthenticator* authenticator)
{
    const bool allowed = isAllowedOrigin(authenticator->origin());
    authenticator->setAllowed(allowed);
    if (!allowed)
        spdlog::warn("websocket connection refused: origin \"{}\" is not the browser extension",
                     authenticator->origin().left(256).toStdString());
}

void WebSocketServer::onNewConnection()
{
    while (webSocketServer->hasPendingConnections()) {
        QWebSocket* client = webSocketServer->nextPendingConnection();
        if (!client)
            break;
        connect(client, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage);
        connect(client, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnected);
        clients.append(client);
        WebSocketMessageProcessor::getInstance()->clientConnected(client);
    }
}

void WebSocketServer::socketDisconnected()
{
    auto* client = qobject_cast<QWebSocket*>(sender());
    if (!client)
        return;
    clients.removeAll(client);
    client->deleteLater();
}

void WebSocketServer::processTextMessage(QString message)
{
    auto* client = qobject_cast<QWebSocket*>(sender());
    if (!client)
        return;
    WebSocketMessageProcessor::getInstance()->processMessage(client, message);
}
