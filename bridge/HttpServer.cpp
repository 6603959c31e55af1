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
#include <QTextCodec>
#include <QTimer>

#include <spdlog/spdlog.h>

#include <cstring>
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

const int UTF8_MIB = 106;
// Plain UTF-8 is checked in pieces of this size (no copy of the whole text).
const int UTF8_CHECK_CHUNK = 64 * 1024;

// What the parsed object of a JSON text takes, as Qt stores it, at most
// (with the slack of its growing arrays): each value or key, each text
// value or key beyond that, each object or array, and each byte inside a
// text (as UTF-16: two bytes for each byte of UTF-8 or less).
const qint64 PARSED_ELEMENT_BYTES = 48;
const qint64 PARSED_TEXT_BYTES = 24;
const qint64 PARSED_CONTAINER_BYTES = 96;
const qint64 PARSED_BYTES_PER_TEXT_BYTE = 2;
const qint64 PARSED_BASE_BYTES = 4096;
// What a command's store or reply takes again of each byte of the texts.
const qint64 REPEATED_TEXT_BYTES = 2;

// The repeated body of the unparsable-body reply, from UTF-8.
QString parseFailMessageUtf8(std::string_view body)
{
    const std::string_view prefix = HttpRequestParser::utf8Prefix(body, HttpServer::MAX_ECHOED_BODY_BYTES);
    return QStringLiteral("无法解析JSON字符串:") + QString::fromUtf8(prefix.data(), static_cast<int>(prefix.size()));
}

// Repeats the body that could not be parsed, cut to a bounded prefix (a
// huge body would otherwise come back whole, several times its size as JSON).
QString parseFailMessage(const QString& body)
{
    if (body.size() > HttpServer::MAX_ECHOED_BODY_BYTES / 3) {
        const QByteArray bytes = body.toUtf8();
        return parseFailMessageUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return QStringLiteral("无法解析JSON字符串:") + body;
}

// True when the text holds no NUL byte and is UTF-8 as Qt decodes it: its
// decoding encodes back to the same bytes, so it can be parsed as it is.
bool isPlainUtf8(std::string_view text)
{
    if (std::memchr(text.data(), 0, text.size()))
        return false;
    std::size_t ascii = 0;
    while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80)
        ++ascii;
    if (ascii == text.size())
        return true;
    QTextCodec* codec = QTextCodec::codecForMib(UTF8_MIB);
    if (!codec)
        return false;
    QTextCodec::ConverterState state;
    for (std::size_t at = 0; at < text.size(); at += UTF8_CHECK_CHUNK) {
        const std::size_t size = qMin<std::size_t>(UTF8_CHECK_CHUNK, text.size() - at);
        codec->toUnicode(text.data() + at, static_cast<int>(size), &state);
        if (state.invalidChars > 0)
            return false;
    }
    return state.remainingChars == 0;
}

struct HandlingCost
{
    qint64 bytes = 0;
    bool plainUtf8 = true;
};

// What serving a POST body holds at its peak: the body, its parsed object,
// a copy of its texts for the command (a command reads values out as
// strings), and, when the body is not plain UTF-8, its decoded text and the
// encoding of that which is parsed.
HandlingCost handlingCost(std::string_view body)
{
    qint64 elements = 0;
    qint64 texts = 0;
    qint64 containers = 0;
    qint64 textBytes = 0;
    bool inText = false;
    bool escaped = false;
    bool inScalar = false;
    for (const char c : body) {
        if (inText) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            ++textBytes;
            continue;
        }
        switch (c) {
        case '"':
            inText = true;
            ++elements;
            ++texts;
            inScalar = false;
            break;
        case '{':
        case '[':
            ++elements;
            ++containers;
            inScalar = false;
            break;
        case ',':
        case ':':
        case '}':
        case ']':
        case ' ':
        case '\t':
        case '\r':
        case '\n':
            inScalar = false;
            break;
        default:
            if (!inScalar)
                ++elements;
            inScalar = true;
        }
    }
    const qint64 size = static_cast<qint64>(body.size());
    const qint64 parsed = PARSED_BASE_BYTES + elements * PARSED_ELEMENT_BYTES + texts * PARSED_TEXT_BYTES
                          + containers * PARSED_CONTAINER_BYTES + textBytes * PARSED_BYTES_PER_TEXT_BYTE;
    HandlingCost cost;
    cost.plainUtf8 = isPlainUtf8(body);
    // The command's copy of the texts, and a reply or a store that takes
    // them again (as UTF-8, and as the reply's object).
    cost.bytes = size + parsed + textBytes * PARSED_BYTES_PER_TEXT_BYTE + textBytes * REPEATED_TEXT_BYTES;
    if (!cost.plainUtf8)
        cost.bytes += 3 * size; // the decoded text (UTF-16) and its UTF-8 again
    return cost;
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
    ~Connection() override { server->connectionGone(); }

    // Drops the request bytes (once they are no longer needed).
    void releaseBuffer() { parser = HttpRequestParser::Parser(0); }

    HttpServer* const server;
    QTcpSocket* const socket;
    HttpRequestParser::Parser parser;
    // What this request holds, counted with every other request and
    // message of both ports. One that began to hold while nothing else
    // held anything is never refused for what the others hold (its own
    // size has its own limit).
    RequestBudget::Share held{RequestBudget::shared()};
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
    RequestBudget::mapBigBlocksApart();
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
    if (!server->listenWithSystemBacklog(QHostAddress::LocalHost, port)) {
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
    RequestBudget::shared().setLimit(bytes);
}

void HttpServer::setRequestDeadlineMs(int ms)
{
    requestDeadlineMs = ms;
}

