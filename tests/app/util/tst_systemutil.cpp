#include "TestSupport.h"

#include "app/util/FileUtil.h"
#include "app/util/IPUtil.h"
#include "app/util/SystemTimer.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{
// Redirects the process's standard output into a file while it lives.
class StdoutCapture
{
public:
    // Pending stdio output is flushed first so it is not written into the file. The original
    // descriptor 1 is duplicated so the destructor can restore it. After dup2, descriptor 1 refers
    // to the file on its own, so closing the FILE leaves the redirection in place.
    explicit StdoutCapture(const QString& path)
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "w");
        ::dup2(::fileno(file), STDOUT_FILENO);
        std::fclose(file);
    }
    ~StdoutCapture()
    {
        // Flushes before switching descriptor 1 back, otherwise buffered captured text would land
        // on the real standard output.
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }

private:
    // Copy of the original standard output descriptor, or -1 before the constructor runs.
    int saved = -1;
};

// A file that cannot be opened reads as empty, so a log that was never written compares like an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

int lineCount(const QString& path)
{
    return readFile(path).count('\n');
}
}

class TestSystemUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void ipLookupSkipsUnfitInterfaces();
    void ipLookupOfThisMachine();

    void readAll();

    void performShutdownRunsTheCommand();
    void performStartupSetsTheAlarm();
    void scheduledShutdownRunsOncePerObject();
    void scheduledStartupReplacesTheShutdown();

private:
    // Stand-ins for shutdown and rtcwake: each appends its arguments to a log.
    std::unique_ptr<TestSupport::StandInBin> bin;
    // Holds the logs for the whole test case; the files inside are removed after each test.
    QTemporaryDir logs;
    QString shutdownLog;
    QString rtcwakeLog;
};

void TestSystemUtil::initTestCase()
{
    QVERIFY(logs.isValid());
    bin = std::make_unique<TestSupport::StandInBin>();
    shutdownLog = logs.filePath(QStringLiteral("shutdown.log"));
    rtcwakeLog = logs.filePath(QStringLiteral("rtcwake.log"));
    // The echo of "$@" writes the arguments separated by single spaces, one line per run, which
    // the tests later split on ' '.
    const QString shutdown = bin->add(QStringLiteral("shutdown"), QStringLiteral("echo \"$@\" >> '%1'\n").arg(shutdownLog));
    const QString rtcwake = bin->add(QStringLiteral("rtcwake"), QStringLiteral("echo \"$@\" >> '%1'\n").arg(rtcwakeLog));
    // Never let the real programs run: the stand-ins must be the ones found.
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("shutdown")), shutdown);
    QCOMPARE(QStandardPaths::findExecutable(QStringLiteral("rtcwake")), rtcwake);
}

void TestSystemUtil::cleanup()
{
    // The timer is static and shared, so a repeating timer left running would start shutdowns
    // during later tests. Disconnecting with null receiver and slot removes every connection to
    // timeout, including the stopper lambdas the tests add.
    SystemTimer::timer->stop();
    QObject::disconnect(SystemTimer::timer, &QTimer::timeout, nullptr, nullptr);
    // Removing the logs gives the next test a line count of 0 and lets it use QFile::exists to
    // show that nothing ran.
    QFile::remove(shutdownLog);
    QFile::remove(rtcwakeLog);
}

void TestSystemUtil::ipLookupSkipsUnfitInterfaces()
{
    using F = QNetworkInterface;
    // Each case below either drops one of these three flags or adds loopback, to show which flag
    // alone excludes an interface.
    const F::InterfaceFlags fit = F::IsUp | F::IsRunning | F::CanBroadcast;
    const QHostAddress v4(QStringLiteral("192.168.3.7"));
    const QHostAddress other(QStringLiteral("10.0.0.2"));
    const QHostAddress v6(QStringLiteral("fe80::1"));

    // Only the loopback up.
    QCOMPARE(IPUtil::firstIPv4({{F::IsUp | F::IsRunning | F::IsLoopBack, {QHostAddress(QHostAddress::LocalHost)}}}),
             QString());
    // Loopback even when it claims broadcast.
    QCOMPARE(IPUtil::firstIPv4({{fit | F::IsLoopBack, {v4}}}), QString());
    // An IPv6-only interface is passed over; the next one gives the address.
    QCOMPARE(IPUtil::firstIPv4({{fit, {v6}}, {fit, {other}}}), QStringLiteral("10.0.0.2"));
    // Within an interface the first IPv4 entry counts, after any IPv6 ones.
    QCOMPARE(IPUtil::firstIPv4({{fit, {v6, v4, other}}}), QStringLiteral("192.168.3.7"));
    // Down, not running, or without broadcast (point-to-point): skipped.
    QCOMPARE(IPUtil::firstIPv4({{F::IsRunning | F::CanBroadcast, {v4}},
                                {F::IsUp | F::CanBroadcast, {v4}},
                                {F::IsUp | F::IsRunning | F::IsPointToPoint, {v4}},
                                {fit, {other}}}),
             QStringLiteral("10.0.0.2"));
    QCOMPARE(IPUtil::firstIPv4({}), QString());
}

void TestSystemUtil::ipLookupOfThisMachine()
{
    const QString address = IPUtil::GetIPAddress();
    // An empty result is accepted rather than failed, because a machine may have no interface that
    // passes the filter.
    if (address.isEmpty())
        return; // a machine without a fit interface
    const QHostAddress parsed(address);
    QCOMPARE(parsed.protocol(), QAbstractSocket::IPv4Protocol);
    QVERIFY(!parsed.isLoopback());
}

