// The whole program (runApplication, as main runs it) in a child process with
// free ports and a temporary HOME, treated as a user's session would treat
// it: killed outright, ended by a signal, and written to by many clients at
// once over the command port.
//
// The child answers any message box, says "UP" on standard output once its
// main window is shown, then logs one info line of its own (which only a
// periodic flush brings to the file before the program ends).

#include "ProgramChild.h"
#include "TestSupport.h"
#include "../bridge/tst_httpserver_client.h"

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "app/Startup.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <spdlog/spdlog.h>

#include <atomic>
#include <csignal>
#include <future>
#include <memory>
#include <vector>

namespace
{
bool g_child = false;
const char* const UP_LINE = "UP";
const char* const CHILD_INFO_LINE = "live-program child: main window shown";

void childWatcher()
{
    if (g_child)
        TestSupport::watchChildWindow(UP_LINE, CHILD_INFO_LINE);
}
Q_COREAPP_STARTUP_FUNCTION(childWatcher)

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// One command over the command port from any thread; the reply's envelope.
QJsonObject command(quint16 port, const QByteArray& type, const QByteArray& body)
{
    const TestClient::Exchange exchange = TestClient::exchange(port, {TestClient::post(port, type, body)}, 0, 30000);
    const int split = exchange.reply.indexOf("\r\n\r\n");
    if (split < 0)
        return {};
    return QJsonDocument::fromJson(exchange.reply.mid(split + 4)).object();
}
}

class TestLiveProgram : public QObject
{
    Q_OBJECT

private:
    // A running child; killed when the test leaves early.
    struct Child
    {
        std::unique_ptr<TestSupport::TempHome> home;
        std::unique_ptr<QProcess> process;
        quint16 http = 0;
        QByteArray out;

        // The child writes much to both streams; files, not pipes, so that
        // it never waits for this process to read.
        QString outPath() const { return home->path() + QStringLiteral("/child.out"); }
        QString errPath() const { return home->path() + QStringLiteral("/child.err"); }

        ~Child()
        {
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        QString logText() const
        {
            return readFile(AppCore::logFilePath(home->path() + QLatin1String(AppPaths::LOG_DIR),
                                                 QDate::currentDate()));
        }
        void sendSignal(int number) { ::kill(static_cast<pid_t>(process->processId()), number); }
    };

    // Starts the program and waits until its main window is up.
    // A free port is only free when it is picked: another test running at
    // the same time may take it before the child listens, and the child then
    // ends at once. Such a start is tried again with new ports.
    static std::unique_ptr<Child> startChild()
    {
        std::unique_ptr<Child> child;
        for (int attempt = 0; attempt < 3; ++attempt) {
            child = startChildOnce();
            if (child->out.contains(UP_LINE) || child->process->state() == QProcess::Running)
                break;
            qInfo() << "the program ended before it was up; starting again with other ports";
        }
        return child;
    }

    static std::unique_ptr<Child> startChildOnce()
    {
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
                               QString::number(TestSupport::freeUdpPort())});
        if (!child->process->waitForStarted(10000))
            return child;
        QElapsedTimer timer;
        timer.start();
        while (!child->out.contains(UP_LINE) && child->process->state() == QProcess::Running
               && timer.elapsed() < 40000) {
            child->process->waitForFinished(100);
            child->out = readFile(child->outPath()).toUtf8();
        }
        return child;
    }

