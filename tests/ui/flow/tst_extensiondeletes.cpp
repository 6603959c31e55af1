// The extension deletes a flow ("deleteFlow") or a step ("deleteFlowScript")
// over the real command port while the main window, a flow tab or a run
// dialog shows it; then the user clicks. What is gone leaves the window at
// once, and whatever the window still holds of it is refused with a box:
// nothing is written and nothing goes to the extension's WebSocket. The
// extension is a QWebSocket client, the database a real SQLite file in a
// temporary HOME.

#include "tst_flowdetail_fixture.h"

#include "RowButtons.h"

#include "app/AppContext.h"
#include "bridge/HttpCommandNames.h"
#include "model/Scene.h"
#include "service/FlowService.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/FlowMgmt.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlError>
#include <QSqlRecord>
#include <QWindow>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

class TestExtensionDeletes : public QObject
{
    Q_OBJECT

private:
    FlowUiFixture fx;

    static const QString FLOW_GONE;
    static const QString TASK_GONE;

    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }
    static QTableWidget* table(QWidget* w) { return w->findChild<QTableWidget*>(QStringLiteral("tableWidget")); }

    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

    static QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery query(orm::Database::connection());
        if (!query.exec(sql))
            qWarning() << sql << query.lastError().text();
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i)
                cells << query.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }

    // What a refused click must leave as it is.
    static QStringList snapshot()
    {
        return rows(QStringLiteral("SELECT code, flow_code, ordinal FROM FlowScript ORDER BY code"))
               + rows(QStringLiteral("SELECT code FROM Flow ORDER BY code"))
               + rows(QStringLiteral("SELECT flow_code, type, script_param_mapping FROM FlowParamMapping ORDER BY code"))
               + rows(QStringLiteral("SELECT COUNT(*) FROM FlowInst"));
    }

    int deleteFlowByExtension(const QString& flowId)
    {
        return fx.post(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), flowId}}).value(QStringLiteral("code")).toInt();
    }

    int deleteStepByExtension(const QString& stepId)
    {
        return fx.post(HttpCommand::DEL_FLOW_SCRIPT, {{QStringLiteral("id"), stepId}})
            .value(QStringLiteral("code"))
            .toInt();
    }

    // Nothing reached the extension's WebSocket.
    void nothingSent()
    {
        fx.roundTrip();
        QVERIFY2(fx.received.isEmpty(), qPrintable(fx.received.join(QLatin1Char('\n'))));
    }

    // The flows of the window tests belong to the scene S.
    static void addScene()
    {
        Scene scene;
        scene.code = QStringLiteral("S");
        scene.name = QStringLiteral("场景");
        QVERIFY(SQLiteHelper::add(scene));
    }

    static void addSceneFlow(const QString& code, const QString& type, bool revised)
    {
        dao::model::Flow flow = FlowUiFixture::addFlow(code, type, revised);
        flow.scene_code = QStringLiteral("S");
        QVERIFY(SQLiteHelper::update(flow));
    }

    void startWindow()
    {
        theAppContext = new AppContext();
        theAppContext->botWindow->initAndShow();
    }

    BotWindow* window() const { return theAppContext->botWindow; }

    QStringList sceneRows()
    {
        QStringList ids;
        BotResourceItem* scene = window()->findResourceItem(QStringLiteral("S"));
        QTreeWidgetItem* row = scene ? scene->getTreeWidgetItem() : nullptr;
        for (int i = 0; row && i < row->childCount(); ++i) {
            QString id;
            BotResourceItem::getIdFromTreeWidgetItem(row->child(i), id);
            ids << id;
        }
        return ids;
    }

    static QString lastBoxText(const TestSupport::MessageAnswerer& answerer)
    {
        return answerer.requests.isEmpty() ? QString() : answerer.requests.last().text;
    }

