/*
 * Drives the program's start-up path against a temporary home folder and checks what it leaves
 * behind: the monthly log file, the choice of assistant server, the boxes and order of steps when
 * a port is taken, the main window's contents, and the close button's exit code. Test slots run in
 * their declared order and share global state: the server candidate list, `theAppContext` and the
 * HTTP server singleton. The last slot relies on a context left behind by an earlier one. Ports
 * are blocked with local listeners, and message boxes are answered by
 * `TestSupport::MessageAnswerer`, so no slot waits on a person or on the network.
 */
#include "TestSupport.h"

#include "app/AppContext.h"
#include "app/AppCore.h"
#include "app/Startup.h"
#include "bridge/HttpServer.h"
#include "bridge/WebSocketServer.h"
#include "model/Flow.h"
#include "model/Project.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "model/SystemConfig.h"
#include "service/SystemConfigService.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/BotWindowTitleWidget.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <httplib.h>
#include <spdlog/spdlog.h>

#include <thread>

namespace
{
// Reads a file as UTF-8 lines with blank lines dropped. A file that cannot be opened yields an
// empty list, so the assertions that follow fail on content instead of aborting here.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logFileIsNamedByMonthAndEmptiedAtEachStart();
    void serverSelectionTakesFirstHealthyCandidate();
    void httpPortTakenEndsStartupWithBox();
    void startupRunsStepsInOrder();
    void closeButtonEndsEventLoopWithZero();
};

// Runs once before every slot. An empty candidate list leaves `requestServerSelect` nothing to
// contact during start-up.
void StartupTest::initTestCase()
{
    // No start-up in these tests may wait on the network.
    TaskAgentDialog::setServerCandidates({});
}

void StartupTest::logFileIsNamedByMonthAndEmptiedAtEachStart()
{
    TestSupport::TempHome home;
    const QString logDir = home.path() + QStringLiteral("/deep/missing/logs");
    const QString olderMonth = logDir + QStringLiteral("/file-velmora-200001.log");

    // The folder and its parents do not exist yet. The assertions below show that `InitLogger`
    // creates them and keeps group and others from reading the folder.
    AppCore::GetInstance()->InitLogger(logDir);
    spdlog::info("first run marker");
    AppCore::GetInstance()->UnInitLogger();

    // An older month's file is written before the second start. The last assertion shows that a
    // start empties only the current month's file.
    QFile older(olderMonth);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("kept\n");
    older.close();

    const QString expected = logDir + QStringLiteral("/file-velmora-")
                             + QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QStringLiteral(".log");
    QVERIFY(QFile::exists(expected));
    QVERIFY(readLines(expected).join('\n').contains(QStringLiteral("first run marker")));
    QCOMPARE(QFile(logDir).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // The second start must empty the file again, so the first run's marker has to vanish. The
    // debug line must still appear, which also shows that debug level is logged.
    AppCore::GetInstance()->InitLogger(logDir);
    spdlog::debug("second run debug line");
    AppCore::GetInstance()->UnInitLogger();

    const QStringList lines = readLines(expected);
    QVERIFY(lines.size() >= 4);
    // The format is a time with a zone offset, the logger name `zuv`, a one-letter level between
    // dashes, then the thread id. Each start begins with three fixed lines, one each at info,
    // debug and error level.
    const QRegularExpression pattern(
        QStringLiteral(R"(^\[\d\d:\d\d:\d\d [+-]\d\d:\d\d\] \[zuv\] \[---([A-Z])---\] \[thread \d+\] (.*)$)"));
    const QStringList expectedStart = {QStringLiteral("I log info test."), QStringLiteral("D log debug test."),
                                       QStringLiteral("E log error test.")};
    for (int i = 0; i < expectedStart.size(); ++i) {
        const auto match = pattern.match(lines[i]);
        QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
        QCOMPARE(match.captured(1) + QLatin1Char(' ') + match.captured(2), expectedStart[i]);
    }
    const QString all = lines.join('\n');
    QVERIFY(!all.contains(QStringLiteral("first run marker")));
    QVERIFY(all.contains(QStringLiteral("second run debug line")));
    QVERIFY(!all.contains(QStringLiteral("AppCore::InitLogger()")));
    QCOMPARE(readLines(olderMonth), QStringList{QStringLiteral("kept")});
}

void StartupTest::serverSelectionTakesFirstHealthyCandidate()
{
    httplib::Server server;
    // The path is copied as written. A candidate counts as healthy when this path answers.
    server.Get("/ai/healthCkeck", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    // Binds first, so the port is known before serving starts on its own thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });

    // The dead candidate comes first, so picking `live` shows that a failed candidate is skipped
    // rather than ending the search.
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::freeTcpPort());
    const QString live = QStringLiteral("http://127.0.0.1:%1").arg(port);
    TaskAgentDialog::setServerCandidates({dead, live});
    QVERIFY(TaskAgentDialog::requestServerSelect());
    QCOMPARE(TaskAgentDialog::serverBaseUrl(), live);

    TaskAgentDialog::setServerCandidates({dead});
    QVERIFY(!TaskAgentDialog::requestServerSelect());

    // The server is stopped and the thread joined before `server` leaves scope. The candidate list
    // is then emptied so later slots cannot reach the network.
    server.stop();
    serving.join();
    TaskAgentDialog::setServerCandidates({});
}

void StartupTest::httpPortTakenEndsStartupWithBox()
{
    TestSupport::TempHome home;
    TestSupport::MessageAnswerer answers;
    QTcpServer blocker;
    // Port 0 lets the system choose a free port. `blocker` then holds it, so the HTTP start must
    // fail on it.
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));

    StartupOptions options;
    options.httpPort = blocker.serverPort();
    options.webSocketPort = TestSupport::freeTcpPort();
    options.udpPort = TestSupport::freeUdpPort();
    // A failed HTTP start ends the start-up with exactly one error box, and no context is built.
    QVERIFY(!load(options));
    QCOMPARE(answers.requests.size(), 1);
    QCOMPARE(answers.requests[0].title, QStringLiteral("错误"));
    QCOMPARE(answers.requests[0].text, QStringLiteral("http服务启动失败"));
    QVERIFY(theAppContext == nullptr);
    // The database and the log exist by then.
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/.orvin/orvin-velmora/logs")).isDir());
    // The log and data folders are already made before the HTTP step fails.
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/.orvin/orvin-velmora/data")).isDir());
    shutdown();
}

