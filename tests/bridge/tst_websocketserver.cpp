#include "TestSupport.h"
#include "WebSocketRoundTrip.h"
#include "tst_httpserver_client.h"

#include "bridge/HttpServer.h"
#include "bridge/LoopbackTcpServer.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QWebSocket>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>

namespace
{
const QString EXTENSION_ORIGIN = QStringLiteral("chrome-extension://abcdefghijklmnopabcdefghijklmnop");
const int INTERVAL_MS = 300; // the outbox spacing in these tests (2 s in the program)

// Keeps the formatted log lines so that a test can look at them.
class LineSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return stored;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stored.clear();
        times.clear();
    }
    // When each line containing `part` was written (milliseconds of `clock`).
    std::vector<qint64> timesOf(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<qint64> found;
        for (size_t i = 0; i < stored.size(); ++i)
            if (stored[i].find(part) != std::string::npos)
                found.push_back(times[i]);
        return found;
    }
    QElapsedTimer clock;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        formatter_->format(msg, formatted);
        stored.emplace_back(formatted.data(), formatted.size());
        times.push_back(clock.elapsed());
    }
    void flush_() override {}

private:
    std::vector<std::string> stored;
    std::vector<qint64> times;
};

struct Received
{
    QString text;
    qint64 atMs;
};

// A client that records what it receives and when.
struct Client
{
    std::unique_ptr<QWebSocket> socket;
    QList<Received> received;
};
}

class WebSocketServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pingIsAnsweredWithPong();
    void originDecidesTheHandshake_data();
    void originDecidesTheHandshake();
    void outboxKeepsOrderSpacingAndTarget();
    void outboxWaitsWhenItsClientLeaves();
    void broadcastReachesEveryClient();
    void broadcastDuringDrainReachesEveryClient();
    void withdrawnStartsLeaveTheOutbox();
    void oversizedFrameOrMessageClosesItsClient_data();
    void oversizedFrameOrMessageClosesItsClient();
    void clientThatNeverReadsIsClosed();
    void openConnectionsAreBounded();
    void burstOfConnectsWhileBusyIsQueued();
    void logFramesBecomeReceiveLog_data();
    void logFramesBecomeReceiveLog();
    void bothPortsShareOneBudget_data();
    void bothPortsShareOneBudget();
    void loneBigMessageIsHandledAndOthersRefused();

private:
    std::unique_ptr<Client> connectClient(const QString& origin);
    bool logged(const std::string& part) const;

    TestSupport::MessageAnswerer* answers = nullptr;
    std::shared_ptr<LineSink> sink;
    quint16 wsPort = 0;
    quint16 httpPort = 0;
    QElapsedTimer clock;
};

void WebSocketServerTest::initTestCase()
{
    answers = new TestSupport::MessageAnswerer;
    sink = std::make_shared<LineSink>();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    clock.start();
    sink->clock = clock;

    // A taken port shows the box and returns; the program goes on.
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
    WebSocketServer::getInstance()->startServer(blocker.serverPort());
    QVERIFY(answers->sawText(QStringLiteral("websocket启动失败")));
    QCOMPARE(answers->requests.last().title, QStringLiteral("错误"));
    QVERIFY(!WebSocketServer::getInstance()->isListening());

    wsPort = TestSupport::freeTcpPort();
    WebSocketServer::getInstance()->startServer(wsPort);
    QVERIFY(WebSocketServer::getInstance()->isListening());
    httpPort = TestSupport::freeTcpPort();
    HttpServer::getInstance()->start(httpPort);
    WebSocketMessageProcessor::getInstance()->setOutboxIntervalMs(INTERVAL_MS);
}

void WebSocketServerTest::cleanupTestCase()
{
    WebSocketServer::getInstance()->stopServer();
    QVERIFY(!WebSocketServer::getInstance()->isListening());
    HttpServer::getInstance()->stop();
    delete answers;
}

std::unique_ptr<Client> WebSocketServerTest::connectClient(const QString& origin)
{
    auto client = std::make_unique<Client>();
    client->socket = std::make_unique<QWebSocket>(origin);
    Client* raw = client.get();
    connect(raw->socket.get(), &QWebSocket::textMessageReceived, this,
            [this, raw](const QString& text) { raw->received.append({text, clock.elapsed()}); });
    QSignalSpy connected(raw->socket.get(), &QWebSocket::connected);
    QSignalSpy disconnected(raw->socket.get(), &QWebSocket::disconnected);
    raw->socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
    QElapsedTimer waited;
    waited.start();
    while (connected.isEmpty() && disconnected.isEmpty() && waited.elapsed() < 5000)
        QTest::qWait(10);
    return client;
}

