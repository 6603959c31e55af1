// Only processes of this user drive the command port and the WebSocket
// channel: the owner lookup in the kernel's socket tables (fixture tables and
// real connections), and a client run as another user (uid 65534) in a forked
// child against both servers.

#include "ExtensionClient.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "bridge/HttpServer.h"
#include "bridge/LoopbackPeer.h"
#include "bridge/WebSocketServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace
{
constexpr uid_t OTHER_UID = 65534;

// Little-endian tables as the kernel writes them: the server's socket on
// 127.0.0.1:15500 (0x3C8C), a client on port 54321 (0xD431) of uid 1001,
// a dual-stack client on 54322 of uid 1002 (IPv4-mapped), one on ::1 port
// 54323 of uid 1003, and a listening socket of uid 1000.
const char* const TCP_FIXTURE =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:3C8C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1 0 100 0 0 10 0\n"
    "   1: 0100007F:3C8C 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 12 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:3C8C 01 00000000:00000000 00:00000000 00000000  1001        0 13 1 0 20 4 30 10 -1\n";
const char* const TCP6_FIXTURE =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D432 0000000000000000FFFF00000100007F:3C8C 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 21 1 0 20 4 30 10 -1\n"
    "   1: 00000000000000000000000001000000:D433 00000000000000000000000001000000:3C8C 01 00000000:00000000 "
    "00:00000000 00000000  1003        0 22 1 0 20 4 30 10 -1\n";

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs `count` exchanges with the loopback port as another user, in a forked
// child that makes system calls only: connect, send the request, read until
// the server closes. Returns what each exchange read, while this thread
// serves the servers' events.
QList<QByteArray> exchangesAsOtherUser(quint16 port, const QByteArray& request, int count)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(OTHER_UID) != 0 || ::setuid(OTHER_UID) != 0)
            ::_exit(3);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            timeval timeout{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                ::_exit(4);
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            char reply[16384];
            size_t got = 0;
            ssize_t n;
            while (got < sizeof reply && (n = ::recv(fd, reply + got, sizeof reply - got, 0)) > 0)
                got += size_t(n);
            ::close(fd);
            const quint32 length = quint32(got);
            if (::write(pipeFds[1], &length, sizeof length) != ssize_t(sizeof length)
                || ::write(pipeFds[1], reply, got) != ssize_t(got))
                ::_exit(5);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        return {};
    }
    QByteArray report;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd ready{pipeFds[0], POLLIN, 0};
        if (::poll(&ready, 1, 5) <= 0) {
            if (waited.elapsed() > 60000) {
                ::kill(pid, SIGKILL);
                break;
            }
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        report.append(buffer, int(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    QCoreApplication::processEvents();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qWarning("the other user's client ended with status %d", status);

    QList<QByteArray> exchanges;
    int at = 0;
    while (at + 4 <= report.size()) {
        quint32 length;
        std::memcpy(&length, report.constData() + at, sizeof length);
        exchanges << report.mid(at + 4, int(length));
        at += 4 + int(length);
    }
    return exchanges;
}

int linesContaining(const QStringList& lines, const QString& part)
{
    return lines.filter(part).size();
}
}

class LoopbackPeerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void ownerFromTheKernelTables_data();
    void ownerFromTheKernelTables();
    void ownerOfRealConnections();
    void otherUserGetsForbiddenOnTheCommandPort();
    void otherUserIsClosedOnTheWebSocket();

private:
    void requireRoot();

    TestSupport::MessageAnswerer* answers = nullptr;
    quint16 httpPort = 0;
    quint16 wsPort = 0;
    int echoCalls = 0;
};

void LoopbackPeerTest::initTestCase()
{
    answers = new TestSupport::MessageAnswerer;
    HttpServer* http = HttpServer::getInstance();
    http->registerCommand(QStringLiteral("echo"), [this](const QJsonObject& body) {
        ++echoCalls;
        return ResponseResult::success(QVariant(body));
    });
    httpPort = TestSupport::freeTcpPort();
    http->start(httpPort);
    wsPort = TestSupport::freeTcpPort();
    WebSocketServer::getInstance()->startServer(wsPort);
    QVERIFY(WebSocketServer::getInstance()->isListening());
}

void LoopbackPeerTest::cleanupTestCase()
{
    HttpServer::getInstance()->stop();
    WebSocketServer::getInstance()->stopServer();
    delete answers;
}

void LoopbackPeerTest::requireRoot()
{
    if (::geteuid() != 0)
        QSKIP("running a client as another user (uid 65534) needs root; CI runs the suite as root");
}

