#include "TestSupport.h"

#include "app/util/SingleInstanceUtil.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

// The guard within one process, and the hand-over between two real copies of
// the program.
class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void guardCallsBackOncePerConnection();
    void staleSocketNameIsReplaced();
    void secondProgramHandsOverAndExits();
};

void SingleInstanceTest::guardCallsBackOncePerConnection()
{
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-test-%1").arg(QCoreApplication::applicationPid());
    SingleInstanceUtil running(key);
    QVERIFY(!running.isAnotherInstanceRunning());
    int calls = 0;
    running.startServer([&calls] { ++calls; });

    for (int i = 0; i < 3; ++i) {
        SingleInstanceUtil next(key);
        QVERIFY(next.isAnotherInstanceRunning());
    }
    QTRY_COMPARE(calls, 3);
}

void SingleInstanceTest::staleSocketNameIsReplaced()
{
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-stale-%1").arg(QCoreApplication::applicationPid());
    // A socket file left behind by a copy that was killed: nobody listens on it.
    {
        QLocalServer left;
        left.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(left.listen(key));
        const QString file = left.fullServerName();
        left.close();
        QFile stale(file);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstanceUtil next(key);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!next.isAnotherInstanceRunning());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed()))); // no hanging on the stale file
    int calls = 0;
    next.startServer([&calls] { ++calls; });
    SingleInstanceUtil third(key);
    QVERIFY(third.isAnotherInstanceRunning());
    QTRY_COMPARE(calls, 1);
}

void SingleInstanceTest::secondProgramHandsOverAndExits()
{
    // The program itself listens on its fixed ports; skip when a copy of it
    // (or anything else) already holds them on this machine.
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 15500))
            QSKIP("port 15500 is in use on this machine");
    }
    TestSupport::TempHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(TestSupport::appPath(), QStringList());
    QVERIFY(first.waitForStarted());
    QByteArray firstErr;
    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).contains("Http Server started"), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    second.start(TestSupport::appPath(), QStringList());
    // It hands over and ends by itself (a program that started up would stay).
    QVERIFY(second.waitForFinished(30000));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains("已有 velmora 实例运行"));

    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).contains("收到新实例请求"), 20000);
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/.orvin/orvin-velmora/logs/file-velmora-")
                          + QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log")));
    first.terminate();
    QVERIFY(first.waitForFinished(30000));
}

QTEST_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