private slots:
    void initTestCase() { fx.startChannels(); }
    void cleanupTestCase() { fx.stopChannels(); }
    void init() { fx.setUp(); }

    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<StartFlowForm*>(w) || qobject_cast<StartCollectFlowForm*>(w))
                w->close();
        if (theAppContext) {
            delete theAppContext;
            theAppContext = nullptr;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fx.tearDown();
    }

    // The extension deletes the flow whose tab is open: its tree row and its
    // tab go as with the tree's own delete, and it does not come back. The
    // page, which its entry still holds, refuses each of its actions.
    void deleteReachesTreeAndTab_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("revised");
        QTest::addColumn<QString>("action");
        QTest::newRow("下一步 of a flow never recorded") << FlowTypeConst::COLLECT << false
                                                      << QStringLiteral("pushButton_record");
        QTest::newRow("直接运行 of a collect flow without key steps")
            << FlowTypeConst::COLLECT << true << QStringLiteral("pushButton_run");
        QTest::newRow("直接运行 of an enter flow with a key step")
            << FlowTypeConst::ENTER << true << QStringLiteral("pushButton_run");
        QTest::newRow("上传文件 of an enter flow") << FlowTypeConst::ENTER << true << QStringLiteral("pushButton_uploadFile");
    }

    void deleteReachesTreeAndTab()
    {
        QFETCH(QString, type);
        QFETCH(bool, revised);
        QFETCH(QString, action);
        addScene();
        addSceneFlow(QStringLiteral("F"), type, revised);
        addSceneFlow(QStringLiteral("G"), FlowTypeConst::COLLECT, true);
        if (type == FlowTypeConst::ENTER)
            fx.addStep(QStringLiteral("F"), QStringLiteral("f1"), QStringLiteral("姓名"), 200, true);
        startWindow();
        QCOMPARE(sceneRows(), (QStringList{"F", "G"}));

        window()->openFlow(QStringLiteral("G"));
        window()->openFlow(QStringLiteral("F"));
        QTabWidget* tabs = window()->contentTabs();
        QPointer<FlowDetailForm> page(qobject_cast<FlowDetailForm*>(window()->findResourceItem("F")->getTabWidget()));
        QVERIFY(page);
        QCOMPARE(tabs->currentWidget(), page.data());
        QPushButton* act = page->findChild<QPushButton*>(action);
        QVERIFY(act && act->isVisible());
        fx.received.clear();

        QCOMPARE(deleteFlowByExtension(QStringLiteral("F")), 200);

        // At once, as the tree's own "刪除" does.
        QVERIFY(!window()->findResourceItem(QStringLiteral("F")));
        QCOMPARE(sceneRows(), QStringList{"G"});
        QVERIFY(page);
        QCOMPARE(tabs->indexOf(page), -1);
        QCOMPARE(tabs->count(), 1);
        window()->openFlow(QStringLiteral("F"));
        QCOMPARE(tabs->indexOf(page), -1);

        // Whatever the page still offers is refused, with nothing written or
        // sent and no run dialog opened (one that opens is closed at once).
        const QStringList before = snapshot();
        fx.answerer->requests.clear();
        bool dialogOpened = false;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if ((qobject_cast<StartFlowForm*>(w) || qobject_cast<StartCollectFlowForm*>(w)) && w->isVisible()) {
                    dialogOpened = true;
                    w->close();
                }
            }
        });
        closer.start();
        act->click();
        closer.stop();
        QVERIFY(!dialogOpened);
        QCOMPARE(lastBoxText(*fx.answerer), FLOW_GONE);
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.last().kind, MessagePresenter::Kind::Warning);
        QCOMPARE(snapshot(), before);
        nothingSent();
        // Only the flow's row went.
        QCOMPARE(rows(QStringLiteral("SELECT code FROM Flow")), QStringList{"G"});
        if (type == FlowTypeConst::ENTER)
            QCOMPARE(rows(QStringLiteral("SELECT code FROM FlowScript")), QStringList{"f1"});
    }

    // The tree's menu is open on the flow when the extension deletes it: the
    // menu closes with the row. A flow whose row went without the window
    // being told (another program) is refused when started from the tree.
    void treeStartOfGoneFlow()
    {
        addScene();
        addSceneFlow(QStringLiteral("F"), FlowTypeConst::COLLECT, true);
        addSceneFlow(QStringLiteral("G"), FlowTypeConst::COLLECT, true);
        startWindow();
        QTreeWidget* tree = window()->navigationTree();
        const auto rowRect = [&](const QString& id) {
            return tree->visualItemRect(window()->findResourceItem(id)->getTreeWidgetItem());
        };

        // The menu, open on F, while the extension deletes F.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        bool menuOpenDuringDelete = false;
        bool menuClosedByDelete = false;
        int reply = 0;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            if (!menuOpenDuringDelete && popup == window()->flowMenu()) {
                menuOpenDuringDelete = true;
                reply = deleteFlowByExtension(QStringLiteral("F"));
                menuClosedByDelete = !window()->flowMenu()->isVisible();
            }
            if (popup)
                popup->close(); // never leave the test inside the menu
        });
        poll.start();
        QWindow* handle = tree->window()->windowHandle();
        const QPoint at = tree->viewport()->mapTo(tree->window(), rowRect(QStringLiteral("F")).center());
        QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, at);
        QTRY_VERIFY(menuOpenDuringDelete);
        poll.stop();
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        QCOMPARE(reply, 200);
        QVERIFY(menuClosedByDelete);
        QVERIFY(!window()->findResourceItem(QStringLiteral("F")));
        QCOMPARE(sceneRows(), QStringList{"G"});

        // G's row gone behind the window's back; "运行" from its menu.
        QSqlQuery query(orm::Database::connection());
        QVERIFY(query.exec(QStringLiteral("DELETE FROM Flow WHERE code = 'G'")));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rowRect(QStringLiteral("G")).center());
        QCOMPARE(window()->getSelectedResourceItem(), window()->findResourceItem(QStringLiteral("G")));
        const QStringList before = snapshot();
        fx.answerer->requests.clear();
        fx.received.clear();
        for (QAction* a : window()->flowMenu()->actions())
            if (a->text() == QStringLiteral("运行"))
                a->trigger();
        QCOMPARE(lastBoxText(*fx.answerer), FLOW_GONE);
        QCOMPARE(snapshot(), before);
        nothingSent();
    }

    // On a flow tab whose flow the extension deleted, moving or deleting a
    // step is refused and changes no step; a step the extension deletes
    // leaves the table at once.
    void tabStepWritesOfGoneFlowRefused_data()
    {
        QTest::addColumn<QString>("click");
        QTest::addColumn<int>("row");
        QTest::newRow("删除") << QStringLiteral("pushButton_delete") << 0;
        QTest::newRow("上移") << QStringLiteral("pushButton_up") << 1;
        QTest::newRow("下移") << QStringLiteral("pushButton_down") << 0;
    }

    void tabStepWritesOfGoneFlowRefused()
    {
        QFETCH(QString, click);
        QFETCH(int, row);
        fx.addFlow(QStringLiteral("F"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("F"), QStringLiteral("a"), QStringLiteral("甲"), 200);
        fx.addStep(QStringLiteral("F"), QStringLiteral("b"), QStringLiteral("乙"), 400);
        fx.addStep(QStringLiteral("F"), QStringLiteral("c"), QStringLiteral("丙"), 600);
        FlowDetailForm page;
        page.SetFlow(FlowService().get(QStringLiteral("F")));
        page.resize(1166, 753);
        page.show();
        QCOMPARE(column(table(&page), 1), (QStringList{"甲", "乙", "丙"}));

        // A step deleted by the extension leaves the table at once.
        QCOMPARE(deleteStepByExtension(QStringLiteral("c")), 200);
        QCOMPARE(column(table(&page), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(table(&page), 1), (QStringList{"甲", "乙"}));

        QCOMPARE(deleteFlowByExtension(QStringLiteral("F")), 200);
        const QStringList before = snapshot();
        fx.answerer->requests.clear();
        fx.received.clear();
        QVERIFY(RowButtons::click(table(&page), row, RowButtons::buttonIndex(table(&page), click)));
        QCOMPARE(lastBoxText(*fx.answerer), FLOW_GONE);
        QCOMPARE(snapshot(), before);
        QCOMPARE(rows(QStringLiteral("SELECT code FROM FlowScript ORDER BY ordinal")), (QStringList{"a", "b"}));
        nothingSent();
    }

    // The collect-flow start dialog is open when the extension deletes its
    // flow: "确定" says so and stays open with what was typed; no mapping is
    // stored and nothing is sent.
    void collectDialogOfGoneFlowRefused()
    {
        fx.addFlow(QStringLiteral("C"), FlowTypeConst::COLLECT);
        fx.addStep(QStringLiteral("C"), QStringLiteral("c1"), QStringLiteral("案号"), 200, true);
        StartCollectFlowForm dialog;
        dialog.SetFlow(FlowService().get(QStringLiteral("C")));
        dialog.show();
        QCOMPARE(column(table(&dialog), 4), QStringList{"c1"});
        table(&dialog)->item(0, 3)->setText(QStringLiteral("A-1"));

        QCOMPARE(deleteFlowByExtension(QStringLiteral("C")), 200);
        const QStringList before = snapshot();
        fx.answerer->requests.clear();
        fx.received.clear();
        QTest::mouseClick(button(&dialog, "pushButton_start"), Qt::LeftButton);
        QCOMPARE(lastBoxText(*fx.answerer), TASK_GONE);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(column(table(&dialog), 3), QStringList{"A-1"});
        QCOMPARE(snapshot(), before);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM FlowParamMapping")), QStringList{"0"});
        nothingSent();
    }

    // A run dialog is open when the extension deletes one of the flow's
    // steps: its row leaves the table, and "确定" neither stores nor sends a
    // value for it. A step whose row went without the dialog being told is
    // left out by the write itself.
    void runDialogDropsDeletedStep_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("told");
        QTest::newRow("enter dialog, deleted by the extension") << FlowTypeConst::ENTER << false << true;
        QTest::newRow("enter dialog, deleted elsewhere") << FlowTypeConst::ENTER << false << false;
        QTest::newRow("enter upload dialog, deleted by the extension") << FlowTypeConst::ENTER << true << true;
        QTest::newRow("enter upload dialog, deleted elsewhere") << FlowTypeConst::ENTER << true << false;
        QTest::newRow("collect dialog, deleted by the extension") << FlowTypeConst::COLLECT << false << true;
        QTest::newRow("collect dialog, deleted elsewhere") << FlowTypeConst::COLLECT << false << false;
    }

    void runDialogDropsDeletedStep()
    {
        QFETCH(QString, type);
        QFETCH(bool, upload);
        QFETCH(bool, told);
        const QString flowId = type == FlowTypeConst::ENTER ? QStringLiteral("E") : QStringLiteral("C");
        fx.addFlow(flowId, type);
        fx.addStep(flowId, QStringLiteral("k1"), QStringLiteral("姓名"), 200, true);
        fx.addStep(flowId, QStringLiteral("k2"), QStringLiteral("电话"), 400, true);
        fx.addStep(flowId, QStringLiteral("k3"), QStringLiteral("地址"), 600, true);

        std::unique_ptr<QDialog> dialog;
        if (type == FlowTypeConst::ENTER) {
            auto* enter = new StartFlowForm();
            enter->setEnterModIsUploadFile(upload);
            enter->SetFlow(FlowService().get(flowId));
            dialog.reset(enter);
        } else {
            auto* collect = new StartCollectFlowForm();
            collect->SetFlow(FlowService().get(flowId));
            dialog.reset(collect);
        }
        dialog->show();
        QTableWidget* fields = table(dialog.get());
        QCOMPARE(column(fields, 4), (QStringList{"k1", "k2", "k3"}));
        const QStringList typed{QStringLiteral("张三"), QStringLiteral("138"), QStringLiteral("北京")};
        if (upload) {
            // A sheet whose headers are the step names: each step maps onto its column.
            const QString path = fx.home->path() + QStringLiteral("/e.xlsx");
            QVERIFY(fx.writeWorkbook(path, {fx.sheet(QStringLiteral("S"),
                                                     QJsonArray{QJsonArray{QStringLiteral("姓名"), QStringLiteral("电话"),
                                                                           QStringLiteral("地址")},
                                                                QJsonArray::fromStringList(typed)})}));
            auto* enter = static_cast<StartFlowForm*>(dialog.get());
            fx.answerer->answerPath(path);
            QTest::mouseClick(button(enter, "pushButton_upload"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!enter->isReadingWorkbook(), 30000);
            QCOMPARE(column(fields, 3), typed);
        } else {
            for (int r = 0; r < 3; ++r)
                fields->setItem(r, 3, new QTableWidgetItem(typed.at(r)));
        }

        if (told) {
            QCOMPARE(deleteStepByExtension(QStringLiteral("k2")), 200);
            QCOMPARE(column(fields, 0), (QStringList{"1", "2"}));
            QCOMPARE(column(fields, 4), (QStringList{"k1", "k3"}));
            QCOMPARE(column(fields, 3), (QStringList{"张三", "北京"}));
        } else {
            QSqlQuery query(orm::Database::connection());
            QVERIFY(query.exec(QStringLiteral("DELETE FROM FlowScript WHERE code = 'k2'")));
        }
        fx.answerer->requests.clear();
        fx.received.clear();
        QTest::mouseClick(button(dialog.get(), "pushButton_start"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QVERIFY(fx.answerer->requests.isEmpty());

        // Stored: the values (or columns) of the steps left.
        QCOMPARE(rows(QStringLiteral("SELECT script_param_mapping FROM FlowParamMapping")),
                 QStringList{upload ? QStringLiteral("{\"k1\":\"姓名\",\"k3\":\"地址\"}")
                                    : QStringLiteral("{\"k1\":\"张三\",\"k3\":\"北京\"}")});
        // Sent: the same.
        QTRY_COMPARE(fx.startCount(), 1);
        const QList<QJsonObject> starts = fx.takeStarts();
        QJsonObject values;
        for (const QJsonValue& entry : starts.first().value(QStringLiteral("data")).toObject().value("keyFields").toArray())
            values.insert(entry.toObject().value(QStringLiteral("scriptId")).toString(), entry.toObject().value("value"));
        QCOMPARE(values, (QJsonObject{{"k1", "张三"}, {"k3", "北京"}}));
    }
};

const QString TestExtensionDeletes::FLOW_GONE = QStringLiteral("流程不存在，可能已被删除。");
const QString TestExtensionDeletes::TASK_GONE = QStringLiteral("任务不存在，无法运行");

QTEST_MAIN(TestExtensionDeletes)
#include "tst_extensiondeletes.moc"