void LoopbackPeerTest::ownerFromTheKernelTables_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("peerPort");
    QTest::addColumn<QString>("local");
    QTest::addColumn<int>("localPort");
    QTest::addColumn<qint64>("owner");
    QTest::newRow("IPv4 client") << "127.0.0.1" << 54321 << "127.0.0.1" << 15500 << qint64(1001);
    QTest::newRow("IPv4-mapped addresses of an IPv4 client")
        << "::ffff:127.0.0.1" << 54321 << "::ffff:127.0.0.1" << 15500 << qint64(1001);
    QTest::newRow("dual-stack client, listed in tcp6") << "127.0.0.1" << 54322 << "127.0.0.1" << 15500 << qint64(1002);
    QTest::newRow("IPv6 client") << "::1" << 54323 << "::1" << 15500 << qint64(1003);
    QTest::newRow("same client port, other server port") << "127.0.0.1" << 54321 << "127.0.0.1" << 15501 << qint64(-1);
    QTest::newRow("unlisted client") << "127.0.0.1" << 40000 << "127.0.0.1" << 15500 << qint64(-1);
}

void LoopbackPeerTest::ownerFromTheKernelTables()
{
    QFETCH(QString, peer);
    QFETCH(int, peerPort);
    QFETCH(QString, local);
    QFETCH(int, localPort);
    QFETCH(qint64, owner);
    QTemporaryDir tables;
    QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP_TABLE), TCP_FIXTURE));
    QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP6_TABLE), TCP6_FIXTURE));
    QCOMPARE(LoopbackPeer::socketOwner(QHostAddress(peer), quint16(peerPort), QHostAddress(local), quint16(localPort),
                                       tables.path()),
             owner);
    // Without the tables nobody is found.
    QCOMPARE(LoopbackPeer::socketOwner(QHostAddress(peer), quint16(peerPort), QHostAddress(local), quint16(localPort),
                                       tables.filePath(QStringLiteral("none"))),
             qint64(-1));
}

// A client of this process over IPv4 and over a dual-stack socket (listed in
// tcp6 with IPv4-mapped addresses) is found as this user; with fixture
// tables that do not list it, it is nobody's.
void LoopbackPeerTest::ownerOfRealConnections()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    for (const QString& target : {QStringLiteral("127.0.0.1"), QStringLiteral("::ffff:127.0.0.1")}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(target), server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QVERIFY(accepted);
        QVERIFY2(LoopbackPeer::isSameUser(*accepted), qPrintable(target));
        QCOMPARE(LoopbackPeer::socketOwner(accepted->peerAddress(), accepted->peerPort(), accepted->localAddress(),
                                           accepted->localPort()),
                 qint64(::geteuid()));
        QTemporaryDir tables;
        QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP_TABLE), TCP_FIXTURE));
        QVERIFY(!LoopbackPeer::isSameUser(*accepted, tables.path()));
    }
}

// Another user's client gets 403 and runs nothing, three times in a row,
// with at most one log line a second; this user's client is served as ever.
void LoopbackPeerTest::otherUserGetsForbiddenOnTheCommandPort()
{
    requireRoot();
    TestSupport::SpdlogCapture log;
    const QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(httpPort)
                               + "\r\ntype: echo\r\nContent-Length: 8\r\n\r\n{\"n\":1}\n";
    const int callsBefore = echoCalls;
    QElapsedTimer timer;
    timer.start();
    const QList<QByteArray> replies = exchangesAsOtherUser(httpPort, request, 3);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(replies.size(), 3);
    for (const QByteArray& reply : replies)
        QVERIFY2(reply.startsWith("HTTP/1.1 403 Forbidden\r\n"), reply.constData());
    QCOMPARE(echoCalls, callsBefore);
    const int lines = linesContaining(log.lines(), QStringLiteral("not a process of this user"));
    QVERIFY(lines >= 1);
    QVERIFY2(lines <= 1 + elapsed / 1000, qPrintable(log.lines().join('\n')));
    QTRY_COMPARE(HttpServer::getInstance()->openConnections(), 0);

    const QByteArray own = TestSupport::postCommandRaw(httpPort, QStringLiteral("echo"), "{\"n\":2}");
    QVERIFY2(own.startsWith("HTTP/1.1 200 OK\r\n"), own.constData());
    QVERIFY(own.contains("\"n\":2"));
    QCOMPARE(echoCalls, callsBefore + 1);
}

// Another user's handshake is never answered: the connection is closed
// before it is read. This user's extension connects and is answered.
void LoopbackPeerTest::otherUserIsClosedOnTheWebSocket()
{
    requireRoot();
    TestSupport::SpdlogCapture log;
    const QByteArray handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(wsPort)
                                 + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const QList<QByteArray> replies = exchangesAsOtherUser(wsPort, handshake, 2);
    QCOMPARE(replies.size(), 2);
    for (const QByteArray& reply : replies)
        QVERIFY2(reply.isEmpty(), reply.constData());
    QVERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    QVERIFY(linesContaining(log.lines(), QStringLiteral("websocket connection refused: the client is not a process of "
                                                         "this user"))
            >= 1);

    QWebSocket extension;
    QSignalSpy pong(&extension, &QWebSocket::textMessageReceived);
    extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
    QTRY_VERIFY(extension.isValid());
    extension.sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(pong.size(), 1);
    QCOMPARE(pong.first().first().toString(), QStringLiteral("pong"));
    extension.close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    QTRY_COMPARE(WebSocketServer::getInstance()->openConnections(), 0);
}

QTEST_GUILESS_MAIN(LoopbackPeerTest)
#include "tst_loopbackpeer.moc"
