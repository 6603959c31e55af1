#include "TestSupport.h"

#include "app/util/SingleInstanceUtil.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// The guard within one process, and the hand-over between two real copies of
// the program.
class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void guardCallsBackOncePerConnection();
    void staleSocketNameIsReplaced();
    void socketAdmitsThisUserOnly();
    void anotherUsersSocketIsNoRunningCopy();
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

void SingleInstanceTest::socketAdmitsThisUserOnly()
{
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-access-%1").arg(QCoreApplication::applicationPid());
    SingleInstanceUtil running(key);
    running.startServer([] {});
    const QFileInfo socket(QDir(QDir::tempPath()).filePath(key));
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                    | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
}

// A socket under the key that another user (uid 65534) listens on, open to
// everyone: the start does not take it for its own running copy, takes the
// name over and is reachable under it.
void SingleInstanceTest::anotherUsersSocketIsNoRunningCopy()
{
    if (::geteuid() != 0)
        QSKIP("listening as another user (uid 65534) needs root; CI runs the suite as root");
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-planted-%1").arg(QCoreApplication::applicationPid());
    const QByteArray path = QFile::encodeName(QDir(QDir::tempPath()).filePath(key));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    int ready[2];
    int release[2];
    QVERIFY(::pipe2(ready, O_CLOEXEC) == 0 && ::pipe2(release, O_CLOEXEC) == 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // System calls only: bind, hand the socket to uid 65534, listen,
        // and keep it until the test is done (it closes its end of the pipe).
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::chmod(path.constData(), 0777) != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0
            || ::setuid(65534) != 0 || ::listen(fd, 8) != 0)
            ::_exit(3);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(4);
        ::_exit(::read(release[0], &byte, 1) < 0 ? 5 : 0);
    }
    QVERIFY(pid > 0);
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);

    bool taken = false;
    int calls = 0;
    if (listening) {
        SingleInstanceUtil next(key);
        taken = next.isAnotherInstanceRunning();
        if (!taken) {
            next.startServer([&calls] { ++calls; });
            SingleInstanceUtil third(key);
            QVERIFY(third.isAnotherInstanceRunning());
            QTRY_COMPARE(calls, 1);
        }
    }
    ::close(release[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    QVERIFY2(listening, "the other user's socket could not be set up");
    QVERIFY(!taken);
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
    // The copy listens under a name of this user's own.
    QVERIFY(QFileInfo::exists(home.tmp() + QStringLiteral("/velmora-%1").arg(::geteuid())));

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
