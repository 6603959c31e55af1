#include "TestSupport.h"

#include "app/util/DetachedProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const char* const TEST_VARIABLE = "VELMORA_DETACHED_TEST";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The state letter of a process ('Z' for one ended and not reaped), or 0
// when there is no such process.
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return 0;
    return stat.at(close + 2);
}

// Whether the process has ended and been reaped, by this program or by
// none: it is not a child of this program any more.
bool goneForGood(qint64 pid)
{
    int status = 0;
    return ::waitpid(pid_t(pid), &status, WNOHANG) < 0 && errno == ECHILD;
}
}

// Detached starts: what the started program gets, what is refused, and that
// ended children are reaped without touching QProcess's own.
class TestDetachedProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::StandInBin> bin;
    QTemporaryDir records;

    QString record(const QString& name) const { return records.path() + QLatin1Char('/') + name; }

private slots:
    void init()
    {
        bin.reset(new TestSupport::StandInBin());
        QVERIFY(records.isValid());
        qputenv(TEST_VARIABLE, "from the program");
    }

    void cleanup()
    {
        qunsetenv(TEST_VARIABLE);
        bin.reset();
        // Nothing a test started is left unreaped for the next.
        QTRY_COMPARE(DetachedProcess::unreapedCount(), 0);
    }

    // The program is found in PATH and gets its arguments as given (no
    // shell), the environment with the set variable replaced, the null
    // device as input, and a session of its own.
    void childGetsArgumentsEnvironmentInputAndSession()
    {
        const QString dir = records.path();
        bin->add(QStringLiteral("recorder"),
                 QStringLiteral("for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1/args'\n"
                                "env | grep -c '^%2=' > '%1/count'\n"
                                "printf '%s' \"$%2\" > '%1/value'\n"
                                "printf '%s' \"${PATH%%:*}\" > '%1/path'\n"
                                "readlink /proc/$$/fd/0 > '%1/input'\n"
                                "cut -d' ' -f6 /proc/$$/stat > '%1/session'\n"
                                "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > '%1/ignored'\n"
                                "echo $$ > '%1/pid.tmp'; mv '%1/pid.tmp' '%1/pid'")
                     .arg(dir, QLatin1String(TEST_VARIABLE)));
        const QStringList arguments{QStringLiteral("two words"), QStringLiteral("$HOME;|*"), QString(),
                                    QStringLiteral("中文")};
        DetachedProcess process(QStringLiteral("recorder"), arguments);
        process.setVariable(TEST_VARIABLE, "set for the child");
        // The program ignores SIGPIPE (its log must survive a reader that
        // went away); the child must not inherit that.
        struct sigaction ignore = {};
        struct sigaction before = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &before);
        qint64 pid = 0;
        const bool started = process.start(&pid);
        ::sigaction(SIGPIPE, &before, nullptr);
        QVERIFY(started);
        QVERIFY(pid > 0);

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record(QStringLiteral("pid"))), 60000);
        QCOMPARE(readFile(record(QStringLiteral("pid"))).trimmed().toLongLong(), pid);
        QList<QByteArray> parts = readFile(record(QStringLiteral("args"))).split('\0');
        parts.removeLast();
        QStringList received;
        for (const QByteArray& part : parts)
            received << QString::fromUtf8(part);
        QCOMPARE(received, arguments);
        QCOMPARE(readFile(record(QStringLiteral("count"))).trimmed(), QByteArray("1"));
        QCOMPARE(readFile(record(QStringLiteral("value"))), QByteArray("set for the child"));
        QCOMPARE(readFile(record(QStringLiteral("path"))), QFile::encodeName(bin->dirPath()));
        QCOMPARE(readFile(record(QStringLiteral("input"))).trimmed(), QByteArray(DetachedProcess::NULL_DEVICE));
        QCOMPARE(readFile(record(QStringLiteral("session"))).trimmed().toLongLong(), pid);
        bool hex = false;
        const qulonglong ignored = readFile(record(QStringLiteral("ignored"))).trimmed().toULongLong(&hex, 16);
        QVERIFY(hex);
        QCOMPARE(ignored & (1ULL << (SIGPIPE - 1)), 0ULL);
        // The program's own environment is left as it was.
        QCOMPARE(qgetenv(TEST_VARIABLE), QByteArray("from the program"));
    }

    void whatCannotRunIsNotStarted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("empty") << QString();
        QTest::newRow("not in PATH") << QStringLiteral("velmora-no-such-tool");
        QTest::newRow("missing path") << QStringLiteral("/nonexistent/velmora-tool");
        QTest::newRow("not executable") << QStringLiteral("not-executable");
        QTest::newRow("a folder") << QStringLiteral("/");
    }

    void whatCannotRunIsNotStarted()
    {
        QFETCH(QString, program);
        QString path = program;
        if (program == QLatin1String("not-executable")) {
            path = bin->add(program, QStringLiteral("exit 0"));
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (::access(QFile::encodeName(path).constData(), X_OK) == 0)
                QSKIP("root may execute a file without execute permission here");
        }
        qint64 pid = -7;
        QVERIFY(!DetachedProcess::startDetached(path, {QStringLiteral("x")}, &pid));
        QCOMPARE(pid, qint64(-7));
        QCOMPARE(DetachedProcess::unreapedCount(), 0);
    }

    // A child that ends is reaped by the timer without another start; one
    // that runs on is left running and listed until it ends.
    void endedChildrenAreReaped()
    {
        const QString stop = record(QStringLiteral("stop"));
        bin->add(QStringLiteral("quick"), QStringLiteral("exit 3"));
        bin->add(QStringLiteral("lasting"), QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(stop));

        qint64 lasting = 0;
        QVERIFY(DetachedProcess::startDetached(QStringLiteral("lasting"), {}, &lasting));
        QList<qint64> quick;
        for (int i = 0; i < 5; ++i) {
            qint64 pid = 0;
            QVERIFY(DetachedProcess::startDetached(QStringLiteral("quick"), {}, &pid));
            quick << pid;
        }
        QTRY_COMPARE_WITH_TIMEOUT(DetachedProcess::unreapedCount(), 1, 60000);
        for (const qint64 pid : quick) {
            QVERIFY2(goneForGood(pid), qPrintable(QStringLiteral("child %1 left behind").arg(pid)));
            QVERIFY(processState(pid) != 'Z');
        }
        const char running = processState(lasting);
        QVERIFY2(running != 0 && running != 'Z', qPrintable(QStringLiteral("state %1").arg(running)));

        QFile(stop).open(QIODevice::WriteOnly);
        QTRY_COMPARE_WITH_TIMEOUT(DetachedProcess::unreapedCount(), 0, 60000);
        QVERIFY(goneForGood(lasting));
        QVERIFY(processState(lasting) != 'Z');
    }

    // Reaping takes only the children started here: a QProcess child that
    // ends meanwhile still reports its own exit code.
    void qprocessChildrenAreLeftToQProcess()
    {
        const QString go = record(QStringLiteral("go"));
        bin->add(QStringLiteral("waiting"), QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done; exit 7").arg(go));
        bin->add(QStringLiteral("quick"), QStringLiteral("exit 0"));
        QProcess waiting;
        QSignalSpy finished(&waiting, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
        waiting.start(QStringLiteral("waiting"), QStringList());
        QVERIFY(waiting.waitForStarted());

        QVERIFY(DetachedProcess::startDetached(QStringLiteral("quick"), {}));
        QFile(go).open(QIODevice::WriteOnly);
        // Starts and the reaping timer run while the QProcess child ends.
        for (int i = 0; i < 20 && finished.isEmpty(); ++i) {
            QVERIFY(DetachedProcess::startDetached(QStringLiteral("quick"), {}));
            DetachedProcess::reapEnded();
            QTest::qWait(DetachedProcess::REAP_INTERVAL_MS / 5);
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(waiting.exitStatus(), QProcess::NormalExit);
        QCOMPARE(waiting.exitCode(), 7);
    }
};

QTEST_GUILESS_MAIN(TestDetachedProcess)
#include "tst_detachedprocess.moc"
