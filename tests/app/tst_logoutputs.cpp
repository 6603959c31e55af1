// The whole program with a standard output that does not take its log: a
// pipe whose reader went away (a launcher or log collector that ended), and
// a pipe nobody reads. Either way the program goes on: the to-do list with
// many rows opens, the command port answers, and it ends normally, with its
// log file complete.
//
// The child says nothing on its standard output (that is what is being
// taken away): it tells the test through files in its HOME. It waits for
// "go" before opening the to-do list, so that the test has set up the
// output's state by then.

#include "ProgramChild.h"
#include "TestSupport.h"
#include "../bridge/tst_httpserver_client.h"

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "model/Project.h"
#include "model/orm/Orm.h"
#include "ui/shell/BotWindow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <spdlog/spdlog.h>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool g_child = false;
const int TODO_ROWS = 2000; // their log lines are far more than a pipe holds
const char* const UP_FILE = "/up";
const char* const GO_FILE = "/go";
const char* const OPENED_FILE = "/opened";
const char* const BOX_FILE = "/box";

void touch(const QString& path, const QByteArray& text = {})
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(text);
}

// In the child: answers boxes; once the main window is up and the test said
// "go", stores the to-do rows, opens "待办工作" and says "opened".
void childWatcher()
{
    if (!g_child)
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        const QString home = QDir::homePath();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            touch(home + QLatin1String(BOX_FILE), box->text().toUtf8() + '\n');
            box->done(QMessageBox::Ok);
            return;
        }
        if (!theAppContext || !theAppContext->botWindow || !theAppContext->botWindow->isVisible())
            return;
        if (!QFile::exists(home + QLatin1String(UP_FILE)))
            touch(home + QLatin1String(UP_FILE));
        if (!QFile::exists(home + QLatin1String(GO_FILE)))
            return;
        timer->stop();
        {
            orm::Transaction tx;
            for (int i = 0; i < TODO_ROWS; ++i) {
                Project project;
                project.code = QStringLiteral("task-%1").arg(i, 5, 10, QLatin1Char('0'));
                project.name = QStringLiteral("工作项%1").arg(i);
                project.flow_name = QStringLiteral("采集流程");
                project.type = QStringLiteral("todo");
                orm::ignore(orm::insert(project), "test rows");
            }
            orm::ignore(tx.commit(), "test rows");
        }
        QTreeWidget* tree = theAppContext->botWindow->navigationTree();
        const QList<QTreeWidgetItem*> todo =
            tree->findItems(QStringLiteral("待办工作"), Qt::MatchExactly | Qt::MatchRecursive);
        if (todo.size() == 1)
            emit tree->itemDoubleClicked(todo.first(), 0);
        spdlog::info("log-outputs child: to-do list opened");
        touch(home + QLatin1String(OPENED_FILE));
    });
    timer->start(20);
}
Q_COREAPP_STARTUP_FUNCTION(childWatcher)

QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QJsonObject command(quint16 port, const QByteArray& type, const QByteArray& body)
{
    const TestClient::Exchange exchange = TestClient::exchange(port, {TestClient::post(port, type, body)}, 0, 30000);
    const int split = exchange.reply.indexOf("\r\n\r\n");
    return split < 0 ? QJsonObject() : QJsonDocument::fromJson(exchange.reply.mid(split + 4)).object();
}
}

class TestLogOutputs : public QObject
{
    Q_OBJECT

private slots:
    void programGoesOnWhateverItsStdoutDoes_data();
    void programGoesOnWhateverItsStdoutDoes();
    void commandsAnsweredWithBothOutputsOnOnePipeNobodyReads();
};

void TestLogOutputs::programGoesOnWhateverItsStdoutDoes_data()
{
    QTest::addColumn<bool>("readerGone");
    QTest::newRow("reader went away") << true;
    QTest::newRow("nobody reads") << false;
}

