// Deletes that reach runs and run dialogs: the extension deletes a step while
// the rows of an uploaded sheet wait their turn; a flow whose rows wait is
// deleted by the extension, the tree or its scene's delete; a scene is
// deleted while a combined flow of another scene, with members in it, has
// its tab and its run dialog open. The real command port and a WebSocket
// client play the extension, the real main window and run dialog the user,
// on a real SQLite file in a temporary HOME.

#include "tst_flowdetail_window.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/HttpCommandNames.h"
#include "model/FlowParamMapping.h"
#include "model/ParamMappingTypeConst.h"
#include "service/FlowInstService.h"
#include "service/FlowParamMappingService.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/StartFlowForm.h"

#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace FlowWindow;

class TestDeletesReachRuns : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;

    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
    static QTableWidget* table(QWidget* w, const char* name = "tableWidget")
    {
        return w->findChild<QTableWidget*>(QString::fromLatin1(name));
    }

    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; t && r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

    // The values a start command carries, by step id.
    static QMap<QString, QString> params(const QJsonObject& start)
    {
        QMap<QString, QString> values;
        const QJsonArray keyFields = start.value(QStringLiteral("data")).toObject().value(QStringLiteral("keyFields")).toArray();
        for (const QJsonValue& entry : keyFields)
            values.insert(entry.toObject().value(QStringLiteral("scriptId")).toString(),
                          entry.toObject().value(QStringLiteral("value")).toString());
        return values;
    }

    // The one start command the extension got since the last look.
    QJsonObject oneStart()
    {
        [this] { QTRY_COMPARE(fx.startCount(), 1); }();
        const QList<QJsonObject> starts = fx.takeStarts();
        return starts.isEmpty() ? QJsonObject() : starts.first();
    }

    std::unique_ptr<StartFlowForm> openUpload(const QString& flowId)
    {
        std::unique_ptr<StartFlowForm> form(new StartFlowForm());
        form->setEnterModIsUploadFile(true);
        form->SetFlow(FlowService().get(flowId));
        form->show();
        return form;
    }

    // Chooses the workbook and waits until the dialog has read it.
    void upload(StartFlowForm* form, const QString& path)
    {
        fx.answerer->answerPath(path);
        QTest::mouseClick(button(form, "pushButton_upload"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!form->isReadingWorkbook(), 30000);
    }

    // Enter flow E with the key steps 姓名, 电话 and 地址, and a sheet of
    // three rows for it.
    QString enterFlowWithThreeRows(const QString& sceneCode = QString())
    {
        if (sceneCode.isEmpty())
            FlowUiFixture::addFlow(QStringLiteral("E"), FlowTypeConst::ENTER);
        else
            addSceneFlow(QStringLiteral("E"), sceneCode, FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e1"), QStringLiteral("姓名"), 200, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e2"), QStringLiteral("电话"), 400, true);
        fx.addStep(QStringLiteral("E"), QStringLiteral("e3"), QStringLiteral("地址"), 600, true);
        const QString path = fx.home->path() + QStringLiteral("/rows.xlsx");
        const bool written = fx.writeWorkbook(
            path, {fx.sheet(QStringLiteral("S"),
                            QJsonArray{QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话"), QStringLiteral("地址")},
                                       QJsonArray{QStringLiteral("张三"), QStringLiteral("111"), QStringLiteral("甲地")},
                                       QJsonArray{QStringLiteral("李四"), QStringLiteral("222"), QStringLiteral("乙地")},
                                       QJsonArray{QStringLiteral("王五"), QStringLiteral("333"), QStringLiteral("丙地")}})});
        return written ? path : QString();
    }

    // Uploads the sheet into E's run dialog and presses "确定": row 1 starts,
    // rows 2 and 3 wait.
    void startThreeRows(const QString& path)
    {
        std::unique_ptr<StartFlowForm> form = openUpload(QStringLiteral("E"));
        upload(form.get(), path);
        QCOMPARE(column(table(form.get()), 4), (QStringList{"e1", "e2", "e3"}));
        QTest::mouseClick(button(form.get(), "pushButton_start"), Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(params(oneStart()), (QMap<QString, QString>{{"e1", "张三"}, {"e2", "111"}, {"e3", "甲地"}}));
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }

    void cleanup()
    {
        FlowWindow::closeWindows();
        fx.tearDown();
    }

    // The extension deletes 电话 while row 1 runs: the rows still waiting
    // start without its value, and carry the others as read at "确定".
    void queuedRowsCarryOnlyStepsStoredAtTheirStart()
    {
        const QString path = enterFlowWithThreeRows();
        QVERIFY(!path.isEmpty());
        startThreeRows(path);

        const QString first = fx.reportRunStarted(QStringLiteral("E"));
        QCOMPARE(fx.post(HttpCommand::DEL_FLOW_SCRIPT, {{QStringLiteral("id"), QStringLiteral("e2")}})
                     .value(QStringLiteral("code"))
                     .toInt(),
                 200);
        fx.reportRunStopped(first);
        QCOMPARE(params(oneStart()), (QMap<QString, QString>{{"e1", "李四"}, {"e3", "乙地"}}));

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
        QCOMPARE(params(oneStart()), (QMap<QString, QString>{{"e1", "王五"}, {"e3", "丙地"}}));

        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("E")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("E")));
    }

    // However the flow is deleted while its rows wait, the rows are let go:
    // no further row starts, and once the run under way has ended the flow
    // no longer counts as running.
    void deletedFlowLetsItsWaitingRowsGo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the extension's deleteFlow") << QStringLiteral("extension");
        QTest::newRow("the tree's 刪除") << QStringLiteral("tree");
        QTest::newRow("its scene's 刪除场景") << QStringLiteral("scene");
    }

    void deletedFlowLetsItsWaitingRowsGo()
    {
        QFETCH(QString, how);
        addScene(QStringLiteral("S"));
        const QString path = enterFlowWithThreeRows(QStringLiteral("S"));
        QVERIFY(!path.isEmpty());
        startWindow();
        startThreeRows(path);
        const QString first = fx.reportRunStarted(QStringLiteral("E"));
        QVERIFY(!first.isEmpty());

        if (how == QLatin1String("extension")) {
            QCOMPARE(fx.post(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), QStringLiteral("E")}})
                         .value(QStringLiteral("code"))
                         .toInt(),
                     200);
        } else if (how == QLatin1String("tree")) {
            select(QStringLiteral("E"));
            trigger(window()->flowMenu(), QStringLiteral("刪除"));
        } else {
            deleteSceneFromTree(fx, QStringLiteral("S"));
        }
        QVERIFY(!orm::existById<dao::model::Flow>(QStringLiteral("E")));
        QVERIFY(!window()->findResourceItem(QStringLiteral("E")));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));

        // The run under way ends as the extension reports it; nothing follows.
        fx.reportRunStopped(first);
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("E")));
        QVERIFY(!VelmoraContextMgr::getVelmoraContext(QStringLiteral("E")));
    }

    // Scene S1 is deleted while the combined flow K of scene S2, whose
    // member A lies in S1, shows its tab and its upload run dialog, and A's
    // own tab is open: A leaves the tree, its tab, K's member list and the
    // dialog's fields at once; "确定" stores and sends values only for the
    // member left, and only that member runs.
    void sceneDeleteReachesCombinedTabAndRunDialog()
    {
        addScene(QStringLiteral("S1"));
        addScene(QStringLiteral("S2"));
        addSceneFlow(QStringLiteral("A"), QStringLiteral("S1"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("B"), QStringLiteral("S1"), FlowTypeConst::COLLECT);
        addSceneFlow(QStringLiteral("C"), QStringLiteral("S2"), FlowTypeConst::ENTER);
        addSceneFlow(QStringLiteral("K"), QStringLiteral("S2"), FlowTypeConst::COMBINE);
        fx.addStep(QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("姓名"), 200, true);
        fx.addStep(QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("电话"), 200, true);
        fx.link(QStringLiteral("K"), {QStringLiteral("A"), QStringLiteral("C")});
        const QString path = fx.home->path() + QStringLiteral("/one.xlsx");
        QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"), QJsonArray{
            QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话")},
            QJsonArray{QStringLiteral("张三"), QStringLiteral("111")}})}));
        startWindow();

        window()->openFlow(QStringLiteral("A"));
        window()->openFlow(QStringLiteral("K"));
        QPointer<QWidget> pageA = window()->findResourceItem(QStringLiteral("A"))->getTabWidget();
        auto* page = qobject_cast<CombineFlowForm*>(window()->findResourceItem(QStringLiteral("K"))->getTabWidget());
        QVERIFY(page && pageA);
        QTabWidget* tabs = window()->contentTabs();
        QVERIFY(tabs->indexOf(pageA) >= 0);
        QTableWidget* members = table(page, "tableWidgetSubFlows");
        QCOMPARE(column(members, 1), (QStringList{"流程A", "流程C"}));

        QTest::mouseClick(button(page, "pushButton_running"), Qt::LeftButton);
        QPointer<StartFlowForm> dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        upload(dialog, path);
        QCOMPARE(column(table(dialog), 4), (QStringList{"a1", "c1"}));

        const int asked = fx.answerer->requests.size();
        deleteSceneFromTree(fx, QStringLiteral("S1"));
        QVERIFY(!window()->findResourceItem(QStringLiteral("S1")));
        QCOMPARE(fx.answerer->requests.size(), asked + 1); // the question, nothing more

        // At once: every trace of A and B is gone from the window.
        for (const QString& id : {QStringLiteral("A"), QStringLiteral("B")}) {
            QVERIFY(!window()->findResourceItem(id));
            QVERIFY(!orm::existById<dao::model::Flow>(id));
        }
        QVERIFY(!pageA || tabs->indexOf(pageA) < 0);
        QCOMPARE(column(members, 0), (QStringList{"1"}));
        QCOMPARE(column(members, 1), (QStringList{"流程C"}));
        QVERIFY(dialog);
        QCOMPARE(column(table(dialog), 0), (QStringList{"1"}));
        QCOMPARE(column(table(dialog), 4), (QStringList{"c1"}));

        fx.received.clear();
        QTest::mouseClick(button(dialog, "pushButton_start"), Qt::LeftButton);
        QCOMPARE(fx.answerer->requests.size(), asked + 1);
        QVERIFY(!dialog || !dialog->isVisible());
        const QJsonObject start = oneStart();
        QCOMPARE(start.value(QStringLiteral("data")).toObject().value(QStringLiteral("enterFlowId")).toString(),
                 QStringLiteral("C"));
        QCOMPARE(params(start), (QMap<QString, QString>{{"c1", "111"}}));
        QCOMPARE(FlowParamMappingService().getScriptMap(QStringLiteral("K"), ParamMappingTypeConst::FILE),
                 (QJsonObject{{QStringLiteral("c1"), QStringLiteral("电话")}}));
        // Only the rows went: the member's link and steps stay, read as absent.
        QCOMPARE(FlowService().listSubFlows(QStringLiteral("K")).size(), 1);
        QVERIFY(fx.storedStep(QStringLiteral("a1")).exist());

        // The one member ran; its stop ends the combined run.
        fx.reportRunStopped(fx.reportRunStarted(QStringLiteral("C")));
        fx.roundTrip();
        QCOMPARE(fx.startCount(), 0);
        QVERIFY(!FlowInstService().isFlowRunning(QStringLiteral("K")));
        QTRY_COMPARE(button(page, "pushButton_running")->text(), QStringLiteral("上传文件"));
    }
};

QTEST_MAIN(TestDeletesReachRuns)
#include "tst_deletesreachruns.moc"
