#include "tst_flowmgmt_shell.h"
#include "WebSocketRoundTrip.h"

#include "bridge/BridgeOutsideChannel.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "bridge/WebSocketServer.h"
#include "model/FlowTypeConst.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowMgmt.h"

#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowService.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebSocket>

// The flow manager against a real database, the real main window, a real
// WebSocket channel with a client playing the extension, and stand-in
// executables for the browser, the process list and the desktop tools.
class TestFlowMgmt : public QObject
{
    Q_OBJECT

private:
    // Owns the per-test home folder, database and main window; setUp in init and tearDown in
    // cleanup bracket every test.
    ShellFixture fx;
    std::unique_ptr<TestSupport::StandInBin> bin;
    // The client playing the browser extension; null until a test connects it, which
    // disconnectExtension checks before closing.
    std::unique_ptr<QWebSocket> extension;
    // Every text frame the extension client got, in arrival order; cleared in init, so counts in
    // each test start from zero.
    QStringList received;
    QString records;
    // Chosen once in initTestCase and reused by every connectExtension call.
    quint16 port = 0;

    FlowMgmt* mgmt() { return theAppContext->flowMgmt; }

    void connectExtension()
    {
        extension.reset(new QWebSocket());
        // Connected before open() so a frame the server sends right after the handshake is not
        // missed.
        connect(extension.get(), &QWebSocket::textMessageReceived, this,
                [this](const QString& text) { received.append(text); });
        extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        QTRY_VERIFY(extension->state() == QAbstractSocket::ConnectedState);
        // A connected socket is not enough: the message processor must also count the client as
        // valid before a start command reaches it.
        QTRY_VERIFY(WebSocketMessageProcessor::getInstance()->existValidClient());
    }

