#include "bridge/WebSocketServer.h"

#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/LoopbackTcpServer.h"
#include "bridge/WebSocketMessageProcessor.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace
{
// Extension pages of the Chromium-based browsers the program starts.
const char* const EXTENSION_ORIGIN_SCHEME = "chrome-extension://";
const char* const TOO_MUCH_DATA_PROPERTY = "velmoraTooMuchData";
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
    // Connections are accepted here, where their peer and their number are
    // checked before the WebSocket server reads a byte of them. Another
    // user's are closed as they are accepted, before they count.
    tcpServer = new LoopbackTcpServer(this);
    tcpServer->setOnRefused([this] {
        if (const int refused = otherUsers.count())
            spdlog::warn("websocket connection refused: the client is not a process of this user ({} refused)",
                         refused);
    });
    connect(tcpServer, &QTcpServer::newConnection, this, &WebSocketServer::onTcpConnection);
    connect(webSocketServer, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    // Handshakes done are taken at once (onNewConnection); its queue must
    // not refuse what the connection limit lets in.
    webSocketServer->setMaxPendingConnections(MAX_CONNECTIONS);
    connect(webSocketServer, &QWebSocketServer::originAuthenticationRequired, this,
            &WebSocketServer::onOriginAuthentication);
    // Answers to a client's pings (ours and the protocol's own) pile up in
    // its output when it does not read: looked at several times a second.
    backlogTimer = new QTimer(this);
    backlogTimer->setInterval(BACKLOG_CHECK_MS);
    connect(backlogTimer, &QTimer::timeout, this, &WebSocketServer::checkBacklogs);
}

WebSocketServer::~WebSocketServer()
{
    delete webSocketServer;
}

void WebSocketServer::startServer(unsigned short port)
{
    if (!tcpServer->listenWithSystemBacklog(QHostAddress::LocalHost, port)) {
        qDebug() << "websocket Server could not start!";
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("websocket启动失败"));
        return;
    }
    qDebug().noquote() << QStringLiteral("websocket Server started on port %1").arg(port);
}

void WebSocketServer::stopServer()
{
    tcpServer->close();
    webSocketServer->close();
    qDebug() << "websocket Server stopped";
}

bool WebSocketServer::isListening() const
{
    return tcpServer->isListening();
}

quint16 WebSocketServer::port() const
{
    return tcpServer->serverPort();
}

void WebSocketServer::onTcpConnection()
{
    while (tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        if (!socket)
            break;
        const int open = openConnections();
        if (open >= maxConnections) {
            if (const int refused = overLimit.count())
                spdlog::warn("websocket connection refused: {} connections open (the limit); {} refused", open,
                             refused);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connections.append(socket);
        webSocketServer->handleConnection(socket);
    }
}

int WebSocketServer::openConnections()
{
    connections.erase(std::remove_if(connections.begin(), connections.end(),
                                     [](const QPointer<QTcpSocket>& socket) { return socket.isNull(); }),
                      connections.end());
    return connections.size();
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
                     BridgeLog::escape(authenticator->origin().left(256)).toStdString());
}

void WebSocketServer::onNewConnection()
{
    while (webSocketServer->hasPendingConnections()) {
        QWebSocket* client = webSocketServer->nextPendingConnection();
        if (!client)
            break;
        // A frame or message is held whole before it is handed on: one over
        // the limit ends the connection instead of the program's memory.
        client->setMaxAllowedIncomingFrameSize(maxIncomingBytes);
        client->setMaxAllowedIncomingMessageSize(maxIncomingBytes);
        connect(client, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage);
        connect(client, &QWebSocket::disconnected, this, &WebSocketServer::socketDisconnected);
        connect(client, &QWebSocket::aboutToClose, client, [client] {
            // Closed by the limit: the peer is not waited for (once only;
            // aborting closes again).
            if (client->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData
                && !client->property(TOO_MUCH_DATA_PROPERTY).toBool()) {
                client->setProperty(TOO_MUCH_DATA_PROPERTY, true);
                spdlog::warn("websocket client closed: {}", client->closeReason().toStdString());
                QMetaObject::invokeMethod(client, &QWebSocket::abort, Qt::QueuedConnection);
            }
        });
        clients.append(client);
        if (!backlogTimer->isActive())
            backlogTimer->start();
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
    if (clients.isEmpty())
        backlogTimer->stop();
}

bool WebSocketServer::closeIfBacklogged(QWebSocket* client)
{
    if (!client || client->bytesToWrite() <= maxUnsentBytes)
        return false;
    spdlog::warn("websocket client closed: {} bytes sent to it are still unread", client->bytesToWrite());
    client->abort();
    return true;
}

void WebSocketServer::checkBacklogs()
{
    const QList<QWebSocket*> current = clients; // closing one changes the list
    for (QWebSocket* client : current)
        closeIfBacklogged(client);
}

void WebSocketServer::processTextMessage(QString message)
{
    auto* client = qobject_cast<QWebSocket*>(sender());
    if (!client)
        return;
    WebSocketMessageProcessor::getInstance()->processMessage(client, message);
}

void WebSocketServer::setProcNetDir(const QString& dir)
{
    tcpServer->setProcNetDir(dir);
}
