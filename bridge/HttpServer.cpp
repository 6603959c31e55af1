#include "bridge/HttpServer.h"

#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/HttpRequestParser.h"
#include "bridge/LoopbackTcpServer.h"
#include "bridge/WebSocketServer.h"
#include "bridge/WeclomeVo.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <stdexcept>
#include <string_view>

#include <sys/socket.h>

namespace
{
const QByteArray STATUS_LINE = QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
const QByteArray JSON_HEADER = QByteArrayLiteral("Content-Type: application/json\r\n\r\n");
const QByteArray HTML_HEADER = QByteArrayLiteral("Content-Type: text/html;charset=UTF-8\r\n\r\n");
// For a request that names a host other than this machine's loopback, and
// for a client of another user.
const QByteArray REFUSED_REPLY =
    QByteArrayLiteral("HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain;charset=UTF-8\r\n\r\nforbidden\n");
const char* const TYPE_HEADER_LOG = "########请求头 type :";

// Repeats the body that could not be parsed, cut to a bounded prefix (a
// huge body would otherwise come back whole, several times its size as JSON).
QString parseFailMessage(const QString& body)
{
    QString echoed = body;
    if (body.size() > HttpServer::MAX_ECHOED_BODY_BYTES / 3) {
        const QByteArray bytes = body.toUtf8();
        if (bytes.size() > HttpServer::MAX_ECHOED_BODY_BYTES) {
            const std::string_view prefix = HttpRequestParser::utf8Prefix(
                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                HttpServer::MAX_ECHOED_BODY_BYTES);
            echoed = QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size()));
        }
    }
    return QStringLiteral("无法解析JSON字符串:") + echoed;
}

QString tooLargeMessage()
{
    return QStringLiteral("请求过大");
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}
}

// What the server keeps of one connection: the request read so far and the
// timer of its current phase. A child of its socket, so it goes with it.
class HttpServer::Connection : public QObject
{
public:
    enum class Phase {
        Reading,  // collecting the request
        Serving,  // the command runs (possibly with a nested event loop)
        Replying, // the reply is being written
        Lingering // reply written and write side closed; input is dropped
    };

    Connection(HttpServer* server, QTcpSocket* socket, std::size_t maxBytes)
        : QObject(socket), server(server), socket(socket), parser(maxBytes)
    {
        timer.setSingleShot(true);
        age.start();
    }
    ~Connection() override { server->connectionGone(buffered); }

    // Drops the request bytes held (once they are no longer needed).
    void releaseBuffer()
    {
        server->totalBuffered -= buffered;
        buffered = 0;
        parser = HttpRequestParser::Parser(0);
    }

    HttpServer* const server;
    QTcpSocket* const socket;
    HttpRequestParser::Parser parser;
    qint64 buffered = 0; // bytes of this request counted in totalBuffered
    QTimer timer;
    QElapsedTimer age; // since the connection was accepted
    Phase phase = Phase::Reading;
};

HttpServer* HttpServer::instance = nullptr;

HttpServer* HttpServer::getInstance()
{
    if (!instance)
        instance = new HttpServer();
    return instance;
}

// The command table is filled by the start-up (HttpCommandTable) before start().
HttpServer::HttpServer() {}

void HttpServer::start(quint16 port)
{
    if (tcpServer) {
        tcpServer->close();
        delete tcpServer;
    }
    auto* server = new LoopbackTcpServer(this);
    server->setRefusal(REFUSED_REPLY);
    server->setProcNetDir(procNetDir);
    server->setOnRefused([this] {
        if (const int refused = otherUsers.count())
            spdlog::warn("command connection refused: the client is not a process of this user ({} refused)",
                         refused);
    });
    tcpServer = server;
    connect(tcpServer, &QTcpServer::newConnection, this, &HttpServer::handleNewConnection);
    if (!tcpServer->listen(QHostAddress::LocalHost, port)) {
        qDebug() << "Http Server could not start!";
        delete tcpServer;
        tcpServer = nullptr;
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("http服务启动失败"));
        throw std::runtime_error("Http Server could not start!");
    }
    qDebug().noquote() << QStringLiteral("Http Server started on port %1").arg(port);
}

void HttpServer::stop()
{
    if (tcpServer && tcpServer->isListening()) {
        tcpServer->close();
        delete tcpServer;
        tcpServer = nullptr;
        qDebug() << "http Server stopped.";
    }
}

bool HttpServer::isListening() const
{
    return tcpServer && tcpServer->isListening();
}

quint16 HttpServer::port() const
{
    return tcpServer ? tcpServer->serverPort() : 0;
}

void HttpServer::registerCommand(const QString& command, CommandHandler handler)
{
    commands.insert(command, std::move(handler));
}

