// Only processes of this user drive the command port and the WebSocket
// channel: the peer lookup by asking the kernel for one socket and in the
// kernel's socket tables (fixture tables and real connections), clients run
// as another user (uid 65534) in forked children against both servers, one
// that closes before it is accepted, and a flood of them while this user's
// client is served.

#include "ExtensionClient.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "bridge/HttpServer.h"
#include "bridge/LoopbackPeer.h"
#include "bridge/SocketDiag.h"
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
#include <linux/sockios.h>
#include <sys/ioctl.h>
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
// 54323 of uid 1003, a listening socket of uid 1000, and a client on 54324
// that closed (in TIME_WAIT: uid 0, inode 0).
const char* const TCP_FIXTURE =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:3C8C 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 11 1 0 100 0 0 10 0\n"
    "   1: 0100007F:3C8C 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 12 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:3C8C 01 00000000:00000000 00:00000000 00000000  1001        0 13 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:D434 0100007F:3C8C 06 00000000:00000000 03:00000F9C 00000000     0        0 0 3 0000000000000000\n";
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

// Runs `body` in a forked child as `uid` (this user when it is ours; another
// uid needs root). The child makes system calls only; its exit code is what
// `body` returns (3: the uid could not be taken).
template <class Body>
pid_t runAs(uid_t uid, Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (uid != ::geteuid()
            && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(uid)) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        ::_exit(body());
    }
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A loopback IPv4 client socket connected to `port` (-1 on failure).
int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Sends `bytes` and waits (at most 5 s) until the peer's kernel has them
// all. A client that closes then leaves its socket in TIME_WAIT, which the
// kernel lists as uid 0 (one that closes with unacknowledged data stays a
// socket of its own uid, without an inode).
void sendAcknowledged(int fd, const QByteArray& bytes)
{
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    int unacknowledged = 1;
    for (int i = 0; i < 5000 && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0; ++i)
        ::usleep(1000);
}

// Whether a socket in TIME_WAIT has remote port `port` in the kernel's IPv4
// table (its timer is the TIME_WAIT one, 3; the state column shows the state
// it came from).
bool timeWaitTowards(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 5 && fields[2].endsWith(remote) && fields[5].startsWith("03:"))
            return true;
    }
    return false;
}

// Waits (at most 5 s, without serving events, so that nothing is accepted
// meanwhile) until a client of `port` that closed has passed to TIME_WAIT,
// where the kernel lists it as uid 0 without inode; before, it is an orphan
// of its own uid without inode. The first is what a program running as root
// took for a client of its own. (Some kernels keep it in FIN_WAIT1 while
// its connection waits to be accepted: then the orphan is checked.)
void waitForTimeWaitTowards(quint16 port)
{
    for (int i = 0; i < 2500 && !timeWaitTowards(port); ++i)
        ::usleep(2000);
}

// The two ends of an accepted connection.
bool endsOf(const QAbstractSocket& socket, sockaddr_storage* local, sockaddr_storage* peer)
{
    socklen_t localLength = sizeof *local;
    socklen_t peerLength = sizeof *peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(local), &localLength) == 0
           && ::getpeername(fd, reinterpret_cast<sockaddr*>(peer), &peerLength) == 0;
}

const LoopbackPeer::Lookup LOOKUPS[] = {LoopbackPeer::Lookup::Kernel, LoopbackPeer::Lookup::ProcTables};

const char* nameOf(LoopbackPeer::Lookup lookup)
{
    return lookup == LoopbackPeer::Lookup::Kernel ? "kernel lookup" : "socket tables";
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
    void kernelIsAskedForTheOneSocket();
    void otherUsersSocketIsTheirs();
    void clientClosedBeforeAcceptIsAnotherUser_data();
    void clientClosedBeforeAcceptIsAnotherUser();
    void otherUserGetsForbiddenOnTheCommandPort();
    void otherUserClosingBeforeAcceptRunsNothing();
    void ownerIsServedWhileAnotherUserFloods();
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
    QTest::addColumn<quint64>("inode");
    QTest::newRow("IPv4 client") << "127.0.0.1" << 54321 << "127.0.0.1" << 15500 << qint64(1001) << quint64(13);
    QTest::newRow("IPv4-mapped addresses of an IPv4 client")
        << "::ffff:127.0.0.1" << 54321 << "::ffff:127.0.0.1" << 15500 << qint64(1001) << quint64(13);
    QTest::newRow("dual-stack client, listed in tcp6")
        << "127.0.0.1" << 54322 << "127.0.0.1" << 15500 << qint64(1002) << quint64(21);
    QTest::newRow("IPv6 client") << "::1" << 54323 << "::1" << 15500 << qint64(1003) << quint64(22);
    QTest::newRow("closed client: uid 0, no inode")
        << "127.0.0.1" << 54324 << "127.0.0.1" << 15500 << qint64(0) << quint64(0);
    QTest::newRow("same client port, other server port")
        << "127.0.0.1" << 54321 << "127.0.0.1" << 15501 << qint64(-1) << quint64(0);
    QTest::newRow("unlisted client") << "127.0.0.1" << 40000 << "127.0.0.1" << 15500 << qint64(-1) << quint64(0);
}

