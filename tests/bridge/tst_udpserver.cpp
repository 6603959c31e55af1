/*
 * Drives the UDP listener and its message processor, both process-wide singletons, through real
 * loopback datagrams and direct processMessage calls, then reads the results from the peer table
 * and the captured debug log. initTestCase starts the server once on a free port, after a failed
 * start on a taken one, and every test relies on that server. init empties the peer table and the
 * log before each test, because the processor keeps its state between tests. Tests wait on log
 * lines or on the table with QTRY, because the event loop reads the datagrams later.
 */
#include "TestSupport.h"

#include "bridge/UDPServer.h"
#include "bridge/UdpMessageProcessor.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

class UdpServerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void datagramsAreRecordedAndLogged_data();
    void datagramsAreRecordedAndLogged();
    void silentPeersAreDropped();
    void peerTableIsBounded();
    void onlineIpListHoldsIPv4Peers();
    void manySendersDoNotBreakTheTable();
    void controlCharactersAreEscaped();
    void floodOfDatagramsIsLoggedInPart();

private:
    QStringList linesStartingWith(const QString& prefix) const { return capture->linesStartingWith(prefix); }

    // Created before the server starts, so its start-up lines are caught, and released only after
    // the server is stopped.
    std::unique_ptr<TestSupport::DebugCapture> capture;
    quint16 port = 0;
};

void UdpServerTest::initTestCase()
{
    capture = std::make_unique<TestSupport::DebugCapture>();

    // A taken port is only logged.
    QUdpSocket blocker;
    // An ephemeral port held by another socket, so startServer fails on it and logs one line
    // without ending the test.
    QVERIFY(blocker.bind(QHostAddress(QHostAddress::Any), 0));
    UDPServer::getInstance()->startServer(blocker.localPort());
    QCOMPARE(linesStartingWith(QStringLiteral("Unable to start the server: ")).size(), 1);

    // The port all later datagrams go to.
    port = TestSupport::freeUdpPort();
    UDPServer::getInstance()->startServer(port);
    QCOMPARE(linesStartingWith(QStringLiteral("udp Server started on port %1").arg(port)).size(), 1);
}

void UdpServerTest::cleanupTestCase()
{
    UDPServer::getInstance()->stopServer();
    capture.reset();
}

void UdpServerTest::init()
{
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    // Peers left by an earlier test would change every count below.
    for (const QHostAddress& peer : processor->getClients())
        processor->removeClient(peer);
    capture->clear();
}

void UdpServerTest::datagramsAreRecordedAndLogged_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("logged");
    // Each row is sent twice, then followed by a marker; logged says whether the processor writes
    // a line for it, and it writes none for api 500.
    QTest::newRow("presence") << QByteArray(R"({"api":1,"sourceHost":"10.0.0.5"})") << true;
    QTest::newRow("no api") << QByteArray(R"({"x":"y"})") << true;
    QTest::newRow("plain text") << QByteArray("hello 你好") << true;
    QTest::newRow("heartbeat") << QByteArray(R"({"api":500,"sourceHost":"10.0.0.5"})") << false;
    QTest::newRow("large") << QByteArray(R"({"api":2,"pad":")") + QByteArray(20000, 'p') + "\"}" << true;
}

