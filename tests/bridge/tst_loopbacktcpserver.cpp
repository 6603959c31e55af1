/*
 * Checks how LoopbackTcpServer reads its listen backlog from a system file and how it reports a
 * port that is already taken. The data-driven test feeds file contents to systemMaxBacklog: it
 * clamps an oversized number to INT_MAX and falls back to SOMAXCONN for a missing, empty, zero,
 * negative or non-numeric file. It then listens with that backlog, and both backlog() and
 * maxPendingConnections() must equal it. The port test binds twice to one port and expects the
 * second listen to fail until the first server closes.
 */
#include "bridge/LoopbackTcpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>

class LoopbackTcpServerTest : public QObject
{
    Q_OBJECT
private slots:
    void backlogFromTheSystemFile_data();
    void backlogFromTheSystemFile();
    void takenPortIsReported();
};

void LoopbackTcpServerTest::backlogFromTheSystemFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("backlog");
    QTest::newRow("a number and a line end") << QByteArray("4096\n") << true << 4096;
    QTest::newRow("blanks around") << QByteArray("  65535 \n") << true << 65535;
    // Eleven digits overflow an int, so the value is clamped to INT_MAX rather than rejected.
    QTest::newRow("beyond an int") << QByteArray("99999999999") << true << INT_MAX;
    // With exists false nothing is written, so the path points at no file.
    QTest::newRow("no file") << QByteArray() << false << SOMAXCONN;
    QTest::newRow("empty") << QByteArray() << true << SOMAXCONN;
    QTest::newRow("zero") << QByteArray("0\n") << true << SOMAXCONN;
    QTest::newRow("negative") << QByteArray("-5\n") << true << SOMAXCONN;
    QTest::newRow("not a number") << QByteArray("many\n") << true << SOMAXCONN;
}

void LoopbackTcpServerTest::backlogFromTheSystemFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, backlog);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("somaxconn"));
    if (exists) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QCOMPARE(LoopbackTcpServer::systemMaxBacklog(path), backlog);

    // The server listens with it.
    if (!exists || backlog > 1000000)
        return;
    // Only rows with a file and a backlog of at most 1000000 get here, so the missing-file and
    // INT_MAX rows stop before listening.
    LoopbackTcpServer server;
    QVERIFY(server.listenWithSystemBacklog(QHostAddress::LocalHost, 0, path));
    QVERIFY(server.isListening());
    QVERIFY(server.serverPort() != 0);
    QCOMPARE(server.backlog(), backlog);
    QCOMPARE(server.maxPendingConnections(), backlog);
}

void LoopbackTcpServerTest::takenPortIsReported()
{
    LoopbackTcpServer first;
    QVERIFY(first.listenWithSystemBacklog(QHostAddress::LocalHost, 0));
    LoopbackTcpServer second;
    // The port is held by first, so listening fails and second must stay not listening.
    QVERIFY(!second.listenWithSystemBacklog(QHostAddress::LocalHost, first.serverPort()));
    QVERIFY(!second.isListening());
    // Once the port is free again it can be taken.
    const quint16 port = first.serverPort();
    first.close();
    QVERIFY(second.listenWithSystemBacklog(QHostAddress::LocalHost, port));
    QCOMPARE(second.serverPort(), port);
    QCOMPARE(second.serverAddress(), QHostAddress(QHostAddress::LocalHost));
}

QTEST_GUILESS_MAIN(LoopbackTcpServerTest)
#include "tst_loopbacktcpserver.moc"
