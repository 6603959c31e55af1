// The whole program (runApplication, as main runs it) in a child process
// whose assistant server answers its health check one byte at a time, for
// ever: the main window and the command port come up all the same, and a
// termination signal ends the program while the check still drips.
//
// The child says "UP" on standard output once its main window is shown.

#include "ProgramChild.h"
#include "TestSupport.h"
#include "../bridge/tst_httpserver_client.h"
#include "../ui/assistant/tst_assistantchat_server.h"

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "app/Startup.h"
#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

namespace
{
// Set only by main's child branch. childWatcher reads it; Qt calls childWatcher as each
// QCoreApplication is constructed, so it does nothing in the parent test process.
bool g_child = false;
// The parent waits for this marker in the child's standard output file.
const char* const UP_LINE = "UP";
// Far beyond any real delay: while the test runs, the child's choice against
// the dripping server is certainly still going on.
constexpr int CHILD_HEALTH_DEADLINE_MS = 600 * 1000;
// A server that drips: one byte every half second,
// well within the one-second read time-out of the health check.
constexpr int DRIP_MS = 500;
// Guards against "never" only.
constexpr int WAIT_MS = 120 * 1000;

void childWatcher()
{
    if (g_child)
        TestSupport::watchChildWindow(UP_LINE);
}
Q_COREAPP_STARTUP_FUNCTION(childWatcher)

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
}

class TestStartupAssistant : public QObject
{
    Q_OBJECT

private:
    // One child run: its temporary home, its process and its command port. The process is declared
    // after the home, so it is destroyed before the home is. The destructor kills a child still
    // running, so a failed check does not leave the program behind.
    struct Child
    {
        std::unique_ptr<TestSupport::TempHome> home;
        std::unique_ptr<QProcess> process;
        quint16 http = 0;

        // Standard output and error are redirected to files in the home, so they can still be read
        // after the process has ended.
        QString outPath() const { return home->path() + QStringLiteral("/child.out"); }
        QString errPath() const { return home->path() + QStringLiteral("/child.err"); }
        QString out() const { return readFile(outPath()); }
        QString logText() const
        {
            // The log the child writes under its home's log directory, for today's date.
            return readFile(AppCore::logFilePath(home->path() + QLatin1String(AppPaths::LOG_DIR),
                                                 QDate::currentDate()));
        }
        void sendSignal(int number) { ::kill(static_cast<pid_t>(process->processId()), number); }

        ~Child()
        {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    };

    static std::unique_ptr<Child> startChild(const QString& assistantServer)
    {
        // Argument order: "--child", the command port, the WebSocket port, the UDP port, then the
        // assistant address. main's child branch needs exactly these five after the program name.
        // Each port is free when it is chosen.
        auto child = std::make_unique<Child>();
        child->home = std::make_unique<TestSupport::TempHome>();
        child->http = TestSupport::freeTcpPort();
        child->process = std::make_unique<QProcess>();
        child->process->setProcessEnvironment(TestSupport::childEnvironment(*child->home));
        child->process->setStandardOutputFile(child->outPath());
        child->process->setStandardErrorFile(child->errPath());
        child->process->start(QCoreApplication::applicationFilePath(),
                              {QStringLiteral("--child"), QString::number(child->http),
                               QString::number(TestSupport::freeTcpPort()),
                               QString::number(TestSupport::freeUdpPort()), assistantServer});
        return child;
    }