void UdpServerTest::datagramsAreRecordedAndLogged()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, logged);
    QUdpSocket sender;
    const QDateTime before = QDateTime::currentDateTime();
    // Twice from one peer: one entry, with the time of the second.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port), qint64(datagram.size()));
        // The second datagram from the same address still leaves a single entry, so the count
        // stays at 1.
        QTRY_COMPARE(UdpMessageProcessor::getInstance()->getClients().size(), 1);
    }
    // A logged datagram behind them on the same socket: once its line is
    // there, both have been read.
    const QByteArray marker = R"({"api":1,"marker":"end"})";
    sender.writeDatagram(marker, QHostAddress(QHostAddress::LocalHost), port);
    QTRY_VERIFY(!linesStartingWith(QStringLiteral("Processing message from")).filter(QStringLiteral("marker")).isEmpty());
    QCOMPARE(UdpMessageProcessor::getInstance()->getClients().size(), 1);
    const QHostAddress peer = *UdpMessageProcessor::getInstance()->getClients().constBegin();
    QVERIFY(UdpMessageProcessor::getInstance()->lastSeen(peer) >= before);

    QStringList lines = linesStartingWith(QStringLiteral("Processing message from"));
    lines.removeLast(); // the marker's
    QCOMPARE(lines.size(), logged ? 2 : 0);
    for (const QString& line : lines) {
        QVERIFY(line.contains(QStringLiteral("127.0.0.1")));
        // The 20000-byte row must come out cut short, under 2300 bytes of line.
        QVERIFY2(line.toUtf8().size() < 2300, "datagram logged whole");
        // The start of the payload is kept: for the plain-text row the first 12 bytes are all of
        // it, 6 ASCII bytes plus two 3-byte UTF-8 characters.
        QVERIFY(line.contains(QString::fromUtf8(datagram.left(12))));
    }
}

void UdpServerTest::silentPeersAreDropped()
{
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    const QHostAddress peer(QStringLiteral("192.0.2.7"));
    // Fed straight in, without a socket, so the address need not be reachable.
    processor->processMessage(peer, QStringLiteral(R"({"api":500})"));
    const QDateTime seen = processor->lastSeen(peer);

    // Judged against a given time: 4999 s of silence keeps the peer and 5001 s removes it, so the
    // cut-off lies between them.
    processor->cleanupClients(seen.addSecs(4999));
    QVERIFY(processor->getClients().contains(peer));
    processor->cleanupClients(seen.addSecs(5001));
    QVERIFY(!processor->getClients().contains(peer));
    QVERIFY(!processor->lastSeen(peer).isValid());
    QCOMPARE(linesStartingWith(QStringLiteral("Removed client:")).size(), 1);

    // Removing an unknown peer changes and logs nothing.
    processor->removeClient(peer);
    QCOMPARE(linesStartingWith(QStringLiteral("Removed client:")).size(), 1);
}

void UdpServerTest::peerTableIsBounded()
{
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    const int senders = UdpMessageProcessor::MAX_PEERS + 100;
    // Consecutive addresses from one base, one per sender, each new to the table.
    for (int i = 0; i < senders; ++i)
        processor->processMessage(QHostAddress(quint32(0x0A000000u + quint32(i))), QStringLiteral(R"({"api":500})"));
    // The table is capped at MAX_PEERS while the newest sender is still present, so a full table
    // makes room for newcomers.
    QCOMPARE(processor->getClients().size(), UdpMessageProcessor::MAX_PEERS);
    QVERIFY(processor->getClients().contains(QHostAddress(quint32(0x0A000000u + quint32(senders - 1)))));
}

void UdpServerTest::onlineIpListHoldsIPv4Peers()
{
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    // An IPv4-mapped IPv6 address is listed as plain dotted IPv4; the pure IPv6 peer is left out,
    // even with an empty message.
    processor->processMessage(QHostAddress(QStringLiteral("::ffff:192.0.2.1")), QString());
    processor->processMessage(QHostAddress(QStringLiteral("2001:db8::1")), QString());
    QCOMPARE(processor->getOnlineIpList(), QSet<QString>{QStringLiteral("192.0.2.1")});
}