bool HttpServer::hasCommand(const QString& command) const
{
    return commands.contains(command);
}

void HttpServer::setMaxRequestBytes(qint64 bytes)
{
    maxRequestBytes = bytes;
}

void HttpServer::setIdleTimeoutMs(int ms)
{
    idleTimeoutMs = ms;
}

void HttpServer::setMaxConnections(int count)
{
    maxConnections = count;
}

void HttpServer::setMaxTotalBufferedBytes(qint64 bytes)
{
    maxTotalBuffered = bytes;
}

void HttpServer::setRequestDeadlineMs(int ms)
{
    requestDeadlineMs = ms;
}

void HttpServer::connectionGone(qint64 buffered)
{
    --connectionCount;
    totalBuffered -= buffered;
}

QString HttpServer::taskProcPost(QString& command, QString& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isNull() || !document.isObject())
        return ResponseResult::fail(parseFailMessage(body)).toJson();

    const auto handler = commands.constFind(command);
    if (command.isNull() || handler == commands.constEnd())
        return ResponseResult::success().toJson();
    try {
        return handler.value()(document.object()).toJson();
    } catch (const std::exception& e) {
        // An exception must not unwind through the event loop.
        spdlog::error("command {} failed: {}", BridgeLog::clip(command).toStdString(),
                      BridgeLog::clip(QString::fromUtf8(e.what())).toStdString());
        return ResponseResult::fail(QStringLiteral("操作失败")).toJson();
    }
}

void HttpServer::handleNewConnection()
{
    // Only this user's connections get here: another user's were refused
    // and closed as they were accepted (LoopbackTcpServer), uncounted.
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        if (connectionCount >= maxConnections) {
            // Held connections must not use up the process's descriptors
            // and memory: the ones over the limit are closed at once, and
            // the log gets one line a second about them.
            if (const int refused = overLimit.count())
                spdlog::warn("command connection refused: {} connections open (the limit); {} refused",
                             connectionCount, refused);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connectionCount;
        auto* connection = new Connection(this, socket, static_cast<std::size_t>(maxRequestBytes));
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { handleRequest(connection); });
        connect(socket, &QTcpSocket::bytesWritten, connection, [this, connection] { onBytesWritten(connection); });
        connect(&connection->timer, &QTimer::timeout, connection, [this, connection] { onTimeout(connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        restartReadTimer(connection);
    }
}

void HttpServer::handleRequest(Connection* connection)
{
    const QByteArray bytes = connection->socket->readAll();
    // One request per connection: whatever follows it is read and dropped.
    if (connection->phase != Connection::Phase::Reading)
        return;
    if (totalBuffered + bytes.size() > maxTotalBuffered) {
        spdlog::warn("command request refused: unfinished requests already hold {} bytes (limit {})", totalBuffered,
                     maxTotalBuffered);
        writeAndClose(connection,
                      STATUS_LINE + JSON_HEADER + ResponseResult::fail(tooLargeMessage()).toJson().toUtf8());
        return;
    }
    const std::size_t before = connection->parser.bytes().size();
    const HttpRequestParser::Status status =
        connection->parser.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const qint64 grown = static_cast<qint64>(connection->parser.bytes().size() - before);
    connection->buffered += grown;
    totalBuffered += grown;
    restartReadTimer(connection);
    switch (status) {
    case HttpRequestParser::Status::Complete:
        serveLater(connection);
        break;
    case HttpRequestParser::Status::TooLarge:
        replyTooLarge(connection);
        break;
    case HttpRequestParser::Status::NeedMore:
    case HttpRequestParser::Status::Truncated:
        break;
    }
}

void HttpServer::onTimeout(Connection* connection)
{
    QTcpSocket* socket = connection->socket;
    switch (connection->phase) {
    case Connection::Phase::Reading:
        // A POST without Content-Length whose body never formed an object is
        // answered with what came; anything else incomplete gets no reply.
        if (connection->parser.finish() == HttpRequestParser::Status::Complete) {
            serveLater(connection);
            return;
        }
        if (connection->age.elapsed() >= requestDeadlineMs)
            spdlog::warn("command connection closed: request incomplete after {} ms ({} bytes)",
                         connection->age.elapsed(), connection->parser.bytes().size());
        else
            spdlog::warn("command connection closed: request incomplete after {} ms without data ({} bytes)",
                         idleTimeoutMs, connection->parser.bytes().size());
        break;
    case Connection::Phase::Replying:
        spdlog::warn("command connection closed: the client does not read its reply");
        break;
    case Connection::Phase::Serving:
    case Connection::Phase::Lingering:
        break;
    }
    socket->abort();
    socket->deleteLater();
}

void HttpServer::onBytesWritten(Connection* connection)
{
    if (connection->phase != Connection::Phase::Replying)
        return;
    connection->timer.start(idleTimeoutMs);
    if (connection->socket->bytesToWrite() == 0)
        startLinger(connection);
}

void HttpServer::serveLater(Connection* connection)
{
    // The command runs from the event loop, not inside the socket's or the
    // timer's signal: a handler may run a nested event loop in which the
    // client leaves and its socket (with this connection) is deleted, and
    // returning into a deleted sender's signal emission would crash.
    connection->phase = Connection::Phase::Serving;
    connection->timer.stop();
    QPointer<Connection> guard(connection);
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            if (guard)
                serve(guard);
        },
        Qt::QueuedConnection);
}