void HttpServer::connectionGone()
{
    --connectionCount;
}

QString HttpServer::taskProcPost(QString& command, QString& body)
{
    return QString::fromUtf8(replyTo(command, body));
}

QByteArray HttpServer::replyTo(QString& command, QString& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (document.isNull() || !document.isObject())
        return ResponseResult::fail(parseFailMessage(body)).toJsonUtf8();
    return runCommand(command, document.object());
}

QByteArray HttpServer::dispatch(QString& command, bool hasBody, std::string& body, bool plainUtf8)
{
    if (!hasBody || !plainUtf8) {
        // Decoded up to the first NUL byte, as the request text always was.
        QString text = hasBody ? QString::fromUtf8(QByteArray::fromRawData(body.data(), static_cast<int>(body.size())))
                               : QString();
        std::string().swap(body);
        return replyTo(command, text);
    }
    // Plain UTF-8 is parsed as it is: its decoding would encode back to
    // the same bytes, at three times their size in memory.
    QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), static_cast<int>(body.size())));
    if (document.isNull() || !document.isObject())
        return ResponseResult::fail(parseFailMessageUtf8(body)).toJsonUtf8();
    std::string().swap(body);
    const QJsonObject object = document.object();
    document = QJsonDocument();
    return runCommand(command, object);
}

QByteArray HttpServer::runCommand(const QString& command, const QJsonObject& body)
{
    const auto handler = commands.constFind(command);
    if (command.isNull() || handler == commands.constEnd())
        return ResponseResult::success().toJsonUtf8();
    try {
        return handler.value()(body).toJsonUtf8();
    } catch (const std::exception& e) {
        // An exception must not unwind through the event loop.
        spdlog::error("command {} failed: {}", BridgeLog::clip(command).toStdString(),
                      BridgeLog::clip(QString::fromUtf8(e.what())).toStdString());
        return ResponseResult::fail(QStringLiteral("操作失败")).toJsonUtf8();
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
        // Qt takes from the kernel only so much ahead of the reads.
        socket->setReadBufferSize(READ_BUFFER_BYTES);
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
    HttpRequestParser::Parser& parser = connection->parser;
    // The bytes must fit before they are taken.
    const qint64 arriving = static_cast<qint64>(parser.bytes().size()) + bytes.size();
    if (!connection->held.hold(qMax(connection->held.held(), arriving))) {
        refuseForMemory(connection, arriving);
        return;
    }
    const HttpRequestParser::Status status = parser.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (status == HttpRequestParser::Status::TooLarge) {
        replyTooLarge(connection);
        return;
    }
    // A body announced by its length counts what handling it will take
    // from the header block on: a request that would not fit is refused
    // before its body is sent, and one that fits keeps its room.
    qint64 wanted = static_cast<qint64>(parser.capacity());
    const HttpRequestParser::Request& request = parser.request();
    if (parser.headerComplete() && request.hasContentLength && request.isPost())
        wanted += (EXPECTED_HANDLING_FACTOR - 1) * static_cast<qint64>(request.contentLength);
    if (!connection->held.hold(qMax(connection->held.held(), wanted))) {
        refuseForMemory(connection, wanted);
        return;
    }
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
    connection->held.set(qMin(connection->held.held(), connection->socket->bytesToWrite()));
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
        const bool hasBody = request.hasBody;
        // Only the body is kept from here on.
        connection->parser.releaseBytes();
        std::string body = connection->parser.takeBody();
        const HandlingCost cost = hasBody ? handlingCost(body) : HandlingCost();
        if (!connection->held.hold(qMax(cost.bytes, static_cast<qint64>(body.size())))) {
            refuseForMemory(connection, cost.bytes);
            return;
        }
        // A handler may run a nested event loop, in which the client can go
        // away and its socket be deleted.
        QPointer<QTcpSocket> socket(connection->socket);
        QByteArray json = dispatch(command, hasBody, body, cost.plainUtf8);
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            qDebug().noquote() << "command connection closed before its reply:" << BridgeLog::clip(command);
            return;
        }
        // The reply is held until it is written (and its copy meanwhile).
        const qint64 replyBytes = 2 * (static_cast<qint64>(reply.size() + JSON_HEADER.size()) + json.size());
        if (!connection->held.hold(replyBytes)) {
            refuseForMemory(connection, replyBytes);
            return;
        }
        // Written in two pieces: the envelope is not copied behind the header.
        reply += JSON_HEADER;
        writeAndClose(connection, reply, &json);
        return;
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

void HttpServer::refuseForMemory(Connection* connection, qint64 wanted)
{
    spdlog::warn("command request refused: it needs {} bytes, and the requests being read and handled hold {} "
                 "(limit {})",
                 wanted, connection->held.others(), RequestBudget::shared().limit());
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

void HttpServer::writeAndClose(Connection* connection, const QByteArray& reply, QByteArray* rest)
{
    connection->releaseBuffer();
    connection->phase = Connection::Phase::Replying;
    connection->timer.start(idleTimeoutMs);
    connection->socket->write(reply);
    if (rest) {
        connection->socket->write(*rest);
        QByteArray().swap(*rest); // the socket has its copy
    }
    connection->socket->flush();
    // What is left of the reply in the socket, until it is written.
    connection->held.set(connection->socket->bytesToWrite());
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
    connection->held.set(0);
    const qintptr descriptor = connection->socket->socketDescriptor();
    if (descriptor >= 0)
        ::shutdown(static_cast<int>(descriptor), SHUT_WR);
    connection->timer.start(LINGER_MS);
}