    void disconnectExtension()
    {
        if (extension) {
            extension->close();
            extension.reset();
        }
        // Waits even when no client was opened, so a test never ends while the server still lists
        // a client from it.
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 0);
    }

    // The process list the browser check reads.
    // The process table the recording start reads: a fixture folder with
    // the QAX browser in it or not.
    void browserRunning(bool running)
    {
        // Builds a proc-like tree: one folder per pid with a comm file naming the process; folders
        // from earlier calls stay, so a later true adds the qaxbrowser entry beside init's.
        const QString proc = fx.home->path() + QStringLiteral("/proc");
        const QString process = proc + (running ? QStringLiteral("/4242") : QStringLiteral("/1"));
        QVERIFY(QDir().mkpath(process));
        QFile comm(process + QStringLiteral("/comm"));
        QVERIFY(comm.open(QIODevice::WriteOnly));
        // Ends with a newline as a real comm file does.
        comm.write(running ? "qaxbrowser\n" : "init\n");
        // Points the browser check at this folder; cleanup sets the system's PROC_DIR back.
        BrowserUtil::setProcessTable(proc);
    }

    // The addresses the stand-in browser was opened at (waits for `count`;
    // for none, until no stand-in browser started so far still runs).
    QStringList browserAddresses(int count)
    {
        QDir dir(records);
        QElapsedTimer timer;
        timer.start();
        while (dir.entryList({QStringLiteral("browser.*.args")}, QDir::Files).size() < count && timer.elapsed() < 20000)
            QTest::qWait(20);
        // For count 0 the first loop ends at once, and this one instead waits until nothing
        // started from the fixture's opt folder still runs, so a launch under way has written its
        // file before the list is read.
        while (count == 0 && TestSupport::runningFrom(fx.home->path() + QStringLiteral("/opt")) > 0
               && timer.elapsed() < 20000)
            QTest::qWait(20);
        QStringList urls;
        for (const QString& name : dir.entryList({QStringLiteral("browser.*.args")}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // Each argument is followed by a NUL, so args A and B give "A\0B\0", which splits into
            // A, B and an empty tail that is dropped; part 1, the second argument, is taken as the
            // address.
            QList<QByteArray> parts = file.readAll().split('\0');
            parts.removeLast();
            urls << (parts.size() > 1 ? QString::fromUtf8(parts.at(1)) : QString());
        }
        return urls;
    }

    // Closes the run dialog that the next exec() opens and reports it.
    void rejectNextModal(QString* className, QString* title)
    {
        // A zero timer runs this inside the event loop of the exec() the caller starts next; the
        // caller's strings outlive it because exec() blocks until the reject.
        QTimer::singleShot(0, this, [=] {
            // Keeps spinning events until the dialog is actually modal.
            QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
            QWidget* dialog = QApplication::activeModalWidget();
            *className = QString::fromLatin1(dialog->metaObject()->className());
            *title = dialog->windowTitle();
            // Queued so the reject happens after this lambda returns and exec() then returns to
            // the start call.
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
    }

private slots:
    void initTestCase()
    {
        BridgeOutsideChannel::install();
        // Asked for rather than fixed, so the server binds a port not already in use.
        port = TestSupport::freeTcpPort();
        WebSocketServer::getInstance()->startServer(port);
        QVERIFY(WebSocketServer::getInstance()->isListening());
        // A short outbox interval lets queued frames reach the client well within the QTRY
        // timeouts.
        WebSocketMessageProcessor::getInstance()->setOutboxIntervalMs(10);
    }

    // Stopped once, after the last test, matching the single start in initTestCase.
    void cleanupTestCase() { WebSocketServer::getInstance()->stopServer(); }

    // Each test stores its rows first, then starts the window (which loads
    // the tree from them).
    void init()
    {
        fx.setUp(false);
        bin.reset(new TestSupport::StandInBin());
        records = fx.home->path() + QStringLiteral("/records");
        QDir().mkpath(records);
        const QString browser = fx.home->path() + QStringLiteral("/opt/qaxbrowser");
        QDir().mkpath(QFileInfo(browser).absolutePath());
        QFile file(browser);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"%1/browser.$$.tmp\"\n"
                                  "mv \"%1/browser.$$.tmp\" \"%1/browser.$$.args\"\n")
                       .arg(records)
                       .toUtf8());
        file.close();
        // Owner execute bit so the launcher can run the script.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The only QAX install path the browser lookup is given is this script.
        BrowserUtil::setQaxInstallPaths({browser});
        QDir().mkpath(fx.home->path() + QStringLiteral("/empty"));
        // Search roots point at an empty folder, so the finder has nothing real to find there.
        ExecutableFinder::setSearchRoots({fx.home->path() + QStringLiteral("/empty/")});
        // Window tools that succeed while doing nothing.
        bin->add(QStringLiteral("xdotool"), QStringLiteral("exit 0"));
        bin->add(QStringLiteral("wmctrl"), QStringLiteral("exit 0"));
        // Each test starts with the browser not running; startRecord switches it per row.
        browserRunning(false);
        received.clear();
    }

    void cleanup()
    {
        // Disconnected first so the server has dropped the client before the fixture goes.
        disconnectExtension();
        // Gives queued socket and timer events a moment to run before the run state and database
        // are cleared.
        QTest::qWait(50);
        // Starts of this test count no more: the next test has a new database.
        FlowRunState::instance()->forgetAll();
        fx.tearDown();
        bin.reset();
        BrowserUtil::setProcessTable(QLatin1String(BrowserNames::PROC_DIR));
    }

    // ---- create / update / remove --------------------------------------------

    void createFlow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("err");

        // The name-taken text, shared by the taken-name rows.
        const QString taken = QStringLiteral("流程名称已存在，请尝试其他流程名称。");
        QTest::newRow("new name") << QStringLiteral("新流程") << QStringLiteral("S1") << true << QString();
        QTest::newRow("empty name") << QString() << QStringLiteral("S1") << false << QStringLiteral("请输入流程名称。");
        QTest::newRow("taken name") << QStringLiteral("已有") << QStringLiteral("S1") << false << taken;
        // Only an exact match is taken: ABC is stored yet abc passes, and the blank-padded copy of
        // a stored name passes too, so names are compared neither case-folded nor trimmed.
        QTest::newRow("other letter case") << QStringLiteral("abc") << QStringLiteral("S1") << true << QString();
        QTest::newRow("surrounding blanks") << QStringLiteral(" 已有 ") << QStringLiteral("S1") << true << QString();
        // An all-blank name is accepted, unlike an empty one.
        QTest::newRow("only blanks") << QStringLiteral("   ") << QStringLiteral("S1") << true << QString();
        QTest::newRow("no scene") << QStringLiteral("无场景") << QString() << false << QStringLiteral("请选择业务场景。");
        // A scene code with no stored row gives the same text as no scene at all.
        QTest::newRow("scene not stored") << QStringLiteral("无场景") << QStringLiteral("S404") << false
                                          << QStringLiteral("请选择业务场景。");
    }

    void createFlow()
    {
        QFETCH(QString, name);
        QFETCH(QString, scene);
        QFETCH(bool, ok);
        QFETCH(QString, err);
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("F0"), QStringLiteral("S1"), QStringLiteral("已有"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("F1"), QStringLiteral("S1"), QStringLiteral("ABC"), FlowTypeConst::COLLECT);
        // Started after the rows are stored, so the tree loads scene S1 with F0 and F1.
        fx.startWindow();

        dao::model::Flow flow;
        flow.code = QStringLiteral("NEW");
        flow.name = name;
        flow.scene_code = scene;
        flow.type = FlowTypeConst::ENTER;
        QString error;
        // Return value and error text are checked together; on refusal nothing reaches the table,
        // the tree or the tabs.
        QCOMPARE(mgmt()->createFlow(flow, error), ok);
        QCOMPARE(error, err);
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'NEW'")), ok ? 1 : 0);
        QCOMPARE(fx.entry(QStringLiteral("NEW")) != nullptr, ok);
        QCOMPARE(fx.flowRows(QStringLiteral("S1")).contains(QStringLiteral("NEW")), ok);
        // A created flow opens in a tab right away.
        QCOMPARE(fx.tabOpen(QStringLiteral("NEW")), ok);
        if (ok)
            QCOMPARE(fx.storedFlow(QStringLiteral("NEW")).name, name);
    }

    // A write the database refuses gives a text and leaves the tree alone.
    void createFlowFailedWrite()
    {
        fx.startWindow();
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        // The window was started before the scene row existed, so the scene is put into the tree
        // by hand.
        fx.window()->createScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        // Installs a trigger that refuses inserts into Flow; the name pattern refuse_<op>_<table>
        // is what removeSelectedFlow drops later.
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("Flow"));
        dao::model::Flow flow;
        flow.code = QStringLiteral("NEW");
        flow.name = QStringLiteral("新流程");
        flow.scene_code = QStringLiteral("S1");
        QString err;
        QVERIFY(!mgmt()->createFlow(flow, err));
        // The save-failed text, not a validation text, since name and scene both pass.
        QCOMPARE(err, QStringLiteral("保存失败"));
        QVERIFY(!fx.entry(QStringLiteral("NEW")));
        QVERIFY(fx.flowRows(QStringLiteral("S1")).isEmpty());
    }

    // Links of a new flow are written in list order.
    void createFlowWithSubFlows()
    {
        fx.startWindow();
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.window()->createScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        // C2 comes before C1 so the link order must follow the list, not the codes.
        QList<dao::model::Flow> subs{fx.addFlow(QStringLiteral("C2"), QStringLiteral("S1"), QStringLiteral("二"), FlowTypeConst::COLLECT),
                                     fx.addFlow(QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("一"), FlowTypeConst::COLLECT)};
        dao::model::Flow flow;
        flow.code = QStringLiteral("E");
        flow.name = QStringLiteral("录入");
        flow.scene_code = QStringLiteral("S1");
        flow.type = FlowTypeConst::ENTER;
        QString err;
        QVERIFY(mgmt()->createFlowWithSubFlows(flow, err, subs));
        // Each link is stored as code:index, the index being the position in the list.
        QCOMPARE(fx.links(QStringLiteral("E")), (QStringList{QStringLiteral("C2:0"), QStringLiteral("C1:1")}));

        // A refused flow links nothing.
        flow.code = QStringLiteral("E2");
        // E2 keeps E's name, so it is refused by the name check before any write.
        QVERIFY(!mgmt()->createFlowWithSubFlows(flow, err, subs));
        QVERIFY(fx.links(QStringLiteral("E2")).isEmpty());

        // The row and its links go in together: one refused link stores
        // nothing of the flow, and the tree has no entry for it.
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("EnterCollectFlow"), QStringLiteral("NEW.collect_flow_id = 'C1'"));
        // A fresh name so that only the link trigger can fail.
        flow.name = QStringLiteral("录入二");
        err.clear();
        QVERIFY(!mgmt()->createFlowWithSubFlows(flow, err, subs));
        QCOMPARE(err, QStringLiteral("保存失败"));
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'E2'")), 0);
        QVERIFY(fx.links(QStringLiteral("E2")).isEmpty());
        QVERIFY(!fx.entry(QStringLiteral("E2")));
        // Only E from the earlier success remains under the scene.
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), (QStringList{QStringLiteral("E")}));

        // A refused row stores no link either.
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("Flow"), QStringLiteral("NEW.code = 'E3'"));
        dao::model::Flow third = flow;
        third.code = QStringLiteral("E3");
        third.name = QStringLiteral("录入三");
        QList<dao::model::Flow> first{subs.first()};
        QVERIFY(!mgmt()->createFlowWithSubFlows(third, err, first));
        QCOMPARE(err, QStringLiteral("保存失败"));
        QVERIFY(fx.links(QStringLiteral("E3")).isEmpty());
        QVERIFY(!fx.entry(QStringLiteral("E3")));
    }

    void updateFlow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("failWrite");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("err");
        // The name check skips the flow being updated, so keeping its own name passes.
        QTest::newRow("own name kept") << QStringLiteral("甲") << false << true << QString();
        QTest::newRow("renamed") << QStringLiteral("丙") << false << true << QString();
        // B's name is taken for A.
        QTest::newRow("other flow's name") << QStringLiteral("乙") << false << false
                                           << QStringLiteral("流程名称已存在，请尝试其他流程名称。");
        QTest::newRow("empty name") << QString() << false << false << QStringLiteral("请输入流程名称。");
        QTest::newRow("write refused") << QStringLiteral("丙") << true << false << QStringLiteral("保存失败");
    }

    void updateFlow()
    {
        QFETCH(QString, name);
        QFETCH(bool, failWrite);
        QFETCH(bool, ok);
        QFETCH(QString, err);
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        dao::model::Flow flow = fx.addFlow(QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("甲"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("B"), QStringLiteral("S1"), QStringLiteral("乙"), FlowTypeConst::COLLECT);
        fx.startWindow();
        if (failWrite)
            fx.refuse(QStringLiteral("UPDATE"), QStringLiteral("Flow"));

        flow.name = name;
        // The type changes along with the name, showing the whole row is written or none of it.
        flow.type = FlowTypeConst::VERIFY;
        QString error;
        QCOMPARE(mgmt()->updateFlow(flow, error), ok);
        QCOMPARE(error, err);
        // On any refusal the stored name, type and tree text all stay at the old values.
        const QString expected = ok ? name : QStringLiteral("甲");
        QCOMPARE(fx.storedFlow(QStringLiteral("A")).name, expected);
        QCOMPARE(fx.storedFlow(QStringLiteral("A")).type, ok ? FlowTypeConst::VERIFY : FlowTypeConst::COLLECT);
        QCOMPARE(fx.entry(QStringLiteral("A"))->getText(), expected);
    }

    void removeSelectedFlow()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("甲"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("B"), QStringLiteral("S1"), QStringLiteral("乙"), FlowTypeConst::COLLECT);
        // A key step on A gives a FlowScript row that removal must leave in place.
        fx.addStep(QStringLiteral("A"), QStringLiteral("s1"), true);
        fx.startWindow();
        fx.window()->openFlow(QStringLiteral("A"));
        QVERIFY(fx.tabOpen(QStringLiteral("A")));

        // A refused delete keeps the row and the entry and says so.
        fx.refuse(QStringLiteral("DELETE"), QStringLiteral("Flow"), QStringLiteral("OLD.code = 'A'"));
        fx.select(QStringLiteral("A"));
        // Through the flow menu the failure comes back as a message box the answerer records.
        fx.menuAction(fx.window()->flowMenu(), QStringLiteral("刪除"));
        QVERIFY(fx.answerer->sawText(QStringLiteral("删除失败")));
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'A'")), 1);
        QVERIFY(fx.entry(QStringLiteral("A")));
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QVERIFY(fx.tabOpen(QStringLiteral("A")));

        // Without the refusal the row, the entry and the tab go; the steps stay.
        fx.answerer->requests.clear();
        // Drops the trigger refuse installed, by its refuse_<op>_<table> name.
        QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DROP TRIGGER \"refuse_DELETE_Flow\""));
        fx.select(QStringLiteral("A"));
        QVERIFY(mgmt()->removeSelectedFlow());
        // The direct call raises no box on this path.
        QVERIFY(fx.answerer->requests.isEmpty());
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'A'")), 0);
        QVERIFY(!fx.entry(QStringLiteral("A")));
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), QStringList{QStringLiteral("B")});
        // Removing a flow leaves its step rows behind.
        QCOMPARE(fx.count(QStringLiteral("FlowScript"), QStringLiteral("flow_code = 'A'")), 1);
        QVERIFY(fx.window()->contentTabs()->count() > 0);

        // A selection that is no flow changes nothing.
        fx.select(QStringLiteral("S1"));
        QVERIFY(!mgmt()->removeSelectedFlow());
        QVERIFY(!mgmt()->startSelectedFlow());
        QCOMPARE(fx.count(QStringLiteral("Flow")), 1);
    }

    // ---- starting runs --------------------------------------------------------

    void shouldPop_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("ownKey");
        QTest::addColumn<bool>("subKey");
        QTest::addColumn<bool>("pop");
        // A verify flow never pops, even with a key step.
        QTest::newRow("verify with key step") << FlowTypeConst::VERIFY << true << false << false;
        QTest::newRow("collect without key step") << FlowTypeConst::COLLECT << false << false << false;
        QTest::newRow("collect with key step") << FlowTypeConst::COLLECT << true << false << true;
        QTest::newRow("collectTodo with key step") << FlowTypeConst::COLLECT_TODO << true << false << true;
        // Enter and combine flows look into their linked sub-flows for key steps.
        QTest::newRow("enter, key step in sub-flow") << FlowTypeConst::ENTER << false << true << true;
        QTest::newRow("combine, key step in sub-flow") << FlowTypeConst::COMBINE << false << true << true;
        QTest::newRow("enter without key steps") << FlowTypeConst::ENTER << false << false << false;
    }

    void shouldPop()
    {
        fx.startWindow();
        QFETCH(QString, type);
        QFETCH(bool, ownKey);
        QFETCH(bool, subKey);
        QFETCH(bool, pop);
        // No scene is needed; only the flow rows, the link and the steps count.
        fx.addFlow(QStringLiteral("F"), QString(), QStringLiteral("流程"), type);
        fx.addFlow(QStringLiteral("SUB"), QString(), QStringLiteral("子"), FlowTypeConst::COLLECT);
        // F is linked to SUB whatever its type, so only the types that look at sub-flows can pop
        // on subKey.
        fx.link(QStringLiteral("F"), {QStringLiteral("SUB")});
        fx.addStep(QStringLiteral("F"), QStringLiteral("own"), ownKey);
        fx.addStep(QStringLiteral("SUB"), QStringLiteral("sub"), subKey);
        QCOMPARE(mgmt()->shouldPop(QStringLiteral("F")), pop);
    }

    // A flow that needs no dialog starts at once: result 1 and the start
    // command on the channel.
    void startAtOnce_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("cmd");
        QTest::newRow("verify with key step") << FlowTypeConst::VERIFY << QStringLiteral("startVerifyFlow");
        QTest::newRow("collect without key step") << FlowTypeConst::COLLECT << QStringLiteral("startCollectFlow");
    }

    void startAtOnce()
    {
        fx.startWindow();
        QFETCH(QString, type);
        QFETCH(QString, cmd);
        connectExtension();
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), QString(), QStringLiteral("流程"), type);
        // Verify gets a key step to show that even then no dialog opens.
        if (type == FlowTypeConst::VERIFY)
            fx.addStep(QStringLiteral("F"), QStringLiteral("k"), true);
        // 1 means started without a dialog.
        QCOMPARE(mgmt()->startFlowView(flow), 1);
        QTRY_COMPARE(received.size(), 1);
        // Each frame is a JSON object with cmd and a data object carrying flowId.
        const QJsonObject frame = QJsonDocument::fromJson(received.first().toUtf8()).object();
        QCOMPARE(frame.value(QStringLiteral("cmd")).toString(), cmd);
        QCOMPARE(frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("flowId")).toString(),
                 QStringLiteral("F"));
    }

    // A start counts from the moment its command goes out: a second start
    // from the tree before the extension reports the first run is refused
    // with the box and sends nothing, as is one while the reported run goes
    // on; once that run has stopped the flow starts again.
    void secondStartBeforeReportRefused()
    {
        fx.startWindow();
        connectExtension();
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), QString(), QStringLiteral("流程"), FlowTypeConst::COLLECT);
        QCOMPARE(mgmt()->startFlowView(flow), 1);
        QTRY_COMPARE(received.size(), 1);

        // Refused at once, from the start sent above rather than from any report, with the running
        // box.
        QCOMPARE(mgmt()->startFlowView(flow), 0);
        QVERIFY(fx.answerer->sawText(FlowMgmt::RUNNING_TEXT));
        QCOMPARE(fx.answerer->requests.last().title, FlowMgmt::RUNNING_TITLE);
        // A round trip on the socket proves no second frame was merely late.
        QVERIFY(TestSupport::roundTrip(*extension));
        QCOMPARE(received.size(), 1);

        QJsonObject body{{QStringLiteral("flowId"), QStringLiteral("F")}};
        // Adding a run instance stands for the extension reporting the run; while it goes on,
        // another start is refused with a second box.
        QString runId = FlowInstService().add(body).code;
        QCOMPARE(mgmt()->startFlowView(flow), 0);
        QCOMPARE(fx.answerer->requests.size(), 2);
        // Stopping that run frees the flow.
        FlowInstService().stop(runId);

        QCOMPARE(mgmt()->startFlowView(flow), 1);
        QTRY_COMPARE(received.size(), 2);
        // The restart raises no further box.
        QCOMPARE(fx.answerer->requests.size(), 2);
    }

    // A flow with key steps opens the run dialog of its type; cancelling it
    // returns 0 and starts nothing.
    void startThroughDialog_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("dialogClass");
        QTest::addColumn<QString>("title");
        QTest::newRow("collect") << FlowTypeConst::COLLECT << false << true << QStringLiteral("StartCollectFlowForm")
                                 << QStringLiteral("直接运行");
        QTest::newRow("collectTodo") << FlowTypeConst::COLLECT_TODO << false << true
                                     << QStringLiteral("StartCollectFlowForm") << QStringLiteral("直接运行");
        QTest::newRow("enter") << FlowTypeConst::ENTER << false << true << QStringLiteral("StartFlowForm")
                               << QStringLiteral("直接运行");
        // The upload start shows the dialog titled for uploads even without a key step.
        QTest::newRow("upload without key step") << FlowTypeConst::COLLECT << true << false
                                                 << QStringLiteral("StartFlowForm") << QStringLiteral("上传文件");
    }

    void startThroughDialog()
    {
        fx.startWindow();
        QFETCH(QString, type);
        QFETCH(bool, upload);
        QFETCH(bool, key);
        QFETCH(QString, dialogClass);
        QFETCH(QString, title);
        connectExtension();
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), QString(), QStringLiteral("流程"), type);
        fx.addStep(QStringLiteral("F"), QStringLiteral("k"), key);
        QString shownClass;
        QString shownTitle;
        // Armed before the start call, whose exec() then runs the queued reject.
        rejectNextModal(&shownClass, &shownTitle);
        const int result = upload ? mgmt()->startFlowViewByUploadFile(flow) : mgmt()->startFlowView(flow);
        // Cancelled dialogs give 0.
        QCOMPARE(result, 0);
        QCOMPARE(shownClass, dialogClass);
        QCOMPARE(shownTitle, title);
        // The round trip shows no start frame was on its way.
        QVERIFY(TestSupport::roundTrip(*extension));
        QVERIFY(received.isEmpty());
    }

    // ---- recording --------------------------------------------------------------

    void startRecord_data()
    {
        QTest::addColumn<bool>("browserUp");
        QTest::addColumn<bool>("extensionUp");
        QTest::addColumn<bool>("records");
        QTest::newRow("no browser, no extension yet") << false << false << true;
        QTest::newRow("no browser, extension connected") << false << true << true;
        QTest::newRow("browser and extension") << true << true << true;
        // The only refused case: a running browser with no extension gets the warning, and nothing
        // is launched or queued.
        QTest::newRow("browser without extension") << true << false << false;
    }

    void startRecord()
    {
        fx.startWindow();
        QFETCH(bool, browserUp);
        QFETCH(bool, extensionUp);
        QFETCH(bool, records);
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F1"), QString(), QStringLiteral("流程"), FlowTypeConst::COLLECT);
        flow.system_url = QStringLiteral("https://biz.example/login");
        // The stored system address is what the browser must be opened at.
        QVERIFY(SQLiteHelper::update(flow));
        browserRunning(browserUp);
        if (extensionUp)
            connectExtension();

        mgmt()->startRecord(QStringLiteral("F1"));

        const QString expected = QStringLiteral(R"({"cmd":"startRevision","data":{"flowId":"F1"}})");
        const QString warning = QStringLiteral("浏览器插件未安装，请关闭浏览器后重试");
        // The warning is shown exactly when recording is refused.
        QCOMPARE(fx.answerer->sawText(warning), !records);
        if (!records) {
            QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("警告"));
            QVERIFY(browserAddresses(0).isEmpty());
            QVERIFY(WebSocketMessageProcessor::getInstance()->getUnsentMessages().isEmpty());
            return;
        }
        QCOMPARE(browserAddresses(1), QStringList{QStringLiteral("https://biz.example/login")});
        if (!extensionUp) {
            // Kept until the extension connects, then delivered.
            QCOMPARE(WebSocketMessageProcessor::getInstance()->getUnsentMessages(), QList<QString>{expected});
            connectExtension();
        }
        // The start-revision frame arrives, directly or after being held for a late connect.
        QTRY_COMPARE(received, QStringList{expected});
    }

    // "保存并录制" of the flow dialog stores the flow and records it.
    void recordFromFlowDialog()
    {
        fx.startWindow();
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        connectExtension();
        // The create dialog held by the app context, reused here in create mode.
        FlowCreateDialog* dialog = theAppContext->flowCreateDialog;
        dialog->showCreate();
        ShellFixture::type(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditName")), QStringLiteral("录制流程"));
        ShellFixture::type(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditSystemUrl")),
                         QStringLiteral("https://biz.example/"));
        // The record button stores the flow, hides the dialog and starts recording in one click.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonRecord")), Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        dao::model::Flow stored;
        // The code is assigned on save, so the flow is looked up by its name.
        QVERIFY(FlowService().findByName(stored, QStringLiteral("录制流程")));
        QCOMPARE(browserAddresses(1), QStringList{QStringLiteral("https://biz.example/")});
        QTRY_COMPARE(received, QStringList{FlowMgmt::startRevisionMessage(stored.code)});
        // The helper's message is exactly this JSON text, with the stored code as flowId.
        QCOMPARE(received.first(), QStringLiteral(R"({"cmd":"startRevision","data":{"flowId":"%1"}})").arg(stored.code));
    }
};

// Builds the QApplication the widgets need and runs every private slot in order.
QTEST_MAIN(TestFlowMgmt)
#include "tst_flowmgmt.moc"