void HttpServer::serve(Connection* connection)
{
    const HttpRequestParser::Request& request = connection->parser.request();
    const std::string& raw = connection->parser.bytes();
    qDebug().noquote() << "########requestString:"
                       << BridgeLog::clip(QByteArray::fromRawData(raw.data(), static_cast<int>(raw.size())));

    if (request.hostCount > 1) {
        refuse(connection, "two Host headers, the first", request.host);
        return;
    }
    if (request.hasHost && !HttpRequestParser::isLocalHost(request.host)) {
        refuse(connection, "Host is not this machine's loopback address:", request.host);
        return;
    }
    // A web page's request carries its Origin; only the extension's (or
    // none, from a program) may use the port, as on the WebSocket channel.
    if (request.originCount > 1) {
        refuse(connection, "two Origin headers, the first", request.origin);
        return;
    }
    if (request.hasOrigin && !WebSocketServer::isAllowedOrigin(fromUtf8(request.origin))) {
        refuse(connection, "Origin is not the browser extension:", request.origin);
        return;
    }

    QByteArray reply = STATUS_LINE;
    if (request.isPost()) {
        QString command = request.hasType ? fromUtf8(request.type) : QString();
        // Decoded up to the first NUL byte, as the request text always was.
        QString body = request.hasBody
                           ? QString::fromUtf8(QByteArray(request.body.data(), static_cast<int>(request.body.size())))
                           : QString();
        // A handler may run a nested event loop, in which the client can go
        // away and its socket be deleted.
        QPointer<QTcpSocket> socket(connection->socket);
        const QString json = taskProcPost(command, body);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            qDebug().noquote() << "command connection closed before its reply:" << BridgeLog::clip(command);
            return;
        }
        reply += JSON_HEADER;
        reply += json.toUtf8();
    } else {
        qDebug().noquote() << TYPE_HEADER_LOG << (request.hasType ? BridgeLog::clip(fromUtf8(request.type)) : QString());
        static const QByteArray welcome = WeclomeVo::WELCOME_HTML.toUtf8();
        reply += HTML_HEADER;
        reply += welcome;
    }
    writeAndClose(connection, reply);
}

void HttpServer::replyTooLarge(Connection* connection)
{
    spdlog::warn("command request refused: larger than {} bytes", maxRequestBytes);
    writeAndClose(connection, STATUS_LINE + JSON_HEADER + ResponseResult::fail(tooLargeMessage()).toJson().toUtf8());
}

void HttpServer::refuse(Connection* connection, const char* why, const std::string& detail)
{
    spdlog::warn("command request refused: {} \"{}\"", why, BridgeLog::clip(fromUtf8(detail)).toStdString());
    writeAndClose(connection, REFUSED_REPLY);
}

void HttpServer::restartReadTimer(Connection* connection)
{
    // Each arrival restarts the idle time, but never past the deadline of
    // the whole request: a byte now and then cannot hold a connection.
    const qint64 left = qMax<qint64>(0, requestDeadlineMs - connection->age.elapsed());
    connection->timer.start(static_cast<int>(qMin<qint64>(idleTimeoutMs, left)));
}

void HttpServer::writeAndClose(Connection* connection, const QByteArray& reply)
{
    connection->releaseBuffer();
    connection->phase = Connection::Phase::Replying;
    connection->timer.start(idleTimeoutMs);
    connection->socket->write(reply);
    connection->socket->flush();
    if (connection->phase == Connection::Phase::Replying && connection->socket->bytesToWrite() == 0)
        startLinger(connection);
}

void HttpServer::startLinger(Connection* connection)
{
    // The reply has no length: closing our side ends it. Input that the
    // client still sends (the rest of a refused request) is read and dropped
    // for a while, since closing with unread input would reset the
    // connection and could cost the client the reply.
    connection->phase = Connection::Phase::Lingering;
    const qintptr descriptor = connection->socket->socketDescriptor();
    if (descriptor >= 0)
        ::shutdown(static_cast<int>(descriptor), SHUT_WR);
    connection->timer.start(LINGER_MS);
}