void LoopbackPeerTest::ownerFromTheKernelTables()
{
    QFETCH(QString, peer);
    QFETCH(int, peerPort);
    QFETCH(QString, local);
    QFETCH(int, localPort);
    QFETCH(qint64, owner);
    QFETCH(quint64, inode);
    QTemporaryDir tables;
    QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP_TABLE), TCP_FIXTURE));
    QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP6_TABLE), TCP6_FIXTURE));
    const LoopbackPeer::SocketEntry entry = LoopbackPeer::socketInTables(
        QHostAddress(peer), quint16(peerPort), QHostAddress(local), quint16(localPort), tables.path());
    QCOMPARE(entry.uid, owner);
    QCOMPARE(entry.inode, inode);
    // Without the tables nobody is found.
    QCOMPARE(LoopbackPeer::socketInTables(QHostAddress(peer), quint16(peerPort), QHostAddress(local),
                                          quint16(localPort), tables.filePath(QStringLiteral("none")))
                 .uid,
             qint64(-1));
}

// A client of this process over IPv4 and over a dual-stack socket (listed in
// tcp6 with IPv4-mapped addresses) is found as this user, with the socket's
// inode, by either lookup. With fixture tables that do not list it, the
// tables find nobody; the kernel, asked first, does not need them.
void LoopbackPeerTest::ownerOfRealConnections()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir tables;
    QVERIFY(writeFile(tables.filePath(LoopbackPeer::TCP_TABLE), TCP_FIXTURE));
    for (const QString& target : {QStringLiteral("127.0.0.1"), QStringLiteral("::ffff:127.0.0.1")}) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(target), server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QVERIFY(server.waitForNewConnection(5000));
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QVERIFY(accepted);
        sockaddr_storage local{};
        sockaddr_storage peer{};
        QVERIFY(endsOf(*accepted, &local, &peer));
        for (const LoopbackPeer::Lookup lookup : LOOKUPS) {
            const QByteArray what = target.toLatin1() + ", " + nameOf(lookup);
            QVERIFY2(LoopbackPeer::isSameUser(*accepted, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), lookup),
                     what.constData());
            const LoopbackPeer::SocketEntry entry =
                LoopbackPeer::peerSocket(local, peer, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), lookup);
            QCOMPARE(entry.uid, qint64(::geteuid()));
            QVERIFY2(entry.inode != 0, what.constData());
        }
        QVERIFY(!LoopbackPeer::isSameUser(*accepted, tables.path(), LoopbackPeer::Lookup::ProcTables));
        if (SocketDiag::lookup(peer, local).outcome == SocketDiag::Outcome::Found)
            QVERIFY(LoopbackPeer::isSameUser(*accepted, tables.path(), LoopbackPeer::Lookup::Kernel));
    }
}

