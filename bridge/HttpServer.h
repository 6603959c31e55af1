#pragma once

#include "app/util/AppPaths.h"
#include "bridge/LoopbackPeer.h"
#include "bridge/RequestBudget.h"
#include "bridge/ResponseResult.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class LoopbackTcpServer;

// The extension's command server: a small HTTP/1.1 responder on the loopback
// interface. Every connection carries one request and gets one reply, after
// which the server closes it. A POST names its command in the header `type`
// and carries one JSON object as body; the reply is "HTTP/1.1 200 OK" with the
// envelope as compact JSON and no Content-Length (the end of the stream ends
// the reply). Anything else gets the welcome page.
//
// A request is read whole before it is served: the header block, then
// Content-Length bytes of body (without it, up to the first balanced JSON
// object), within a size limit and an idle time-out. Requests whose Host names
// anything but the loopback interface (or that carry two Host headers) are
// refused, so that web pages cannot reach the port through a DNS name that
// points here; so are requests whose Origin is a web page (the WebSocket
// channel's rule: no Origin, or the browser extension's).
//
// Only processes of this program's own user may use the port: a connection
// from another local user's process gets "403 Forbidden" and is closed as it
// is accepted, before it counts among the open connections
// (LoopbackTcpServer), with at most one log line a second about such.
//
// Bounds against hostile or heavy clients: at most MAX_CONNECTIONS open
// connections (further ones are closed at once), and a whole request must
// arrive within REQUEST_DEADLINE_MS of its connection. What all requests
// being read and handled hold in memory at once, together with the
// WebSocket channel's messages (RequestBudget, shared by both ports), is
// counted and kept within MAX_TOTAL_BUFFERED_BYTES; a request that would
// take what the others hold past it is answered "请求过大" (without running
// its command). The limit is on requests together: a request that begins
// while no other holds anything is never refused for it (its own size is
// bounded by MAX_REQUEST_BYTES), however much handling it takes; requests
// arriving meanwhile count what it holds; a small one (RequestBudget::
// SMALL_BYTES) is never refused. A request counts, as it is read, its
// bytes, or from its header block on, when it announces a Content-Length,
// EXPECTED_HANDLING_FACTOR times the body it announces (what handling such
// a body takes); while its command runs, the body, the parsed object
// (estimated from the body's shape), the command's copy of the body's texts
// and what its store or reply takes of them again, and for a body that is
// not plain UTF-8 its decoded text; then the reply until it is written.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    // A command's work: gets the body object, returns the envelope.
    using CommandHandler = std::function<ResponseResult(const QJsonObject& body)>;

    static constexpr qint64 MAX_REQUEST_BYTES = 32 * 1024 * 1024;
    static constexpr int IDLE_TIMEOUT_MS = 10000; // no byte for this long ends a connection
    static constexpr int LINGER_MS = 2000;        // input drained after the reply, at most
    static constexpr int MAX_CONNECTIONS = 256;
    // What all requests and WebSocket messages being read and handled may
    // hold at once (one budget for both ports).
    static constexpr qint64 MAX_TOTAL_BUFFERED_BYTES = RequestBudget::DEFAULT_LIMIT;
    // Held for each byte of a POST body announced by Content-Length, from
    // the header block on: the body, its parsed object, the command's copies
    // of its texts (two bytes a character), what the database takes of
    // them, and a reply that repeats them. Measured: a 30 MB "addFlow"
    // takes nine times its body at its peak.
    static constexpr int EXPECTED_HANDLING_FACTOR = 9;
    // The socket takes at most this much from the kernel between two reads.
    static constexpr qint64 READ_BUFFER_BYTES = 1024 * 1024;
    static constexpr int REQUEST_DEADLINE_MS = 30000;
    // The unparsable-body reply repeats the body up to this many bytes.
    static constexpr int MAX_ECHOED_BODY_BYTES = 64 * 1024;

    static HttpServer* getInstance();

    // Listens on the loopback interface. When the port cannot be opened it
    // shows the failure box and throws std::runtime_error.
    void start(quint16 port = AppPaths::HTTP_PORT);
    // Closes the listening socket; a second call does nothing.
    void stop();
    bool isListening() const;
    quint16 port() const;

    // The command table: a command name and its handler. A second handler
    // for the same name replaces the first. Names are compared exactly.
    void registerCommand(const QString& command, CommandHandler handler);
    bool hasCommand(const QString& command) const;

    // The dispatcher: parses the body as one JSON object (else 500 with
    // "无法解析JSON字符串:" and the body), runs the command's handler, and
    // answers an unknown or missing command with success(). Returns the
    // envelope as compact JSON.
    QString taskProcPost(QString& command, QString& body);

    // Limits of one request (defaults above); tests shorten them.
    void setMaxRequestBytes(qint64 bytes);
    void setIdleTimeoutMs(int ms);
    void setMaxConnections(int count);
    void setMaxTotalBufferedBytes(qint64 bytes);
    void setRequestDeadlineMs(int ms);
    // Where the kernel's socket tables are read where the kernel does not
    // answer for one socket; applies from the next start().
    void setProcNetDir(const QString& dir) { procNetDir = dir; }
    // Open connections, and the bytes that the requests and WebSocket
    // messages being read and handled hold, as counted against the limit.
    int openConnections() const { return connectionCount; }
    qint64 bufferedBytes() const { return RequestBudget::shared().total(); }

signals:
    void stopFlow(const QString& flowId, const QString& status);
    void reVersionFlow(const QString& flowId);

private slots:
    void handleNewConnection();

private:
    HttpServer();

    class Connection;
    void handleRequest(Connection* connection);
    void onTimeout(Connection* connection);
    void onBytesWritten(Connection* connection);
    void serveLater(Connection* connection);
    void serve(Connection* connection);
    void replyTooLarge(Connection* connection);
    // Writes the reply, and `rest` after it (emptied once the socket has it).
    void writeAndClose(Connection* connection, const QByteArray& reply, QByteArray* rest = nullptr);
    void startLinger(Connection* connection);
    void restartReadTimer(Connection* connection);
    void refuse(Connection* connection, const char* why, const std::string& detail);
    void refuseForMemory(Connection* connection, qint64 wanted);
    // The envelopes as UTF-8, as they are sent: a big reply is not
    // converted to UTF-16 and back.
    QByteArray replyTo(QString& command, QString& body);
    QByteArray dispatch(QString& command, bool hasBody, std::string& body, bool plainUtf8);
    QByteArray runCommand(const QString& command, const QJsonObject& body);
    void connectionGone();

    static HttpServer* instance;
    LoopbackTcpServer* tcpServer = nullptr;
    QHash<QString, CommandHandler> commands;
    qint64 maxRequestBytes = MAX_REQUEST_BYTES;
    int idleTimeoutMs = IDLE_TIMEOUT_MS;
    int maxConnections = MAX_CONNECTIONS;
    int requestDeadlineMs = REQUEST_DEADLINE_MS;
    int connectionCount = 0;
    QString procNetDir = QString::fromLatin1(LoopbackPeer::PROC_NET_DIR);
    LoopbackPeer::RefusalCounter overLimit;
    LoopbackPeer::RefusalCounter otherUsers;
};