bool WebSocketServerTest::logged(const std::string& part) const
{
    for (const std::string& line : sink->lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

void WebSocketServerTest::pingIsAnsweredWithPong()
{
    auto client = connectClient(EXTENSION_ORIGIN);
    QVERIFY(client->socket->isValid());
    QVERIFY(WebSocketMessageProcessor::getInstance()->existValidClient());
    for (const char* text : {"PING", " ping", "ping ", R"({"cmd":"ping","data":{}})", "ping"})
        client->socket->sendTextMessage(QString::fromLatin1(text));
    QTRY_COMPARE(client->received.size(), 1);
    QVERIFY(TestSupport::roundTrip(*client->socket)); // every answer has arrived
    QCOMPARE(client->received.size(), 1);
    QCOMPARE(client->received.first().text, QStringLiteral("pong"));
    client->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    QVERIFY(!WebSocketMessageProcessor::getInstance()->existValidClient());
}

void WebSocketServerTest::originDecidesTheHandshake_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("extension") << EXTENSION_ORIGIN << true;
    QTest::newRow("no origin") << QString() << true;
    QTest::newRow("web page") << QStringLiteral("http://attacker.example") << false;
    QTest::newRow("secure web page") << QStringLiteral("https://127.0.0.1") << false;
    QTest::newRow("local file") << QStringLiteral("file://") << false;
    QTest::newRow("opaque origin") << QStringLiteral("null") << false;
    QTest::newRow("scheme alone") << QStringLiteral("chrome-extension://") << false;
}

void WebSocketServerTest::originDecidesTheHandshake()
{
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    sink->clear();
    auto client = connectClient(origin);
    QCOMPARE(client->socket->isValid(), accepted);
    QCOMPARE(WebSocketServer::getInstance()->getClients().size(), accepted ? 1 : 0);
    if (accepted) {
        client->socket->sendTextMessage(QStringLiteral("ping"));
        QTRY_COMPARE(client->received.size(), 1);
        client->socket->close();
        QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    } else {
        QVERIFY(logged("websocket connection refused"));
    }
}

void WebSocketServerTest::outboxKeepsOrderSpacingAndTarget()
{
    WebSocketMessageProcessor* processor = WebSocketMessageProcessor::getInstance();
    // A longer spacing here, so that the delivery lasts through a few
    // command exchanges however slow the machine is.
    const int interval = 1000;
    processor->setOutboxIntervalMs(interval);
    sink->clear();
    for (const char* text : {"m1", "m2", "m3"})
        QCOMPARE(processor->sendMessageToAll(QString::fromLatin1(text)), 0);
    QCOMPARE(processor->getUnsentMessages(), (QList<QString>{"m1", "m2", "m3"}));

    const qint64 connectedAt = clock.elapsed();
    auto first = connectClient(EXTENSION_ORIGIN);
    QVERIFY(first->socket->isValid());
    // Sent while the outbox is still going out: it queues behind it, and
    // counts as reaching its client.
    QCOMPARE(processor->sendMessageToAll(QStringLiteral("m4")), 1);

    // The event loop is never held: the command port answers while the
    // outbox is still being delivered.
    int answeredDuring = 0;
    while (first->received.size() < 4 && clock.elapsed() - connectedAt < 60 * interval) {
        const TestClient::Exchange exchange =
            TestClient::send(httpPort, {TestClient::post(httpPort, "show", "{}")});
        QVERIFY(exchange.reply.endsWith(R"({"code":200,"data":null,"msg":"操作成功"})"));
        if (!processor->getUnsentMessages().isEmpty())
            ++answeredDuring;
        QTest::qWait(20);
    }
    QVERIFY(answeredDuring >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(first->received.size(), 4, 60 * interval);
    processor->setOutboxIntervalMs(INTERVAL_MS);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(first->received[i].text, QStringLiteral("m%1").arg(i + 1));
    // The spacing as sent (a late arrival would shorten the next gap): the
    // timer waits at least its interval (a coarse timer may fire 5 % early).
    const std::vector<qint64> sent = sink->timesOf("从未发送消息队列取出消息并发送：m");
    QCOMPARE(sent.size(), size_t(4));
    qint64 previous = connectedAt;
    for (size_t i = 0; i < sent.size(); ++i) {
        const qint64 gap = sent[i] - previous;
        QVERIFY2(gap >= interval * 9 / 10, qPrintable(QStringLiteral("gap %1 before m%2").arg(gap).arg(i + 1)));
        previous = sent[i];
    }
    QVERIFY(processor->getUnsentMessages().isEmpty());

    // A client connecting later gets none of them.
    auto second = connectClient(EXTENSION_ORIGIN);
    QVERIFY(processor->getUnsentMessages().isEmpty());
    QVERIFY(TestSupport::roundTrip(*second->socket));
    QVERIFY(second->received.isEmpty());
    first->socket->close();
    second->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

void WebSocketServerTest::outboxWaitsWhenItsClientLeaves()
{
    WebSocketMessageProcessor* processor = WebSocketMessageProcessor::getInstance();
    for (const char* text : {"x1", "x2", "x3"})
        processor->sendMessageToAll(QString::fromLatin1(text));
    auto leaving = connectClient(EXTENSION_ORIGIN);
    QTRY_COMPARE_WITH_TIMEOUT(leaving->received.size(), 1, 5 * INTERVAL_MS);
    leaving->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    QTest::qWait(2 * INTERVAL_MS);
    QCOMPARE(leaving->received.size(), 1);
    QCOMPARE(processor->getUnsentMessages(), (QList<QString>{"x2", "x3"}));

    auto next = connectClient(EXTENSION_ORIGIN);
    QTRY_COMPARE_WITH_TIMEOUT(next->received.size(), 2, 5 * INTERVAL_MS);
    QCOMPARE(next->received[0].text, QStringLiteral("x2"));
    QCOMPARE(next->received[1].text, QStringLiteral("x3"));
    next->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

void WebSocketServerTest::broadcastReachesEveryClient()
{
    auto a = connectClient(EXTENSION_ORIGIN);
    auto b = connectClient(QString());
    QCOMPARE(WebSocketServer::getInstance()->getClients().size(), 2);
    sink->clear();
    const QString message = QStringLiteral(R"({"cmd":"stopFlow","data":{"flowId":"f"}})");
    QCOMPARE(WebSocketMessageProcessor::getInstance()->sendMessageToAll(message), 2);
    QTRY_COMPARE(a->received.size(), 1);
    QTRY_COMPARE(b->received.size(), 1);
    QCOMPARE(a->received.first().text, message);
    QCOMPARE(sink->lines().size(), size_t(2)); // one log line per client

    // A long message is logged cut short.
    const QString big = QString(10000, QLatin1Char('z'));
    sink->clear();
    QCOMPARE(WebSocketMessageProcessor::getInstance()->sendMessageToAll(big), 2);
    QTRY_COMPARE(a->received.size(), 2);
    QCOMPARE(a->received.last().text, big);
    for (const std::string& line : sink->lines())
        QVERIFY(line.size() < 2300);

    a->socket->close();
    b->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

void WebSocketServerTest::broadcastDuringDrainReachesEveryClient()
{
    WebSocketMessageProcessor* processor = WebSocketMessageProcessor::getInstance();
    for (const char* text : {"q1", "q2", "q3"})
        QCOMPARE(processor->sendMessageToAll(QString::fromLatin1(text)), 0);
    auto draining = connectClient(EXTENSION_ORIGIN); // gets the outbox
    auto other = connectClient(QString());
    QVERIFY(draining->socket->isValid() && other->socket->isValid());

    sink->clear();
    QCOMPARE(processor->sendMessageToAll(QStringLiteral("now")), 2);
    QCOMPARE(sink->lines().size(), size_t(2));
    QTRY_COMPARE(other->received.size(), 1);
    QCOMPARE(other->received.first().text, QStringLiteral("now"));
    QTRY_COMPARE_WITH_TIMEOUT(draining->received.size(), 4, 10 * INTERVAL_MS);
    QStringList order;
    for (const Received& r : draining->received)
        order << r.text;
    QCOMPARE(order, (QStringList{"q1", "q2", "q3", "now"}));
    // The outbox is empty and everything sent to the other client has arrived.
    QVERIFY(processor->getUnsentMessages().isEmpty());
    QVERIFY(TestSupport::roundTrip(*other->socket));
    QCOMPARE(other->received.size(), 1); // none of the queued ones

    // The client being served leaves: the other takes over the rest of the
    // outbox, without what it got already.
    for (const char* text : {"r1", "r2"})
        processor->sendMessageToAll(QString::fromLatin1(text)); // both reached at once
    draining->received.clear();
    other->received.clear();
    draining->socket->close();
    other->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    for (const char* text : {"s1", "s2"})
        processor->sendMessageToAll(QString::fromLatin1(text));
    auto leaving = connectClient(EXTENSION_ORIGIN);
    auto staying = connectClient(EXTENSION_ORIGIN);
    QCOMPARE(processor->sendMessageToAll(QStringLiteral("mid")), 2);
    QTRY_COMPARE(staying->received.size(), 1);
    leaving->socket->close();
    QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(staying->received.size(), 3, 10 * INTERVAL_MS);
    // "mid", which it got at once, leaves the outbox without being sent again.
    QTRY_VERIFY_WITH_TIMEOUT(processor->getUnsentMessages().isEmpty(), 10 * INTERVAL_MS);
    QVERIFY(TestSupport::roundTrip(*staying->socket));
    QStringList seen;
    for (const Received& r : staying->received)
        seen << r.text;
    QCOMPARE(seen, (QStringList{"mid", "s1", "s2"}));
    QVERIFY(processor->getUnsentMessages().isEmpty());
    staying->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

// Starts are queued with their flow: withdrawing a flow takes out each of its
// starts and nothing else, and says which flows no client got a start of.
void WebSocketServerTest::withdrawnStartsLeaveTheOutbox()
{
    WebSocketMessageProcessor* processor = WebSocketMessageProcessor::getInstance();
    processor->sendMessageToAll(QStringLiteral("a"));
    processor->sendMessageToAll(QStringLiteral("startF1"), QStringLiteral("F"));
    processor->sendMessageToAll(QStringLiteral("b"));
    processor->sendMessageToAll(QStringLiteral("startG"), QStringLiteral("G"));
    processor->sendMessageToAll(QStringLiteral("startF2"), QStringLiteral("F"));
    processor->sendMessageToAll(QStringLiteral("c"));

    QCOMPARE(processor->withdrawStarts({QStringLiteral("F"), QStringLiteral("X")}), (QStringList{"F"}));
    QCOMPARE(processor->getUnsentMessages(), (QList<QString>{"a", "b", "startG", "c"}));
    QCOMPARE(processor->withdrawStarts({QStringLiteral("F")}), QStringList());
    // Messages that start no flow are never withdrawn, not even for an empty id.
    QCOMPARE(processor->withdrawStarts({QString()}), QStringList());
    QCOMPARE(processor->withdrawStarts({QStringLiteral("G")}), (QStringList{"G"}));
    QCOMPARE(processor->getUnsentMessages(), (QList<QString>{"a", "b", "c"}));

    auto draining = connectClient(EXTENSION_ORIGIN);
    auto other = connectClient(QString());
    QVERIFY(draining->socket->isValid() && other->socket->isValid());
    // A start that reached a client already is not reported as never sent,
    // whether it still waits for the client being served or not.
    QCOMPARE(processor->sendMessageToAll(QStringLiteral("startH"), QStringLiteral("H")), 2);
    QTRY_COMPARE(other->received.size(), 1);
    QCOMPARE(processor->withdrawStarts({QStringLiteral("H")}), QStringList());

    QTRY_VERIFY_WITH_TIMEOUT(processor->getUnsentMessages().isEmpty(), 100 * INTERVAL_MS);
    QVERIFY(TestSupport::roundTrip(*draining->socket));
    QStringList order;
    for (const Received& r : draining->received)
        if (r.text != QLatin1String("startH"))
            order << r.text;
    QCOMPARE(order, (QStringList{"a", "b", "c"}));
    draining->socket->close();
    other->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

void WebSocketServerTest::oversizedFrameOrMessageClosesItsClient_data()
{
    QTest::addColumn<quint64>("frameSize");
    QTest::newRow("one frame over the limit") << quint64(WebSocketServer::MAX_INCOMING_BYTES + 1024 * 1024);
    QTest::newRow("a message of 1 MiB frames over the limit") << quint64(1024 * 1024);
}

void WebSocketServerTest::oversizedFrameOrMessageClosesItsClient()
{
    QFETCH(quint64, frameSize);
    auto bystander = connectClient(EXTENSION_ORIGIN);
    auto offender = connectClient(EXTENSION_ORIGIN);
    QCOMPARE(WebSocketServer::getInstance()->getClients().size(), 2);
    QSignalSpy closed(offender->socket.get(), &QWebSocket::disconnected);
    offender->socket->setOutgoingFrameSize(frameSize);
    offender->socket->sendTextMessage(QString(int(WebSocketServer::MAX_INCOMING_BYTES + 1024 * 1024), QLatin1Char('w')));
    QTRY_COMPARE_WITH_TIMEOUT(WebSocketServer::getInstance()->getClients().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 10000);
    QVERIFY(offender->received.isEmpty());

    bystander->socket->sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(bystander->received.size(), 1);
    // A message just under the limit still goes through.
    auto fine = connectClient(EXTENSION_ORIGIN);
    fine->socket->sendTextMessage(QStringLiteral("p") + QString(1024 * 1024, QLatin1Char(' ')));
    fine->socket->sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(fine->received.size(), 1);
    bystander->socket->close();
    fine->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

namespace
{
// A raw client on its own thread: opens the WebSocket, then sends masked
// ping frames (and "ping" texts) as fast as it can and never reads. Returns
// whether the server ended the connection within `limitMs`.
bool pingWithoutReading(quint16 port, int limitMs)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const QByteArray handshake = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, handshake.constData(), size_t(handshake.size()), MSG_NOSIGNAL);
    // Read only the handshake answer.
    QByteArray answer;
    char c;
    while (!answer.endsWith("\r\n\r\n") && ::recv(fd, &c, 1, 0) == 1)
        answer += c;
    if (!answer.startsWith("HTTP/1.1 101")) {
        ::close(fd);
        return false;
    }
    // Ping frame with 125 bytes of payload, masked with a zero key; and a
    // masked text frame "ping".
    QByteArray frames;
    frames += char(0x89);
    frames += char(0x80 | 125);
    frames += QByteArray(4, '\0');
    frames += QByteArray(125, 'x');
    frames += char(0x81);
    frames += char(0x80 | 4);
    frames += QByteArray(4, '\0');
    frames += "ping";
    QByteArray batch;
    for (int i = 0; i < 64; ++i)
        batch += frames;
    timeval timeout{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    const auto started = std::chrono::steady_clock::now();
    bool ended = false;
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(limitMs)) {
        const ssize_t n = ::send(fd, batch.constData(), size_t(batch.size()), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            ended = true; // reset by the server
            break;
        }
    }
    ::close(fd);
    return ended;
}
}

void WebSocketServerTest::clientThatNeverReadsIsClosed()
{
    WebSocketServer::getInstance()->setMaxUnsentBytes(1024 * 1024);
    auto bystander = connectClient(EXTENSION_ORIGIN);
    sink->clear();
    const bool ended = TestClient::whileServing([this] { return pingWithoutReading(wsPort, 20000); });
    WebSocketServer::getInstance()->setMaxUnsentBytes(WebSocketServer::MAX_UNSENT_BYTES);
    QVERIFY(ended);
    QVERIFY(logged("still unread"));
    QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 1);
    bystander->socket->sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(bystander->received.size(), 1);
    bystander->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

// Connections beyond the limit are closed at once, with at most one log line
// a second; those within it are served, and once they are gone new ones are
// taken again.
void WebSocketServerTest::openConnectionsAreBounded()
{
    WebSocketServer* server = WebSocketServer::getInstance();
    server->setMaxConnections(4);
    sink->clear();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 7; ++i)
        clients.push_back(connectClient(EXTENSION_ORIGIN));
    const qint64 elapsed = timer.elapsed();
    int valid = 0;
    for (const auto& client : clients)
        valid += client->socket->isValid() ? 1 : 0;
    QCOMPARE(valid, 4);
    QCOMPARE(server->getClients().size(), 4);
    QCOMPARE(server->openConnections(), 4);
    int lines = 0;
    for (const std::string& line : sink->lines())
        if (line.find("websocket connection refused: 4 connections open (the limit)") != std::string::npos)
            ++lines;
    QVERIFY(lines >= 1);
    QVERIFY(lines <= 1 + elapsed / 1000);

    for (const auto& client : clients)
        client->socket->close();
    QTRY_COMPARE(server->openConnections(), 0);
    clients.clear();
    QTRY_VERIFY(server->getClients().isEmpty());
    auto next = connectClient(EXTENSION_ORIGIN);
    server->setMaxConnections(WebSocketServer::MAX_CONNECTIONS);
    QVERIFY(next->socket->isValid());
    next->socket->sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(next->received.size(), 1);
    next->socket->close();
    QTRY_VERIFY(server->getClients().isEmpty());
}

// While the program is busy (the server's thread does not serve events), a
// burst of connects is completed by the kernel and then taken in whole.
void WebSocketServerTest::burstOfConnectsWhileBusyIsQueued()
{
    const int burstSize = 200;
    if (LoopbackTcpServer::systemMaxBacklog() < burstSize)
        QSKIP("the system's longest accept queue is shorter than the burst");
    WebSocketServer* server = WebSocketServer::getInstance();
    {
        TestClient::Burst burst(wsPort, burstSize);
        QCOMPARE(burst.size(), burstSize);
        QCOMPARE(burst.waitConnected(30000), burstSize);
        QVERIFY(burst.sendAll("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(burst.received("HTTP/1.1 101", false), burstSize, 60000);
        QCOMPARE(server->getClients().size(), burstSize);
    }
    QTRY_COMPARE_WITH_TIMEOUT(server->openConnections(), 0, 30000);
    QTRY_VERIFY(server->getClients().isEmpty());
}

void WebSocketServerTest::logFramesBecomeReceiveLog_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<QString>("flowId");
    QTest::addColumn<QString>("message");

    QTest::newRow("log") << QStringLiteral(R"({"cmd":"log","data":{"flowId":"f1","msg":"第一步完成"}})") << true
                         << QStringLiteral("f1") << QStringLiteral("第一步完成");
    QTest::newRow("spaced JSON") << QStringLiteral("{ \"cmd\" : \"log\",\n \"data\" : {\"msg\":\"a\",\"flowId\":\"f2\"} }")
                                 << true << QStringLiteral("f2") << QStringLiteral("a");
    QTest::newRow("no data") << QStringLiteral(R"({"cmd":"log"})") << true << QString() << QString();
    QTest::newRow("other command") << QStringLiteral(R"({"cmd":"stopFlow","data":{"flowId":"f1","msg":"x"}})")
                                   << false << QString() << QString();
    QTest::newRow("not JSON") << QStringLiteral("log f1 x") << false << QString() << QString();
}

void WebSocketServerTest::logFramesBecomeReceiveLog()
{
    QFETCH(QString, frame);
    QFETCH(bool, emitted);
    QFETCH(QString, flowId);
    QFETCH(QString, message);

    QList<QPair<QString, QString>> logs;
    const auto connection = connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog,
                                    this, [&logs](QString& id, QString& log) { logs.append({id, log}); });
    auto client = connectClient(EXTENSION_ORIGIN);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    client->socket->sendTextMessage(frame);
    client->socket->sendTextMessage(QStringLiteral("ping")); // answered after the frame was handled
    QTRY_COMPARE(client->received.size(), 1);
    disconnect(connection);
    client->socket->close();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());

    QCOMPARE(logs.size(), emitted ? 1 : 0);
    if (!emitted)
        return;
    QCOMPARE(logs.first().first, flowId);
    const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)：(.*)$"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = form.match(logs.first().second);
    QVERIFY2(match.hasMatch(), qPrintable(logs.first().second));
    const QDateTime at = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QVERIFY(at >= before.addMSecs(-before.time().msec()) && at <= QDateTime::currentDateTime());
    QCOMPARE(match.captured(2), message);
}

namespace
{
const QByteArray HTTP_SUCCESS = TestClient::jsonReply(R"({"code":200,"data":null,"msg":"操作成功"})");
const QByteArray HTTP_TOO_LARGE = TestClient::jsonReply(R"({"code":500,"data":null,"msg":"请求过大"})");
const qint64 BUDGET = 1024 * 1024; // the shared limit in these tests

// The header of a masked client text frame (zero mask key: the payload goes
// as it is) announcing `size` bytes.
QByteArray frameHeader(quint64 size)
{
    QByteArray header;
    header += char(0x81);
    if (size < 126) {
        header += char(0x80 | size);
    } else if (size < 65536) {
        header += char(0x80 | 126);
        header += char(size >> 8);
        header += char(size & 0xff);
    } else {
        header += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header += char((size >> shift) & 0xff);
    }
    return header + QByteArray(4, '\0');
}

// A WebSocket client on a bare socket, so that a message can stop half sent.
struct RawWebSocket
{
    QTcpSocket socket;
    QByteArray in;

    bool open(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(30000))
            return false;
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        // Waits for the whole answer to the upgrade, however slow the machine.
        const bool answered = QTest::qWaitFor(
            [this] {
                in += socket.readAll();
                return in.contains("\r\n\r\n");
            },
            60000);
        const bool upgraded = answered && in.startsWith("HTTP/1.1 101");
        in = in.mid(in.indexOf("\r\n\r\n") + 4);
        return upgraded;
    }
    // The JSON text of a "log" command whose message is `size` bytes long.
    static QByteArray logText(int size) { return R"({"cmd":"log","data":{"flowId":"big","msg":")" + QByteArray(size, 'm') + "\"}}"; }
};

// A command request announcing a body of `size` bytes and sending `sent` of it.
QByteArray partialPost(quint16 port, int size, int sent)
{
    return "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\ntype: currentVersion\r\nContent-Length: "
           + QByteArray::number(size) + "\r\n\r\n{\"a\":\"" + QByteArray(sent, 'h');
}
}

void WebSocketServerTest::bothPortsShareOneBudget_data()
{
    // What holds first (a request or message stopped half way), how much it
    // sends; then what arrives on the other port, how big, and whether it
    // is served (else: "请求过大", or the WebSocket closed with 1009 and the
    // reason).
    QTest::addColumn<bool>("holderIsWebSocket");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("newcomer");
    QTest::addColumn<bool>("served");
    // A command request announcing 64 KiB holds nine times that from its
    // header on; a WebSocket message holds seven times its bytes as they come.
    QTest::newRow("request held, big message refused") << false << 65536 << 100000 << false;
    QTest::newRow("request held, small message served") << false << 65536 << 10000 << true;
    QTest::newRow("message held, big request refused") << true << 150000 << 30000 << false;
    QTest::newRow("message held, small request served") << true << 20000 << 10000 << true;
}

// The command port and the WebSocket channel count in one budget: what one
// holds leaves less for the other, and what does not fit is refused on
// either port; once the holder goes, nothing is held.
void WebSocketServerTest::bothPortsShareOneBudget()
{
    QFETCH(bool, holderIsWebSocket);
    QFETCH(int, held);
    QFETCH(int, newcomer);
    QFETCH(bool, served);
    HttpServer* http = HttpServer::getInstance();
    QCOMPARE(http->bufferedBytes(), qint64(0));
    http->setMaxTotalBufferedBytes(BUDGET);
    auto restore = qScopeGuard([http] { http->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES); });

    std::unique_ptr<QTcpSocket> request;
    RawWebSocket message;
    if (holderIsWebSocket) {
        QVERIFY(message.open(wsPort));
        message.socket.write(frameHeader(1024 * 1024) + QByteArray(held, ' '));
        // Counted as the bytes come: seven times what was read.
        QTRY_VERIFY2(http->bufferedBytes() >= WebSocketServer::HANDLING_FACTOR * qint64(held),
                     qPrintable(QString::number(http->bufferedBytes())));
    } else {
        request = std::make_unique<QTcpSocket>();
        request->connectToHost(QHostAddress::LocalHost, httpPort);
        QVERIFY(request->waitForConnected(5000));
        request->write(partialPost(httpPort, held, 1000));
        QTRY_VERIFY(http->bufferedBytes() >= HttpServer::EXPECTED_HANDLING_FACTOR * qint64(held));
    }

    if (holderIsWebSocket) {
        const QByteArray body = "{\"a\":\"" + QByteArray(newcomer, 'n') + "\"}";
        const TestClient::Exchange reply =
            TestClient::send(httpPort, {TestClient::post(httpPort, "currentVersion", body)});
        QCOMPARE(QString::fromUtf8(reply.reply), QString::fromUtf8(served ? HTTP_SUCCESS : HTTP_TOO_LARGE));
    } else {
        QList<QPair<QString, QString>> logs;
        const auto connection =
            connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog, this,
                    [&logs](QString& id, QString& log) { logs.append({id, log}); });
        auto client = connectClient(EXTENSION_ORIGIN);
        QVERIFY(client->socket->isValid());
        QSignalSpy closed(client->socket.get(), &QWebSocket::disconnected);
        client->socket->sendTextMessage(QString::fromLatin1(RawWebSocket::logText(newcomer)));
        client->socket->sendTextMessage(QStringLiteral("ping"));
        if (served) {
            QTRY_COMPARE(client->received.size(), 1);
            QCOMPARE(logs.size(), 1);
            QCOMPARE(logs.first().second.size(), QStringLiteral("yyyy-MM-dd HH:mm:ss：").size() + newcomer);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 10000);
            QCOMPARE(client->socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
            QCOMPARE(client->socket->closeReason(), QString::fromLatin1(WebSocketServer::BUDGET_CLOSE_REASON));
            QVERIFY(client->received.isEmpty());
            QVERIFY(logs.isEmpty());
            QVERIFY(logged("websocket message refused"));
        }
        disconnect(connection);
        client->socket->close();
    }

    // The holder goes: nothing is held on either port.
    request.reset();
    message.socket.abort();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
    QTRY_COMPARE(http->openConnections(), 0);
    QTRY_COMPARE(http->bufferedBytes(), qint64(0));
}