// The kernel names exactly the socket asked for: the client's and the
// server's end of a connection, nothing for a pair that does not exist, and
// never the listening socket that its lookup falls back to for a local port
// that has one.
void LoopbackPeerTest::kernelIsAskedForTheOneSocket()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(server.waitForNewConnection(5000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    sockaddr_storage local{};
    sockaddr_storage peer{};
    QVERIFY(endsOf(*accepted, &local, &peer));

    const SocketDiag::Answer clientEnd = SocketDiag::lookup(peer, local);
    if (clientEnd.outcome == SocketDiag::Outcome::Refused)
        QSKIP("this kernel does not answer socket-diagnostics requests (the tables are read instead)");
    QCOMPARE(int(clientEnd.outcome), int(SocketDiag::Outcome::Found));
    QCOMPARE(qint64(clientEnd.uid), qint64(::geteuid()));
    const SocketDiag::Answer serverEnd = SocketDiag::lookup(local, peer);
    QCOMPARE(int(serverEnd.outcome), int(SocketDiag::Outcome::Found));
    QVERIFY(clientEnd.inode != 0 && serverEnd.inode != 0 && clientEnd.inode != serverEnd.inode);

    // The listening port as the local end, a remote end nobody uses.
    sockaddr_storage nobody = peer;
    reinterpret_cast<sockaddr_in&>(nobody).sin_port = htons(TestSupport::freeTcpPort());
    QCOMPARE(int(SocketDiag::lookup(local, nobody).outcome), int(SocketDiag::Outcome::NotFound));
    QCOMPARE(int(SocketDiag::lookup(nobody, local).outcome), int(SocketDiag::Outcome::NotFound));
}

// A connection of another user (uid 65534) that is still open: both lookups
// find its socket as that user's, with an inode; it is not this user.
void LoopbackPeerTest::otherUsersSocketIsTheirs()
{
    requireRoot();
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    int release[2];
    QVERIFY(::pipe2(release, O_CLOEXEC) == 0);
    const pid_t pid = runAs(OTHER_UID, [port, &release] {
        ::close(release[1]);
        const int fd = connectLoopback(port);
        char byte;
        // Held until the test closes its end of the pipe.
        const bool released = ::read(release[0], &byte, 1) >= 0;
        return fd >= 0 && released ? 0 : 4;
    });
    ::close(release[0]);
    const bool accepted = server.waitForNewConnection(10000);
    std::unique_ptr<QTcpSocket> connection(accepted ? server.nextPendingConnection() : nullptr);
    sockaddr_storage local{};
    sockaddr_storage peer{};
    const bool ends = connection && endsOf(*connection, &local, &peer);
    LoopbackPeer::SocketEntry entries[2];
    bool same[2] = {true, true};
    for (int i = 0; ends && i < 2; ++i) {
        entries[i] = LoopbackPeer::peerSocket(local, peer, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), LOOKUPS[i]);
        same[i] = LoopbackPeer::isSameUser(*connection, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), LOOKUPS[i]);
    }
    ::close(release[1]);
    QCOMPARE(exitCodeOf(pid), 0);
    QVERIFY(ends);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(entries[i].uid, qint64(OTHER_UID));
        QVERIFY2(entries[i].inode != 0, nameOf(LOOKUPS[i]));
        QVERIFY2(!same[i], nameOf(LOOKUPS[i]));
    }
}

void LoopbackPeerTest::clientClosedBeforeAcceptIsAnotherUser_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::addColumn<QByteArray>("request");
    const QByteArray request = "POST /api HTTP/1.1\r\ntype: echo\r\nContent-Length: 2\r\n\r\n{}";
    QTest::newRow("a client of this user, silent") << false << QByteArray();
    QTest::newRow("a client of this user, with a request") << false << request;
    QTest::newRow("a client of uid 65534, silent") << true << QByteArray();
    QTest::newRow("a client of uid 65534, with a request") << true << request;
}

