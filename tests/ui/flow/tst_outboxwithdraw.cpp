// Starts that wait for the extension: with no extension connected, a start
// waits in the WebSocket outbox; a stop or a delete of its flow takes it out
// again, so that an extension connecting later never runs what the user
// called off, while every other start still reaches it in order. And a
// combined flow with no member left refuses every start, saying why. The real
// main window, tabs and run dialog play the user, the real command port and
// WebSocket server the program's side, on a real SQLite file in a temporary
// HOME.

#include "tst_flowdetail_window.h"

#include "bridge/HttpCommandNames.h"
#include "model/FlowParamMapping.h"
#include "service/FlowInstService.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/FlowMgmt.h"

#include <QPointer>
#include <QPushButton>

using namespace FlowWindow;

class TestOutboxWithdraw : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;
    quint16 wsPort = 0;

    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

    // The tree's "运行" on the flow.
    void runFromTree(const QString& id)
    {
        select(id);
        trigger(window()->flowMenu(), QStringLiteral("运行"));
    }

    // The extension's "deleteFlow", answered as done.
    void deleteByExtension(const QString& id)
    {
        QCOMPARE(fx.post(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), id}}).value(QStringLiteral("code")).toInt(),
                 200);
    }

    // The browser has no extension yet: nothing is connected to the channel.
    void dropExtension()
    {
        fx.extension->close();
        QTRY_COMPARE(WebSocketServer::getInstance()->getClients().size(), 0);
    }

    // A browser with the extension starts and connects, as the extension's
    // own page does (its origin is the extension's).
    void connectExtension()
    {
        fx.extension.reset(new QWebSocket(QStringLiteral("chrome-extension://velmoraextensionid")));
        QObject::connect(fx.extension.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) { fx.received.append(text); });
        fx.extension->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(wsPort)));
        QTRY_VERIFY(fx.extension->state() == QAbstractSocket::ConnectedState);
    }

    // The flow a start command starts, as the extension reads it.
    static QString startedFlow(const QJsonObject& start)
    {
        const QJsonObject data = start.value(QStringLiteral("data")).toObject();
        return data.contains(QStringLiteral("enterFlowId")) ? data.value(QStringLiteral("enterFlowId")).toString()
                                                            : data.value(QStringLiteral("flowId")).toString();
    }

    static QStringList waitingStarts()
    {
        QStringList flows;
        for (const QString& message : WebSocketMessageProcessor::getInstance()->getUnsentMessages())
            flows << startedFlow(FlowUiFixture::parse(message));
        return flows;
    }

    // The run mappings stored (-1: the table could not be read).
    static int storedMappings()
    {
        QList<FlowParamMapping> rows;
        return orm::fetchAll(rows) ? rows.size() : -1;
    }