void StartupTest::startupRunsStepsInOrder()
{
    TestSupport::TempHome home;
    TestSupport::MessageAnswerer answers;
    // Only the WebSocket port is blocked. Its failure must show a box, and start-up must still
    // finish.
    QTcpServer webSocketBlocker;
    QVERIFY(webSocketBlocker.listen(QHostAddress::LocalHost, 0));

    // A scene with one flow, stored before the program starts.
    SQLiteHelper::init();
    Scene scene;
    scene.code = QStringLiteral("scene-1");
    scene.name = QStringLiteral("户籍业务");
    QVERIFY(SQLiteHelper::add(scene));
    dao::model::Flow flow;
    flow.code = QStringLiteral("flow-1");
    flow.name = QStringLiteral("采集人口信息");
    flow.scene_code = scene.code;
    QVERIFY(SQLiteHelper::add(flow));
    Project task;
    task.code = QStringLiteral("task-1");
    task.name = QStringLiteral("张三");
    task.type = QStringLiteral("todo");
    QVERIFY(SQLiteHelper::add(task));

    StartupOptions options;
    options.httpPort = TestSupport::freeTcpPort();
    options.webSocketPort = webSocketBlocker.serverPort();
    options.udpPort = TestSupport::freeUdpPort();

    QStringList lines;
    bool started = false;
    {
        // The capture ends with its scope, so `lines` holds only what `load` printed.
        TestSupport::DebugCapture capture;
        started = load(options);
        lines = capture.lines();
    }
    auto indexOfLineStartingWith = [&lines](const QString& prefix) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return i;
        return -1;
    };

    QVERIFY(started);
    const int db = indexOfLineStartingWith(QStringLiteral("@AppCore::InitDb()"));
    const int http = indexOfLineStartingWith(QStringLiteral("Http Server started on port"));
    const int ws = indexOfLineStartingWith(QStringLiteral("websocket Server could not start!"));
    const int udp = indexOfLineStartingWith(QStringLiteral("udp Server started on port"));
    // The required order is database, HTTP, the WebSocket failure, then UDP, each found by the
    // first line with that prefix.
    QVERIFY2(db >= 0 && http > db && ws > http && udp > ws, qPrintable(lines.join(" | ")));

    // A taken WebSocket port shows its box and start-up goes on.
    QVERIFY(answers.sawText(QStringLiteral("websocket启动失败")));
    QVERIFY(theAppContext != nullptr);
    QVERIFY(theAppContext->botWindow->isVisible());
    QCOMPARE(theAppContext->botWindow->windowTitle(), QStringLiteral("MainWindow"));
    QVERIFY(HttpServer::getInstance()->isListening());

    // The database file, the user id setting and the navigation tree.
    QVERIFY(QFile::exists(home.path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db")));
    QString userId;
    QVERIFY(SystemConfigService().get(SystemConfig::KEY_USER_ID, userId));
    // The generated user id is stored with a length of 32 characters.
    QCOMPARE(userId.size(), 32);
    const QList<QTreeWidgetItem*> sceneItems =
        theAppContext->botWindow->navigationTree()->findItems(QStringLiteral("户籍业务"),
                                                              Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(sceneItems.size(), 1);
    QCOMPARE(sceneItems[0]->childCount(), 1);
    QCOMPARE(sceneItems[0]->child(0)->text(0), QStringLiteral("采集人口信息"));
    // The to-do page, built with the main window, has read the open task.
    QCOMPARE(theAppContext->botWindow->navigationTree()
                 ->findItems(QStringLiteral("待办工作"), Qt::MatchExactly | Qt::MatchRecursive)
                 .size(),
             1);
    const QTableWidget* todoTable = nullptr;
    for (BotResourceItem* item : theAppContext->botWindow->resourceItems())
        if (item->getType() == BotResourceItem::TYPE_TASK_TODO)
            todoTable = item->getTabWidget()->findChild<QTableWidget*>(QStringLiteral("tableWidget_wait"));
    QVERIFY(todoTable);
    QCOMPARE(todoTable->rowCount(), 1);
    shutdown();
    // `shutdown` stops the HTTP server, which frees its port.
    QVERIFY(!HttpServer::getInstance()->isListening());
}

void StartupTest::closeButtonEndsEventLoopWithZero()
{
    // Nothing here builds a context, so this slot needs one still set from an earlier slot.
    QVERIFY(theAppContext != nullptr);
    // The click is queued until `exec` below has started the loop. The 5000 ms timer ends a loop
    // the click did not end with 99, so a failure shows up as a wrong exit code instead of a hang.
    QTimer::singleShot(0, [] { theAppContext->botWindow->titleWidget()->pushButtonClose->click(); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