// A client that sends and closes before its connection is accepted leaves a
// socket that no process holds (listed as uid 0, inode 0): whoever it was,
// it is not taken for this user, by either lookup, even when this user is
// root.
void LoopbackPeerTest::clientClosedBeforeAcceptIsAnotherUser()
{
    QFETCH(bool, otherUser);
    QFETCH(QByteArray, request);
    if (otherUser)
        requireRoot();
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    const pid_t pid = runAs(otherUser ? OTHER_UID : ::geteuid(), [port, &request] {
        const int fd = connectLoopback(port);
        if (fd < 0)
            return 4;
        if (!request.isEmpty())
            sendAcknowledged(fd, request);
        ::close(fd);
        return 0;
    });
    // The server's event loop does not run meanwhile: nothing is accepted
    // before the client is gone.
    QCOMPARE(exitCodeOf(pid), 0);
    waitForTimeWaitTowards(port);
    QVERIFY(server.waitForNewConnection(10000));
    std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
    QVERIFY(accepted);
    for (const LoopbackPeer::Lookup lookup : LOOKUPS)
        QVERIFY2(!LoopbackPeer::isSameUser(*accepted, QString::fromLatin1(LoopbackPeer::PROC_NET_DIR), lookup),
                 nameOf(lookup));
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

// Another user's client (uid 65534) sends a command and closes before the
// server accepts the connection: the command does not run (it did when the
// program runs as root and the kernel lists the closed client as uid 0).
void LoopbackPeerTest::otherUserClosingBeforeAcceptRunsNothing()
{
    requireRoot();
    const int callsBefore = echoCalls;
    const quint16 port = httpPort;
    const QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\ntype: echo\r\nContent-Length: 8\r\n\r\n{\"n\":3}\n";
    const pid_t pid = runAs(OTHER_UID, [port, &request] {
        const int fd = connectLoopback(port);
        if (fd < 0)
            return 4;
        sendAcknowledged(fd, request);
        ::close(fd);
        return 0;
    });
    // No event is served until the client has gone.
    QCOMPARE(exitCodeOf(pid), 0);
    waitForTimeWaitTowards(port);
    // This user's command comes after it in the queue of the port: once it
    // is answered, the other one has been dealt with.
    const QByteArray own = TestSupport::postCommandRaw(httpPort, QStringLiteral("echo"), "{\"n\":5}");
    QVERIFY2(own.startsWith("HTTP/1.1 200 OK\r\n") && own.contains("\"n\":5"), own.constData());
    QTRY_COMPARE(HttpServer::getInstance()->openConnections(), 0);
    QCOMPARE(echoCalls, callsBefore + 1);
}

// Another user reconnects as fast as it can while this user's extension
// sends its commands: its connections are refused as they are accepted and
// never take the extension's places, even with only a few of them.
void LoopbackPeerTest::ownerIsServedWhileAnotherUserFloods()
{
    requireRoot();
    constexpr int PLACES = 8;
    constexpr int OWN_REQUESTS = 20;
    constexpr int MAX_FLOOD_SECONDS = 60;
    HttpServer* http = HttpServer::getInstance();
    http->setMaxConnections(PLACES);
    const quint16 port = httpPort;
    int started[2];
    int release[2];
    QVERIFY(::pipe2(started, O_CLOEXEC) == 0 && ::pipe2(release, O_CLOEXEC) == 0);
    const int releaseRead = release[0];
    const int startedWrite = started[1];
    const int releaseWrite = release[1];
    const QByteArray request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                               + "\r\ntype: echo\r\nContent-Length: 8\r\n\r\n{\"n\":4}\n";
    const pid_t pid = runAs(OTHER_UID, [port, releaseRead, releaseWrite, startedWrite, &request] {
        ::close(releaseWrite);
        const time_t end = ::time(nullptr) + MAX_FLOOD_SECONDS;
        char byte = 1;
        if (::write(startedWrite, &byte, 1) != 1)
            return 5;
        // Until the test closes its end of the pipe.
        for (pollfd done{releaseRead, POLLIN, 0}; ::poll(&done, 1, 0) == 0 && ::time(nullptr) < end;) {
            const int fd = connectLoopback(port);
            if (fd < 0)
                continue;
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
        return 0;
    });
    ::close(started[1]);
    ::close(release[0]);
    char byte = 0;
    const bool flooding = ::read(started[0], &byte, 1) == 1;
    ::close(started[0]);
    const int callsBefore = echoCalls;
    int served = 0;
    for (int i = 0; flooding && i < OWN_REQUESTS; ++i) {
        const QByteArray reply = TestSupport::postCommandRaw(httpPort, QStringLiteral("echo"), "{\"own\":1}");
        if (reply.startsWith("HTTP/1.1 200 OK\r\n") && reply.contains("\"own\":1"))
            ++served;
    }
    ::close(release[1]);
    const int exitCode = exitCodeOf(pid);
    http->setMaxConnections(HttpServer::MAX_CONNECTIONS);
    QVERIFY2(flooding, "the other user's client did not start");
    QCOMPARE(exitCode, 0);
    QCOMPARE(served, OWN_REQUESTS);
    QCOMPARE(echoCalls, callsBefore + OWN_REQUESTS);
    QTRY_COMPARE(http->openConnections(), 0);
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
