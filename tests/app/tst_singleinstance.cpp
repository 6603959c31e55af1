#include "TestSupport.h"

#include "app/util/AppPaths.h"
#include "app/util/SingleInstanceUtil.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace
{
// Run with this argument and a folder, the test program is one copy of the
// guard (runCopy) instead of the test.
const char* const COPY_ARGUMENT = "--guard-copy";
const char* const COPY_KEY = "velmora-copy";
// The running copy listens only once this file exists in the folder.
const char* const GO_FILE = "go";
constexpr int COPY_MAX_MS = 30000;

// One copy of the program's guard: checks, says so on its output ("running"
// or "handed-over"), and when it is the running copy, waits for the go file
// before it listens, which holds the moment between the check and the
// listening open for as long as the test likes. It ends after its first
// activation ("activated").
int runCopy(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[2]);
    SingleInstanceUtil guard(QLatin1String(COPY_KEY), nullptr, folder);
    if (guard.isAnotherInstanceRunning()) {
        std::puts("handed-over");
        return 0;
    }
    std::puts("running");
    std::fflush(stdout);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(folder + QLatin1Char('/') + QLatin1String(GO_FILE)) && waited.elapsed() < COPY_MAX_MS)
        QThread::msleep(10);
    guard.startServer([] {
        std::puts("activated");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    QTimer::singleShot(COPY_MAX_MS, &app, &QCoreApplication::quit);
    return app.exec();
}
}

// The guard within one process, two copies of it started at once, and the
// hand-over between two real copies of the program.
class SingleInstanceTest : public QObject
{
    Q_OBJECT
private slots:
    void guardCallsBackOncePerConnection();
    void staleSocketNameIsReplaced();
    void socketAndLockLiveInThePrivateFolder();
    void anotherUsersSocketIsNoRunningCopy();
    void twoCopiesStartedAtOnceRunOnce();
    void staleSocketIsRemovedOnlyUnderTheLock();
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
    SingleInstanceUtil next(key);
    QVERIFY(AppPaths::ensurePrivateDir(AppPaths::singleInstanceDir()));
    // A socket file left behind by a copy that was killed: nobody listens on it.
    {
        QLocalServer left;
        left.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY(left.listen(next.serverName()));
        const QString file = left.fullServerName();
        left.close();
        QFile stale(file);
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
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

// The socket is in the user's private folder, not in the shared temporary
// one, and admits this user only; the lock file beside it is this user's.
void SingleInstanceTest::socketAndLockLiveInThePrivateFolder()
{
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-access-%1").arg(QCoreApplication::applicationPid());
    SingleInstanceUtil running(key);
    QVERIFY(!running.isAnotherInstanceRunning());
    running.startServer([] {});
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther
                                            | QFileDevice::ExeOther;
    const QString folder = home.path() + QStringLiteral("/.orvin/orvin-velmora");
    QCOMPARE(running.serverName(), folder + QLatin1Char('/') + key);
    QVERIFY(!QFileInfo::exists(QDir(QDir::tempPath()).filePath(key)));
    QCOMPARE(QFileInfo(folder).permissions() & others, QFileDevice::Permissions());
    for (const QString& file : {running.serverName(), running.serverName() + QStringLiteral(".lock")}) {
        const QFileInfo info(file);
        QVERIFY2(info.exists(), qPrintable(file));
        QCOMPARE(info.ownerId(), uint(::geteuid()));
        QCOMPARE(info.permissions() & others, QFileDevice::Permissions());
    }
}

// A socket under the key that another user (uid 65534) listens on, open to
// everyone (planted while the folder was open to it): the start does not
// take it for its own running copy, takes the name over and is reachable
// under it.
void SingleInstanceTest::anotherUsersSocketIsNoRunningCopy()
{
    if (::geteuid() != 0)
        QSKIP("listening as another user (uid 65534) needs root; CI runs the suite as root");
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-planted-%1").arg(QCoreApplication::applicationPid());
    QVERIFY(AppPaths::ensurePrivateDir(AppPaths::singleInstanceDir()));
    const QByteArray path = QFile::encodeName(SingleInstanceUtil(key).serverName());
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

// Two copies started at the same moment, the first of them held between its
// check and its listening: the second does not start beside it but waits
// for it, connects and hands over; the first runs and is activated once.
void SingleInstanceTest::twoCopiesStartedAtOnceRunOnce()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess copies[2];
    QByteArray outputs[2];
    for (QProcess& copy : copies) {
        copy.setProcessChannelMode(QProcess::SeparateChannels);
        copy.start(QCoreApplication::applicationFilePath(), {QLatin1String(COPY_ARGUMENT), folder.path()});
    }
    for (QProcess& copy : copies)
        QVERIFY(copy.waitForStarted());
    auto read = [&] {
        for (int i = 0; i < 2; ++i)
            outputs[i] += copies[i].readAllStandardOutput();
    };
    QTRY_VERIFY_WITH_TIMEOUT((read(), outputs[0].contains("running") || outputs[1].contains("running")), 20000);
    QFile go(folder.filePath(QLatin1String(GO_FILE)));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    for (QProcess& copy : copies) {
        QVERIFY(copy.waitForFinished(COPY_MAX_MS + 10000));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
    }
    read();
    const int first = outputs[0].contains("running") ? 0 : 1;
    QCOMPARE(outputs[first], QByteArray("running\nactivated\n"));
    QCOMPARE(outputs[1 - first], QByteArray("handed-over\n"));
}

// While a copy holds the lock (between its check and its listening),
// another one's start neither removes the name nor listens under it.
void SingleInstanceTest::staleSocketIsRemovedOnlyUnderTheLock()
{
    TestSupport::TempHome home;
    const QString key = QStringLiteral("velmora-locked-%1").arg(QCoreApplication::applicationPid());
    SingleInstanceUtil first(key);
    QVERIFY(!first.isAnotherInstanceRunning());
    SingleInstanceUtil second(key);
    second.startServer([] {});
    QVERIFY(!QFileInfo::exists(second.serverName()));
    int calls = 0;
    first.startServer([&calls] { ++calls; });
    QVERIFY(QFileInfo::exists(first.serverName()));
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
    // The copy listens under a name of this user's own.
    QVERIFY(QFileInfo::exists(home.path() + QStringLiteral("/.orvin/orvin-velmora/velmora-%1").arg(::geteuid())));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(TestSupport::appPath(), QStringList());
    // It hands over and ends by itself (a program that started up would stay).
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardError().contains("已有 velmora 实例运行"));

    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).contains("收到新实例请求"), 20000);
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/.orvin/orvin-velmora/logs/file-velmora-")
                          + QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log")));
    first.terminate();
    QVERIFY(first.waitForFinished(30000));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], COPY_ARGUMENT) == 0)
        return runCopy(argc, argv);
    QCoreApplication app(argc, argv);
    SingleInstanceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_singleinstance.moc"