private slots:
    void killedProgramKeepsItsLog()
    {
        auto child = startChild();
        QVERIFY2(child->out.contains(UP_LINE), child->out.constData());
        // The periodic flush puts the lines on disk while the program runs;
        // then it gets no chance to write anything more.
        QTRY_VERIFY_WITH_TIMEOUT(child->logText().contains(QLatin1String(CHILD_INFO_LINE))
                                     && child->logText().contains(QStringLiteral("log error test.")),
                                 (AppCore::LOG_FLUSH_INTERVAL_S + 30) * 1000);
        child->sendSignal(SIGKILL);
        QVERIFY(child->process->waitForFinished(10000));
        QCOMPARE(child->process->exitStatus(), QProcess::CrashExit);

        const QString log = child->logText();
        QVERIFY2(log.contains(QStringLiteral("log info test.")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("log debug test.")));
        QVERIFY(log.contains(QStringLiteral("log error test.")));
        QVERIFY2(log.contains(QLatin1String(CHILD_INFO_LINE)), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("@shutdown()")));
    }

    void signalEndsTheProgramInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM");
        QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT");
        QTest::newRow("SIGHUP") << int(SIGHUP) << QStringLiteral("SIGHUP");
    }

    void signalEndsTheProgramInOrder()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, name);
        auto child = startChild();
        QVERIFY2(child->out.contains(UP_LINE), child->out.constData());
        child->sendSignal(signalNumber);
        QVERIFY(child->process->waitForFinished(20000));
        QCOMPARE(child->process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(child->process->exitCode(), 0);

        const QString log = child->logText();
        const int started = log.indexOf(QStringLiteral("log error test."));
        const int received = log.indexOf(QStringLiteral("@runApplication() %1 received, shutting down").arg(name));
        const int stopped = log.indexOf(QStringLiteral("@shutdown() servers stopped, closing the log"));
        QVERIFY2(started >= 0 && received > started && stopped > received, qPrintable(log));

        // The servers went down in order, then the logger (Qt debug lines).
        const QString errors = readFile(child->errPath());
        const int http = errors.indexOf(QStringLiteral("http Server stopped."));
        const int webSocket = errors.indexOf(QStringLiteral("websocket Server stopped"));
        const int logger = errors.indexOf(QStringLiteral("@AppCore::UnInitLogger() spdlog::shutdown()"));
        QVERIFY2(http >= 0 && webSocket > http && logger > webSocket, qPrintable(errors.right(2000)));
    }

    void manyClientsLoseAndDuplicateNothing()
    {
        auto child = startChild();
        QVERIFY2(child->out.contains(UP_LINE), child->out.constData());
        const quint16 port = child->http;

        // 32 clients write flows for a few seconds, one request per
        // connection, each remembering what was acknowledged.
        const int clients = 32;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        std::vector<std::future<QHash<QString, QString>>> writers; // name -> id
        for (int c = 0; c < clients; ++c) {
            writers.push_back(std::async(std::launch::async, [c, port, until] {
                QHash<QString, QString> acknowledged;
                for (int n = 0; std::chrono::steady_clock::now() < until; ++n) {
                    const QString name = QStringLiteral("load-%1-%2").arg(c).arg(n);
                    const QJsonObject reply = command(
                        port, "addFlow",
                        QJsonDocument(QJsonObject{{"name", name}, {"type", "collect"}}).toJson(QJsonDocument::Compact));
                    if (reply.value(QStringLiteral("code")).toInt() != 200)
                        break; // shows as a short count below
                    acknowledged.insert(name, reply.value(QStringLiteral("data")).toObject().value("id").toString());
                }
                return acknowledged;
            }));
        }
        QHash<QString, QString> written;
        int total = 0;
        for (auto& writer : writers) {
            const QHash<QString, QString> one = writer.get();
            total += one.size();
            for (auto it = one.constBegin(); it != one.constEnd(); ++it)
                written.insert(it.key(), it.value());
        }
        QVERIFY2(total >= clients, qPrintable(QString::number(total)));
        QCOMPARE(written.size(), total);

        const QJsonObject listReply = command(port, "flowList", R"({"flowType":"collect"})");
        const QJsonArray listed = listReply.value(QStringLiteral("data")).toArray();
        QVERIFY2(!listed.isEmpty(), QJsonDocument(listReply).toJson().left(2000).constData());
        QHash<QString, QString> stored;
        QSet<QString> ids;
        for (const QJsonValue& value : listed) {
            const QJsonObject flow = value.toObject();
            const QString name = flow.value(QStringLiteral("name")).toString();
            QVERIFY2(!stored.contains(name), qPrintable(QStringLiteral("stored twice: ") + name));
            stored.insert(name, flow.value(QStringLiteral("id")).toString());
            ids.insert(flow.value(QStringLiteral("id")).toString());
        }
        QCOMPARE(stored.size(), total);
        QCOMPARE(ids.size(), total);
        QCOMPARE(stored, written);

        child->sendSignal(SIGTERM);
        QVERIFY(child->process->waitForFinished(20000));
        QCOMPARE(child->process->exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        g_child = true;
        return TestSupport::runProgramAsChild(argv);
    }
    QCoreApplication app(argc, argv);
    TestLiveProgram test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_live_program.moc"