private slots:
    void initTestCase()
    {
        fx.startChannels();
        wsPort = WebSocketServer::getInstance()->port();
    }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }

    void cleanup()
    {
        FlowWindow::closeWindows();
        // The next test finds the extension connected, as the fixture left it.
        if (fx.extension->state() != QAbstractSocket::ConnectedState)
            connectExtension();
        fx.tearDown();
    }

    // The start of B waits before the called-off flow's, that of C after
    // it. Whether the flow is stopped from its tab or deleted in one of the
    // three ways, its start leaves the outbox, the flow rests, and the
    // extension connecting later gets B's start and C's, in that order, and
    // nothing else. For the combined flow K it is the start of its first
    // member A that waits.
    void calledOffStartNeverReachesTheExtension_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("how");
        QTest::newRow("E: 停止运行 on its tab") << QStringLiteral("E") << QStringLiteral("stop");
        QTest::newRow("E: the tree's 刪除") << QStringLiteral("E") << QStringLiteral("tree");
        QTest::newRow("E: its scene's 刪除场景") << QStringLiteral("E") << QStringLiteral("scene");
        QTest::newRow("E: the extension's deleteFlow") << QStringLiteral("E") << QStringLiteral("extension");
        QTest::newRow("K: 停止运行 on the combined tab") << QStringLiteral("K") << QStringLiteral("stop");
        QTest::newRow("K: the tree's 刪除") << QStringLiteral("K") << QStringLiteral("tree");
    }

    void calledOffStartNeverReachesTheExtension()
    {
        QFETCH(QString, flow);
        QFETCH(QString, how);
        addScene(QStringLiteral("S"));
        addScene(QStringLiteral("T"));
        addSceneFlow(QStringLiteral("E"), QStringLiteral("S"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("A"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("B"), QStringLiteral("T"), FlowTypeConst::COLLECT);
        addSceneFlow(QStringLiteral("C"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("K"), QStringLiteral("T"), FlowTypeConst::COMBINE);
        fx.link(QStringLiteral("K"), {QStringLiteral("A")});
        dropExtension();
        startWindow();

        runFromTree(QStringLiteral("B"));
        window()->openFlow(flow);
        QPointer<QWidget> page = window()->findResourceItem(flow)->getTabWidget();
        QVERIFY(page);
        QPushButton* run = button(page, flow == QLatin1String("K") ? "pushButton_running" : "pushButton_run");
        const QString restText = run->text();
        if (flow == QLatin1String("K"))
            runFromTree(QStringLiteral("K"));
        else
            QTest::mouseClick(run, Qt::LeftButton);
        QTRY_COMPARE(run->text(), FlowDetailForm::STOP_TEXT);
        runFromTree(QStringLiteral("C"));
        const QString waiting = flow == QLatin1String("K") ? QStringLiteral("A") : flow;
        QCOMPARE(waitingStarts(), (QStringList{"B", waiting, "C"}));

        if (how == QLatin1String("stop")) {
            QTest::mouseClick(run, Qt::LeftButton);
            QCOMPARE(run->text(), restText);
        } else if (how == QLatin1String("tree")) {
            select(flow);
            trigger(window()->flowMenu(), QStringLiteral("刪除"));
        } else if (how == QLatin1String("scene")) {
            deleteSceneFromTree(fx, QStringLiteral("S"));
        } else {
            deleteByExtension(flow);
        }
        if (how != QLatin1String("stop"))
            QVERIFY(!orm::existById<dao::model::Flow>(flow));
        QCOMPARE(waitingStarts(), (QStringList{"B", "C"}));
        QVERIFY(!FlowInstService().isFlowRunning(flow));
        QVERIFY(!FlowInstService().isFlowRunning(waiting));
        QVERIFY(FlowInstService().isFlowRunning(QStringLiteral("B")));
        QVERIFY(FlowInstService().isFlowRunning(QStringLiteral("C")));

        connectExtension();
        QTRY_COMPARE(fx.startCount(), 2);
        fx.roundTrip();
        const QList<QJsonObject> starts = fx.takeStarts();
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.at(0).value(QStringLiteral("cmd")).toString(), QStringLiteral("startCollectFlow"));
        QCOMPARE(startedFlow(starts.at(0)), QStringLiteral("B"));
        QCOMPARE(starts.at(1).value(QStringLiteral("cmd")).toString(), QStringLiteral("startEnterFlow"));
        QCOMPARE(startedFlow(starts.at(1)), QStringLiteral("C"));
        QVERIFY(WebSocketMessageProcessor::getInstance()->getUnsentMessages().isEmpty());
        QVERIFY(!FlowInstService().isFlowRunning(flow));
        if (page)
            QCOMPARE(run->text(), restText);
    }

    // The extension deletes K's member A while A's start waits: the start is
    // withdrawn and K's run goes on with its next member, C, as it would
    // after A's run; the extension connecting later gets only C's start.
    void deletedWaitingMemberPassesToTheNext()
    {
        addScene(QStringLiteral("T"));
        addSceneFlow(QStringLiteral("A"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("C"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("K"), QStringLiteral("T"), FlowTypeConst::COMBINE);
        fx.link(QStringLiteral("K"), {QStringLiteral("A"), QStringLiteral("C")});
        dropExtension();
        startWindow();
        runFromTree(QStringLiteral("K"));
        QCOMPARE(waitingStarts(), (QStringList{"A"}));

        deleteByExtension(QStringLiteral("A"));
        QCOMPARE(waitingStarts(), (QStringList{"C"}));
        QVERIFY(FlowInstService().isFlowRunning(QStringLiteral("K")));

        connectExtension();
        QTRY_COMPARE(fx.startCount(), 1);
        fx.roundTrip();
        const QList<QJsonObject> starts = fx.takeStarts();
        QCOMPARE(starts.size(), 1);
        QCOMPARE(startedFlow(starts.first()), QStringLiteral("C"));

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("C")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("K")));
    }

    // Every member of K has been deleted: the tree's "运行" says so and
    // starts nothing.
    void treeRunOfCombinedWithoutMembersSaysSo()
    {
        addScene(QStringLiteral("T"));
        addSceneFlow(QStringLiteral("A"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("K"), QStringLiteral("T"), FlowTypeConst::COMBINE);
        fx.link(QStringLiteral("K"), {QStringLiteral("A")});
        startWindow();
        deleteByExtension(QStringLiteral("A"));

        const int asked = fx.answerer->requests.size();
        fx.answerer->answerButton(MessagePresenter::Ok);
        runFromTree(QStringLiteral("K"));
        QCOMPARE(fx.answerer->requests.size(), asked + 1);
        QCOMPARE(fx.answerer->requests.last().title, QStringLiteral("警告"));
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("子任务不存在，无法运行"));

        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QVERIFY(WebSocketMessageProcessor::getInstance()->getUnsentMessages().isEmpty());
        QCOMPARE(storedMappings(), 0);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("K")));
    }

    // K's tab has its upload dialog open with a sheet read when its last
    // member is deleted: "确定" says the members are gone (not that the
    // sheet has no data), keeps the dialog open and stores and sends nothing.
    void combinedDialogWithoutMembersSaysSo()
    {
        addScene(QStringLiteral("T"));
        addSceneFlow(QStringLiteral("A"), QStringLiteral("T"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("K"), QStringLiteral("T"), FlowTypeConst::COMBINE);
        fx.addStep(QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("姓名"), 200, true);
        fx.link(QStringLiteral("K"), {QStringLiteral("A")});
        const QString path = fx.home->path() + QStringLiteral("/one.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{QJsonArray{QStringLiteral("姓名")},
                                                                               QJsonArray{QStringLiteral("张三")}})}));
        startWindow();
        window()->openFlow(QStringLiteral("K"));
        auto* page = qobject_cast<CombineFlowForm*>(window()->findResourceItem(QStringLiteral("K"))->getTabWidget());
        QVERIFY(page);
        QTest::mouseClick(button(page, "pushButton_running"), Qt::LeftButton);
        QPointer<StartFlowForm> dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        fx.answerer->answerPath(path);
        QTest::mouseClick(button(dialog, "pushButton_upload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isReadingWorkbook(), 30000);

        deleteByExtension(QStringLiteral("A"));
        const int asked = fx.answerer->requests.size();
        fx.answerer->answerButton(MessagePresenter::Ok);
        QTest::mouseClick(button(dialog, "pushButton_start"), Qt::LeftButton);
        QCOMPARE(fx.answerer->requests.size(), asked + 1);
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("子任务不存在，无法运行"));
        QVERIFY(dialog && dialog->isVisible());

        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QCOMPARE(storedMappings(), 0);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("K")));
        QCOMPARE(button(page, "pushButton_running")->text(), QStringLiteral("上传文件"));
    }
};

QTEST_MAIN(TestOutboxWithdraw)
#include "tst_outboxwithdraw.moc"