void TestSystemUtil::readAll()
{
    QTemporaryDir dir;
    const QString tenBytes = dir.filePath(QStringLiteral("ten.bin"));
    const QString empty = dir.filePath(QStringLiteral("empty.bin"));
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString out = dir.filePath(QStringLiteral("stdout.txt"));
    {
        QFile file(tenBytes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        QFile emptyFile(empty);
        QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    }

    // The '#' fill shows whether a terminating zero was written: after a 4-byte read, byte 4 must
    // still be '#', giving "0123#".
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // The value 99 makes sure each result was actually assigned by ReadAll and not left over.
    unsigned long shortRead = 99;
    unsigned long fullRead = 99;
    unsigned long emptyRead = 99;
    unsigned long missingRead = 99;
    char whole[16] = {};
    {
        // Scoped so standard output is restored before the QCOMPARE lines, which would otherwise
        // print their output into the captured file.
        StdoutCapture capture(out);
        shortRead = FileUtil::ReadAll(QFile::encodeName(tenBytes).constData(), buffer, 4);
        fullRead = FileUtil::ReadAll(QFile::encodeName(tenBytes).constData(), whole, sizeof(whole));
        emptyRead = FileUtil::ReadAll(QFile::encodeName(empty).constData(), whole, sizeof(whole));
        missingRead = FileUtil::ReadAll(QFile::encodeName(missing).constData(), whole, sizeof(whole));
    }
    QCOMPARE(shortRead, 4ul);
    QCOMPARE(QByteArray(buffer, 5), QByteArray("0123#")); // no terminating zero written
    QCOMPARE(fullRead, 10ul);
    QCOMPARE(QByteArray(whole, 10), QByteArray("0123456789"));
    QCOMPARE(emptyRead, 0ul);
    QCOMPARE(missingRead, 0ul);
    // Only the missing file is reported.
    QCOMPARE(readFile(out), "[OK] FileUtil::ReadAll() open fail: " + QFile::encodeName(missing) + "\n");
}

void TestSystemUtil::performShutdownRunsTheCommand()
{
    SystemTimer::performShutdown();
    // Polls for up to 20 s because the command may finish after performShutdown returns.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(shutdownLog), QByteArray("-h now\n"), 20000);
}

void TestSystemUtil::performStartupSetsTheAlarm()
{
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    // An argument of 2 must give a wake time 2 × 3600 = 7200 s ahead. It is bracketed by the clock
    // before and after the call to absorb a second boundary.
    SystemTimer::performStartup(2);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QTRY_VERIFY_WITH_TIMEOUT(lineCount(rtcwakeLog) == 1, 20000);

    const QList<QByteArray> args = readFile(rtcwakeLog).trimmed().split(' ');
    QCOMPARE(args.size(), 7);
    QCOMPARE(args.mid(0, 6), (QList<QByteArray>{"-m", "on", "-s", "60", "-a", "-t"}));
    bool ok = false;
    const qint64 wakeAt = args.at(6).toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(wakeAt >= before + 7200 && wakeAt <= after + 7200);
}

void TestSystemUtil::scheduledShutdownRunsOncePerObject()
{
    SystemTimer first;
    SystemTimer second;
    // Let the repeating timer fire only once in this test.
    QObject::connect(SystemTimer::timer, &QTimer::timeout, SystemTimer::timer, [] { SystemTimer::timer->stop(); });

    SystemTimer::scheduleShutdown(1);
    QVERIFY(SystemTimer::timer->isActive());
    // A shutdown scheduled with argument 1 gives a 1000 ms interval.
    QCOMPARE(SystemTimer::timer->interval(), 1000);
    QVERIFY(!SystemTimer::timer->isSingleShot());
    QTRY_COMPARE_WITH_TIMEOUT(lineCount(shutdownLog), 2, 20000);
    // Every program the time-out started has ended: there is no third line to come.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::runningFrom(bin->dirPath()), 0, 20000);
    QCOMPARE(readFile(shutdownLog), QByteArray("-h now\n-h now\n"));
}

void TestSystemUtil::scheduledStartupReplacesTheShutdown()
{
    SystemTimer object;
    SystemTimer::scheduleStartup(1, 2);
    QObject::connect(SystemTimer::timer, &QTimer::timeout, SystemTimer::timer, [] { SystemTimer::timer->stop(); });
    QCOMPARE(SystemTimer::timer->interval(), 1000);

    const qint64 armedAt = QDateTime::currentSecsSinceEpoch();
    QTRY_COMPARE_WITH_TIMEOUT(lineCount(rtcwakeLog), 1, 20000);
    const qint64 wakeAt = readFile(rtcwakeLog).trimmed().split(' ').value(6).toLongLong();
    // Two hours after the time-out, which came a second after arming.
    QVERIFY(wakeAt >= armedAt + 7200 && wakeAt <= QDateTime::currentSecsSinceEpoch() + 7200);
    // Every program the time-out started has ended, and no shutdown was among them.
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::runningFrom(bin->dirPath()), 0, 20000);
    QVERIFY(!QFile::exists(shutdownLog));
}

QTEST_GUILESS_MAIN(TestSystemUtil)
#include "tst_systemutil.moc"