void UdpServerTest::manySendersDoNotBreakTheTable()
{
    // Real datagrams from more distinct loopback addresses than the table
    // holds: each one past the limit evicts a peer (and logs its address).
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    const int senders = UdpMessageProcessor::MAX_PEERS + 76;
    const QByteArray datagram = R"({"api":500,"sourceHost":"x"})";
    int sent = 0;
    for (int i = 0; i < senders; ++i) {
        const QHostAddress from(QStringLiteral("127.0.%1.%2").arg(1 + i / 250).arg(1 + i % 250));
        QUdpSocket socket;
        QVERIFY2(socket.bind(from, 0), qPrintable(from.toString()));
        // Only datagrams written whole are counted, and all of them must be.
        if (socket.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port) == datagram.size())
            ++sent;
        if (i % 32 == 31) // let the server read before its buffer fills
            QTest::qWait(5);
    }
    QCOMPARE(sent, senders);
    QTRY_COMPARE(processor->getClients().size(), UdpMessageProcessor::MAX_PEERS);
    // At least one removal line for each of the 76 senders past the limit.
    QTRY_VERIFY(linesStartingWith(QStringLiteral("Removed client:")).size() >= senders - UdpMessageProcessor::MAX_PEERS);
    // The optional prefix allows for a sender seen as an IPv4-mapped IPv6 address.
    const QRegularExpression evicted(QStringLiteral("^Removed client: (::ffff:)?127\\.0\\.\\d+\\.\\d+$"));
    for (const QString& line : linesStartingWith(QStringLiteral("Removed client:")))
        QVERIFY2(evicted.match(line).hasMatch(), qPrintable(line));

    // Still serving: a datagram from 127.0.0.1 is recorded.
    QUdpSocket last;
    QVERIFY(last.bind(QHostAddress(QHostAddress::LocalHost), 0));
    last.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port);
    QTRY_VERIFY(processor->getOnlineIpList().contains(QStringLiteral("127.0.0.1")));
    // The newcomer is taken in while the table stays at its limit.
    QCOMPARE(processor->getClients().size(), UdpMessageProcessor::MAX_PEERS);
}

void UdpServerTest::controlCharactersAreEscaped()
{
    // A terminal title change, a bell, a screen clear and a forged log line.
    const QByteArray datagram = "{\"api\":1,\"t\":\"\x1b]0;owned\x07\x1b[2J\"}\nRemoved client: 10.0.0.1";
    QUdpSocket sender;
    sender.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), port);
    QTRY_COMPARE(linesStartingWith(QStringLiteral("Processing message from")).size(), 1);
    const QString line = linesStartingWith(QStringLiteral("Processing message from")).first();
    // Each control byte and the newline appear as backslash escapes, so the payload stays on one
    // line and ends it.
    QVERIFY2(line.endsWith(QStringLiteral(R"(: {"api":1,"t":"\x1b]0;owned\x07\x1b[2J"}\nRemoved client: 10.0.0.1)")),
             qPrintable(line));
    // The text after the newline never forms a line of its own.
    QVERIFY(linesStartingWith(QStringLiteral("Removed client:")).isEmpty());
}

void UdpServerTest::floodOfDatagramsIsLoggedInPart()
{
    UdpMessageProcessor* processor = UdpMessageProcessor::getInstance();
    QTest::qWait(UdpMessageProcessor::LOG_WINDOW_MS + 50); // a fresh window
    capture->clear();
    const QHostAddress peer(QStringLiteral("192.0.2.9"));
    for (int i = 0; i < 500; ++i)
        processor->processMessage(peer, QStringLiteral(R"({"api":7,"n":%1})").arg(i));
    // Of the 500 datagrams, only the per-window number are logged.
    QCOMPARE(linesStartingWith(QStringLiteral("Processing message from")).size(),
             UdpMessageProcessor::MAX_LOGGED_PER_WINDOW);
    QVERIFY(processor->getClients().contains(peer)); // every datagram still counts

    // Once the window has passed, the next line says how many were left out.
    QTest::qWait(UdpMessageProcessor::LOG_WINDOW_MS + 50);
    processor->processMessage(peer, QStringLiteral(R"({"api":7,"n":"next"})"));
    const QStringList lines = linesStartingWith(QStringLiteral("Processing message from"));
    // Two more lines: the summary for the window that passed and the new datagram's own line.
    QCOMPARE(lines.size(), UdpMessageProcessor::MAX_LOGGED_PER_WINDOW + 2);
    // The summary counts what was left out: the 500 sent minus those logged, 480 here.
    QCOMPARE(lines.at(lines.size() - 2), QStringLiteral("Processing message from: 480 more datagrams not shown"));
    QVERIFY(lines.last().endsWith(QStringLiteral(R"("next"})")));
}

QTEST_GUILESS_MAIN(UdpServerTest)
#include "tst_udpserver.moc"