void TestLogOutputs::programGoesOnWhateverItsStdoutDoes()
{
    QFETCH(bool, readerGone);
    TestSupport::TempHome home;
    // The child's standard output: a FIFO, whose reader end this test holds
    // open without reading, or closes.
    const QString fifo = home.path() + QStringLiteral("/stdout.fifo");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);

    const quint16 http = TestSupport::freeTcpPort();
    QProcess child;
    child.setProcessEnvironment(TestSupport::childEnvironment(home));
    child.setStandardOutputFile(fifo);
    child.setStandardErrorFile(home.path() + QStringLiteral("/child.err"));
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(http), QString::number(TestSupport::freeTcpPort()),
                 QString::number(TestSupport::freeUdpPort())});
    QVERIFY(child.waitForStarted(30000));
    auto killChild = qScopeGuard([&child, &reader] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
        if (reader >= 0)
            ::close(reader);
    });
    if (readerGone) {
        ::close(reader);
        reader = -1;
    }
    touch(home.path() + QLatin1String(GO_FILE));

    // The to-do list with its rows opened, its lines logged.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + QLatin1String(OPENED_FILE))
                                 || child.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(child.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended: status %1, code %2")
                            .arg(int(child.exitStatus()))
                            .arg(child.exitCode())));
    QVERIFY2(QFile::exists(home.path() + QLatin1String(OPENED_FILE)),
             qPrintable(readFile(home.path() + QStringLiteral("/child.err")).right(2000)));

    // The command port answers.
    const QJsonObject reply = command(http, "flowList", R"({"flowType":"collect"})");
    QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 200);

    // And it ends normally, not held by the output.
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(readFile(home.path() + QLatin1String(BOX_FILE)).isEmpty(),
             qPrintable(readFile(home.path() + QLatin1String(BOX_FILE))));

    // The log file has it all, up to the shutdown.
    const QString log =
        readFile(AppCore::logFilePath(home.path() + QLatin1String(AppPaths::LOG_DIR), QDate::currentDate()));
    QVERIFY(log.contains(QStringLiteral("待办任务 填充数据 row:%1 ").arg(TODO_ROWS - 1)));
    QVERIFY(log.contains(QStringLiteral("log-outputs child: to-do list opened")));
    QVERIFY2(log.contains(QStringLiteral("@shutdown() servers stopped, closing the log")), qPrintable(log.right(2000)));
}

// Qt's own lines (several per command) share the pipe with the log, as with
// `velmora 2>&1 | collector` whose collector stopped reading: the command
// port answers far more commands than the pipe holds lines of, and a
// termination signal still ends the program normally.
void TestLogOutputs::commandsAnsweredWithBothOutputsOnOnePipeNobodyReads()
{
    TestSupport::TempHome home;
    const QString fifo = home.path() + QStringLiteral("/outputs.fifo");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    int reader = ::open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);

    const quint16 http = TestSupport::freeTcpPort();
    QProcess child;
    child.setProcessEnvironment(TestSupport::childEnvironment(home));
    child.setProcessChannelMode(QProcess::MergedChannels); // the standard error onto the standard output
    child.setStandardOutputFile(fifo);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::number(http), QString::number(TestSupport::freeTcpPort()),
                 QString::number(TestSupport::freeUdpPort())});
    QVERIFY(child.waitForStarted(30000));
    auto killChild = qScopeGuard([&child, &reader] {
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(10000);
        }
        if (reader >= 0)
            ::close(reader);
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.path() + QLatin1String(UP_FILE))
                                 || child.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(child.state() == QProcess::Running, "the program ended at start-up");

    // Each command is answered, although nobody reads what the program writes.
    const int commands = 1000;
    for (int i = 0; i < commands; ++i) {
        const QJsonObject reply = command(http, "flowList", R"({"flowType":"collect"})");
        QVERIFY2(reply.value(QStringLiteral("code")).toInt() == 200,
                 qPrintable(QStringLiteral("command %1 of %2 not answered").arg(i + 1).arg(commands)));
    }

    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY2(child.waitForFinished(60000), "the termination signal did not end the program");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY2(readFile(home.path() + QLatin1String(BOX_FILE)).isEmpty(),
             qPrintable(readFile(home.path() + QLatin1String(BOX_FILE))));

    // Both outputs did reach the pipe, until it was full: the log's lines
    // and Qt's.
    QByteArray held;
    char chunk[4096];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;)
        held.append(chunk, int(n));
    QVERIFY2(held.contains("log info test."), held.left(2000).constData());
    QVERIFY2(held.contains("########requestString:"), held.left(2000).constData());

    // The log file has it all, up to the shutdown.
    const QString log =
        readFile(AppCore::logFilePath(home.path() + QLatin1String(AppPaths::LOG_DIR), QDate::currentDate()));
    QVERIFY(log.contains(QStringLiteral("@runApplication() SIGTERM received, shutting down")));
    QVERIFY2(log.contains(QStringLiteral("@shutdown() servers stopped, closing the log")), qPrintable(log.right(2000)));
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--child") == 0) {
        g_child = true;
        return TestSupport::runProgramAsChild(argv);
    }
    QCoreApplication app(argc, argv);
    TestLogOutputs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logoutputs.moc"
