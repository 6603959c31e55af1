#include "bridge/WebSocketServer.h"

#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/LoopbackTcpServer.h"
#include "bridge/RequestBudget.h"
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

#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace
{
// Extension pages of the Chromium-based browsers the program starts.
const char* const EXTENSION_ORIGIN_SCHEME = "chrome-extension://";
const char* const TOO_MUCH_DATA_PROPERTY = "velmoraTooMuchData";
// The name of a socket's budget count among the socket's children.
const char* const INCOMING_NAME = "velmoraIncoming";

// The bytes this process took from the kernel on the connection so far
// (received, less those still in the kernel's queue), or -1 when the kernel
// does not tell. The WebSocket may take a frame's bytes out of the socket's
// buffer before the frame is whole, so what it holds shows only here.
qint64 takenFromKernel(const QTcpSocket* socket)
{
    const qintptr descriptor = socket->socketDescriptor();
    if (descriptor < 0)
        return -1;
    const int fd = static_cast<int>(descriptor);
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return -1;
    int queued = 0;
    if (::ioctl(fd, SIOCINQ, &queued) != 0)
        return -1;
    return static_cast<qint64>(info.tcpi_bytes_received) - queued;
}
}

// What one connection's message being read holds, counted in the budget
// both ports share. A child of the connection's socket, so it goes with it.
class WebSocketServer::Incoming : public QObject
{
public:
    explicit Incoming(QTcpSocket* socket) : QObject(socket), socket(socket)
    {
        setObjectName(QLatin1String(INCOMING_NAME));
    }

    QTcpSocket* const socket;
    QPointer<QWebSocket> client; // once its handshake is done
    // Characters of the frames of the message being read that the
    // WebSocket took from the socket already (it keeps them until the
    // message is whole); counted where the kernel does not tell `taken`.
    qint64 framed = 0;
    // Of the bytes taken from the kernel, those of messages handled.
    qint64 handledUpTo = 0;
    // Closed for the budget: nothing more of it is counted or handled.
    bool refused = false;
    RequestBudget::Share held{RequestBudget::shared()};
};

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
    RequestBudget::mapBigBlocksApart();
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
        // Counted before the WebSocket takes the bytes (this is connected
        // first, so it runs first): a message held whole must fit the budget.
        auto* incoming = new Incoming(socket);
        connect(socket, &QTcpSocket::readyRead, incoming, [this, incoming] { account(incoming); });
        connect(socket, &QTcpSocket::disconnected, incoming, [incoming] { incoming->held.set(0); });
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
        if (Incoming* incoming = incomingOf(client)) {
            incoming->client = client;
            // A message's frames are kept by the WebSocket until it is whole;
            // once it is handled, only what is still unread counts.
            auto framed = [incoming](qint64 size, bool last) { incoming->framed = last ? 0 : incoming->framed + size; };
            connect(client, &QWebSocket::textFrameReceived, incoming,
                    [framed](const QString& frame, bool last) { framed(frame.size(), last); });
            connect(client, &QWebSocket::binaryFrameReceived, incoming,
                    [framed](const QByteArray& frame, bool last) { framed(frame.size(), last); });
            connect(client, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage);
            auto handled = [this, incoming] {
                // What is still in the socket's buffer belongs to later messages.
                const qint64 taken = takenFromKernel(incoming->socket);
                if (taken >= 0)
                    incoming->handledUpTo = taken - incoming->socket->bytesAvailable();
                account(incoming);
            };
            connect(client, &QWebSocket::textMessageReceived, incoming, handled);
            connect(client, &QWebSocket::binaryMessageReceived, incoming, handled);
            connect(client, &QWebSocket::pong, incoming, handled);
        } else {
            connect(client, &QWebSocket::textMessageReceived, this, &WebSocketServer::processTextMessage);
        }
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

WebSocketServer::Incoming* WebSocketServer::incomingOf(QWebSocket* client) const
{
    for (const QPointer<QTcpSocket>& socket : connections)
        if (socket && socket->peerPort() == client->peerPort() && socket->localPort() == client->localPort()
            && socket->peerAddress() == client->peerAddress())
            return static_cast<Incoming*>(
                socket->findChild<QObject*>(QLatin1String(INCOMING_NAME), Qt::FindDirectChildrenOnly));
    return nullptr;
}

bool WebSocketServer::account(Incoming* incoming)
{
    if (incoming->refused)
        return false;
    const qint64 taken = takenFromKernel(incoming->socket);
    const qint64 unhandled = taken >= 0 ? qMax<qint64>(0, taken - incoming->handledUpTo)
                                        : incoming->socket->bytesAvailable() + incoming->framed;
    const qint64 wanted = HANDLING_FACTOR * unhandled;
    if (incoming->held.hold(wanted))
        return true;
    incoming->refused = true;
    spdlog::warn("websocket message refused: it needs {} bytes, and the requests and messages being read and "
                 "handled hold {} (limit {})",
                 wanted, incoming->held.others(), RequestBudget::shared().limit());
    if (incoming->client && incoming->client->state() == QAbstractSocket::ConnectedState)
        incoming->client->close(QWebSocketProtocol::CloseCodeTooMuchData, QString::fromLatin1(BUDGET_CLOSE_REASON));
    else
        incoming->socket->abort();
    return false;
}

void WebSocketServer::processTextMessage(QString message)
{
    auto* client = qobject_cast<QWebSocket*>(sender());
    if (!client)
        return;
    // A message of a client refused for the budget is not handled.
    const Incoming* incoming = incomingOf(client);
    if (incoming && incoming->refused)
        return;
    WebSocketMessageProcessor::getInstance()->processMessage(client, message);
}

void WebSocketServer::setProcNetDir(const QString& dir)
{
    tcpServer->setProcNetDir(dir);
}