    // Serves the event loop until `condition` holds or the program ended.
    template <class Condition>
    static bool waitFor(Child& child, Condition condition)
    {
        QElapsedTimer timer;
        timer.start();
        // Each round waits at most 50 ms for the child to end, then checks the condition again. If
        // the child exits or WAIT_MS passes first, the result is false unless the condition has
        // come true by the final check.
        while (!condition() && child.process->state() != QProcess::NotRunning && timer.elapsed() < WAIT_MS)
            child.process->waitForFinished(50);
        return condition();
    }

private slots:
    void windowAndCommandPortComeUpWhileHealthCheckDrips()
    {
        FakeAssistantServer assistant;
        assistant.healthDripMs = DRIP_MS;
        auto child = startChild(assistant.baseUrl());
        QVERIFY(child->process->waitForStarted(WAIT_MS));

        // If this fails, the message shows the last 2000 characters of the child's standard error.
        QVERIFY2(waitFor(*child, [&assistant] { return assistant.healthDripping.load(); }),
                 qPrintable(readFile(child->errPath()).right(2000)));
        QVERIFY2(waitFor(*child, [&child] { return child->out().contains(QLatin1String(UP_LINE)); }),
                 qPrintable(child->out()));
        // The command name is unknown on purpose. Only a 200 status line is checked, which shows
        // the command port answers, not what the reply says.
        const TestClient::Exchange exchange =
            TestClient::exchange(child->http, {TestClient::post(child->http, "noSuchCommand", "{}")}, 0, WAIT_MS);
        QVERIFY2(exchange.reply.startsWith("HTTP/1.1 200"), exchange.reply.left(200).constData());
        // All that while the check went on dripping.
        QVERIFY(assistant.healthDripping.load());
        // Zero ended drips means the health-check connection is still open.
        QCOMPARE(assistant.healthDripsEnded.load(), 0);

        // SIGTERM while the check still drips. A normal exit with code 0, plus the log lines for
        // the cancelled server choice and for shutdown, show the signal was handled and did not
        // just kill the program.
        child->sendSignal(SIGTERM);
        QVERIFY(child->process->waitForFinished(WAIT_MS));
        QCOMPARE(child->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->process->exitCode(), 0);
        const QString log = child->logText();
        QVERIFY2(log.contains(QStringLiteral("HttpCliet::requestServerSelect() 服务选择已取消")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("@shutdown() servers stopped, closing the log")), qPrintable(log));
        // The fake server may notice the closed connection only after the child has exited, so
        // this waits for it.
        QTRY_COMPARE_WITH_TIMEOUT(assistant.healthDripsEnded.load(), 1, WAIT_MS);
    }

    // Here the signal arrives as soon as dripping starts, without waiting for the main window.
    void signalAsTheHealthCheckStartsEndsTheProgram()
    {
        FakeAssistantServer assistant;
        assistant.healthDripMs = DRIP_MS;
        auto child = startChild(assistant.baseUrl());
        QVERIFY(child->process->waitForStarted(WAIT_MS));
        QVERIFY2(waitFor(*child, [&assistant] { return assistant.healthDripping.load(); }),
                 qPrintable(readFile(child->errPath()).right(2000)));

        child->sendSignal(SIGTERM);
        QVERIFY(child->process->waitForFinished(WAIT_MS));
        QCOMPARE(child->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->process->exitCode(), 0);
        const QString log = child->logText();
        const int received = log.indexOf(QStringLiteral("@runApplication() SIGTERM received, shutting down"));
        const int stopped = log.indexOf(QStringLiteral("@shutdown() servers stopped, closing the log"));
        // indexOf gives -1 when a line is missing. Both conditions together require both lines,
        // with the shutdown line after the signal line.
        QVERIFY2(received >= 0 && stopped > received, qPrintable(log));
        QTRY_COMPARE_WITH_TIMEOUT(assistant.healthDripsEnded.load(), 1, WAIT_MS);
    }
};

int main(int argc, char** argv)
{
    if (argc == 6 && qstrcmp(argv[1], "--child") == 0) {
        g_child = true;
        AssistantClient::Limits limits;
        // The deadline is far beyond WAIT_MS, so the health check cannot end by time-out while the
        // test is still watching.
        limits.healthCheckDeadlineMs = CHILD_HEALTH_DEADLINE_MS;
        AssistantClient::setLimits(limits);
        const QString assistantServer = QString::fromLocal8Bit(argv[5]);
        StartupOptions options;
        options.httpPort = quint16(QByteArray(argv[2]).toUInt());
        options.webSocketPort = quint16(QByteArray(argv[3]).toUInt());
        options.udpPort = quint16(QByteArray(argv[4]).toUInt());
        // The fake server is the only candidate, so the check the child runs goes to it.
        TaskAgentDialog::setServerCandidates({assistantServer});
        // runApplication sees only the program name, so the test arguments never reach its own
        // argument handling; the ports travel in options instead.
        char* childArgv[] = {argv[0], nullptr};
        return runApplication(1, childArgv, options);
    }
    // The parent: g_child stays false, so childWatcher does nothing here.
    QCoreApplication app(argc, argv);
    TestStartupAssistant test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_assistantstartup.moc"
