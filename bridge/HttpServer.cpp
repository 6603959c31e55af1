#include "bridge/HttpServer.h"

#include "app/util/MessagePresenter.h"
#include "bridge/BridgeLog.h"
#include "bridge/HttpRequestParser.h"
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

#include <sys/socket.h>

namespace
{
const QByteArray STATUS_LINE = QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
const QByteArray JSON_HEADER = QByteArrayLiteral("Content-Type: application/json\r\n\r\n");
const QByteArray HTML_HEADER = QByteArrayLiteral("Content-Type: text/html;charset=UTF-8\r\n\r\n");
// For a request that names a host other than this machine's loopback.
const QByteArray REFUSED_REPLY =
    QByteArrayLiteral("HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain;charset=UTF-8\r\n\r\nforbidden\n");
const char* const TYPE_HEADER_LOG = "########请求头 type :";

QString parseFailMessage(const QString& body)
{
    return QStringLiteral("无法解析JSON字符串:") + body;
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

    Connection(QTcpSocket* socket, std::size_t maxBytes) : QObject(socket), socket(socket), parser(maxBytes)
    {
        timer.setSingleShot(true);
    }

    QTcpSocket* const socket;
    HttpRequestParser::Parser parser;
    QTimer timer;
    Phase phase = Phase::Reading;
};

HttpServer* HttpServer::instance = nullptr;

HttpServer* HttpServer::getInstance()
{
    if (!instance)
        instance = new HttpServer();
    return instance;
}

HttpServer::HttpServer()
{
    registerCommands();
}

void HttpServer::start(quint16 port)
{
    if (tcpServer) {
        tcpServer->close();
        delete tcpServer;
    }
    tcpServer = new QTcpServer(this);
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
        spdlog::error("command {} failed: {}", command.toStdString(), e.what());
        return ResponseResult::fail(QStringLiteral("操作失败")).toJson();
    }
}

void HttpServer::handleNewConnection()
{
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket* socket = tcpServer->nextPendingConnection();
        auto* connection = new Connection(socket, static_cast<std::size_t>(maxRequestBytes));
        connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { handleRequest(connection); });
        connect(socket, &QTcpSocket::bytesWritten, connection, [this, connection] { onBytesWritten(connection); });
        connect(&connection->timer, &QTimer::timeout, connection, [this, connection] { onTimeout(connection); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connection->timer.start(idleTimeoutMs);
    }
}

void HttpServer::handleRequest(Connection* connection)
{
    const QByteArray bytes = connection->socket->readAll();
    // One request per connection: whatever follows it is read and dropped.
    if (connection->phase != Connection::Phase::Reading)
        return;
    connection->timer.start(idleTimeoutMs);
    switch (connection->parser.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()))) {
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

    if (request.hasHost && !HttpRequestParser::isLocalHost(request.host)) {
        spdlog::warn("command request refused: Host \"{}\" is not this machine's loopback address",
                     BridgeLog::clip(fromUtf8(request.host)).toStdString());
        writeAndClose(connection, REFUSED_REPLY);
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
            qDebug().noquote() << "command connection closed before its reply:" << command;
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

void HttpServer::writeAndClose(Connection* connection, const QByteArray& reply)
{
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