// A message that begins while nothing else is held is handled whatever it
// is reckoned to take (here seven times the limit): meanwhile a message of
// another client is refused with the reason, and a command request too; the
// big one is handled when it is whole, and the budget is free again.
void WebSocketServerTest::loneBigMessageIsHandledAndOthersRefused()
{
    HttpServer* http = HttpServer::getInstance();
    QCOMPARE(http->bufferedBytes(), qint64(0));
    http->setMaxTotalBufferedBytes(BUDGET);
    auto restore = qScopeGuard([http] { http->setMaxTotalBufferedBytes(HttpServer::MAX_TOTAL_BUFFERED_BYTES); });
    QList<QPair<QString, QString>> logs;
    const auto connection = connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog,
                                    this, [&logs](QString& id, QString& log) { logs.append({id, log}); });
    auto unhook = qScopeGuard([connection] { disconnect(connection); });

    const int size = int(BUDGET);
    const QByteArray text = RawWebSocket::logText(size);
    RawWebSocket lone;
    QVERIFY(lone.open(wsPort));
    lone.socket.write(frameHeader(quint64(text.size())) + text.left(size / 2));
    QTRY_VERIFY(http->bufferedBytes() >= WebSocketServer::HANDLING_FACTOR * qint64(size / 2));

    // Small messages go on meanwhile.
    auto other = connectClient(EXTENSION_ORIGIN);
    QVERIFY(other->socket->isValid());
    other->socket->sendTextMessage(QStringLiteral("ping"));
    QTRY_COMPARE(other->received.size(), 1);
    QSignalSpy closed(other->socket.get(), &QWebSocket::disconnected);
    other->socket->sendTextMessage(QString::fromLatin1(RawWebSocket::logText(100000)));
    QTRY_VERIFY_WITH_TIMEOUT(!closed.isEmpty(), 10000);
    QCOMPARE(other->socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QCOMPARE(other->socket->closeReason(), QString::fromLatin1(WebSocketServer::BUDGET_CLOSE_REASON));
    const TestClient::Exchange refused = TestClient::send(
        httpPort, {TestClient::post(httpPort, "currentVersion", "{\"a\":\"" + QByteArray(30000, 'n') + "\"}")});
    QCOMPARE(QString::fromUtf8(refused.reply), QString::fromUtf8(HTTP_TOO_LARGE));
    QVERIFY(logs.isEmpty());

    lone.socket.write(text.mid(size / 2) + frameHeader(4) + "ping");
    QTRY_VERIFY(lone.in.contains("pong") || (lone.in += lone.socket.readAll()).contains("pong"));
    QCOMPARE(logs.size(), 1);
    QCOMPARE(logs.first().first, QStringLiteral("big"));
    QVERIFY(logs.first().second.endsWith(QString(size, QLatin1Char('m'))));
    QTRY_COMPARE(http->bufferedBytes(), qint64(0));
    lone.socket.abort();
    QTRY_VERIFY(WebSocketServer::getInstance()->getClients().isEmpty());
}

QTEST_GUILESS_MAIN(WebSocketServerTest)
#include "tst_websocketserver.moc"
