/*
 * Drives the scene manager and the scene dialog through a ShellFixture that owns the database and
 * the main window. Each test seeds scenes and flows, starts the window, acts through the manager
 * or the tree's menus, and then checks the stored rows against the tree rows and editor entries.
 * init sets the fixture up before every test and cleanup tears it down, so no test sees another's
 * rows. Boxes are not shown: the fixture's answerer records each request and answers with a button
 * set beforehand. One test swaps in its own handler and puts the previous one back.
 */
#include "tst_flowmgmt_shell.h"

#include "ExtensionClient.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"

#include "model/FlowTypeConst.h"
#include "service/SceneService.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/SceneCreateDialog.h"
#include "ui/shell/SceneMgmt.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// The scene manager and the scene dialog against a real database and the
// real main window: the tree mirrors what was stored, and removals that the
// database refuses leave every row and every entry.
class TestSceneMgmt : public QObject
{
    Q_OBJECT

private:
    // One fixture serves every test; init and cleanup reset it around each one.
    ShellFixture fx;

    // Every caller reaches the manager through the global app context, and only after
    // fx.startWindow has run.
    SceneMgmt* mgmt() { return theAppContext->sceneMgmt; }

    // Visible bubbles of the dialog under test, told by their titles (the
    // home page shows tour bubbles of its own).
    static int visibleBubbles()
    {
        // Only bubbles with this title are counted, so tour bubbles from the home page, which are
        // HelpInfoDialog windows too, don't raise the count.
        const QStringList titles{QStringLiteral("场景名称：")};
        int n = 0;
        // The bubbles are top-level windows, not children of the dialog, so the search runs over
        // every top-level widget; qobject_cast gives null for any widget that is not a bubble.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* bubble = qobject_cast<HelpInfoDialog*>(widget);
            if (bubble && bubble->isVisible() && titles.contains(bubble->title()))
                ++n;
        }
        return n;
    }

    // Reads names straight from the Scene table rather than through the service, so the test sees
    // exactly what was stored, an empty name included. Rowid order follows the order of these
    // inserts.
    QStringList sceneNames()
    {
        QStringList names;
        QSqlQuery query(orm::Database::connection());
        query.exec(QStringLiteral("SELECT name FROM Scene ORDER BY rowid"));
        while (query.next())
            names << query.value(0).toString();
        return names;
    }

private slots:
    void init() { fx.setUp(false); }
    void cleanup() { fx.tearDown(); }

    // Start-up: every scene, then the flows of each; a flow whose scene is
    // gone gets no entry.
    void loadAllScenesAndFlows()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("一"));
        fx.addScene(QStringLiteral("S2"), QStringLiteral("二"));
        fx.addFlow(QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("甲"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("B"), QStringLiteral("S2"), QStringLiteral("乙"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("C"), QStringLiteral("S1"), QStringLiteral("丙"), FlowTypeConst::ENTER);
        // Scene GONE is never added, so Z is the orphan flow that must get no editor entry.
        fx.addFlow(QStringLiteral("Z"), QStringLiteral("GONE"), QStringLiteral("孤"), FlowTypeConst::COLLECT);
        fx.startWindow();
        // Rows keep the order in which they were added. S1's flows come out as A then C, even
        // though B was added between them under S2.
        QCOMPARE(fx.sceneRows(), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        QCOMPARE(fx.flowRows(QStringLiteral("S2")), QStringList{QStringLiteral("B")});
        QCOMPARE(fx.entry(QStringLiteral("A"))->getText(), QStringLiteral("甲"));
        QVERIFY(!fx.entry(QStringLiteral("Z")));
    }

    void createScene()
    {
        fx.startWindow();
        const QStringList rowsBefore = fx.sceneRows();
        QString id;
        // On success the new id is written into the out-parameter and is checked to be 32
        // characters long.
        QVERIFY(mgmt()->createScene(id, QStringLiteral("Office"), QStringLiteral("说明")));
        QCOMPARE(id.size(), 32);
        QString again = QStringLiteral("unchanged");
        // A taken name is refused and leaves the out-parameter as it was. The next call, which
        // differs only in case, succeeds, so the name check is case-sensitive.
        QVERIFY(!mgmt()->createScene(again, QStringLiteral("Office"), QString()));
        QCOMPARE(again, QStringLiteral("unchanged"));
        QVERIFY(mgmt()->createScene(again, QStringLiteral("office"), QString()));
        QVERIFY(mgmt()->createScene(again, QString(), QString()));
        QString empty = QStringLiteral("unchanged");
        // The empty name is stored the first time and refused the second, like any other
        // duplicate.
        QVERIFY(!mgmt()->createScene(empty, QString(), QString()));
        QCOMPARE(empty, QStringLiteral("unchanged"));
        QCOMPARE(sceneNames(), (QStringList{QStringLiteral("Office"), QStringLiteral("office"), QString()}));
        // The manager leaves the tree to its callers.
        QCOMPARE(fx.sceneRows(), rowsBefore);

        // A refused insert: false and the id untouched.
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("Scene"));
        QString refused = QStringLiteral("unchanged");
        QVERIFY(!mgmt()->createScene(refused, QStringLiteral("新"), QString()));
        QCOMPARE(refused, QStringLiteral("unchanged"));
    }

    void getSceneIdAndCreateSceneIfNone()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("已有"));
        fx.startWindow();
        QString id;
        // Returns false when the scene already exists and hands back its id; it returns true only
        // when it creates a scene.
        QVERIFY(!mgmt()->getSceneIdAndCreateSceneIfNone(id, QStringLiteral("已有")));
        QCOMPARE(id, QStringLiteral("S1"));
        QString created;
        QVERIFY(mgmt()->getSceneIdAndCreateSceneIfNone(created, QStringLiteral("新场景")));
        QVERIFY(!created.isEmpty() && created != QStringLiteral("S1"));
        QString second;
        // The second call finds the scene the first call created, so the table ends with exactly
        // two rows.
        QVERIFY(!mgmt()->getSceneIdAndCreateSceneIfNone(second, QStringLiteral("新场景")));
        QCOMPARE(second, created);
        QCOMPARE(fx.count(QStringLiteral("Scene")), 2);
    }

    void removeSelectedScene_data()
    {
        QTest::addColumn<bool>("withFlows");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("refuseWhen"); // trigger condition on a delete, "" for none
        QTest::addColumn<bool>("removed");

        // A scene is removed only when nothing is refused and either it has no flows or the
        // question is answered OK. For example, "flows, answered Close" deletes nothing and shows
        // no failure box.
        const int ok = MessagePresenter::Ok;
        const int close = 0x00200000; // QMessageBox::Close
        QTest::newRow("no flows") << false << 0 << QString() << true;
        QTest::newRow("no flows, delete refused") << false << 0 << QStringLiteral("Scene") << false;
        QTest::newRow("flows, answered Close") << true << close << QString() << false;
        QTest::newRow("flows, answered OK") << true << ok << QString() << true;
        QTest::newRow("flows, OK, a flow's delete refused") << true << ok << QStringLiteral("Flow") << false;
        QTest::newRow("flows, OK, scene's delete refused") << true << ok << QStringLiteral("Scene") << false;
    }

    void removeSelectedScene()
    {
        QFETCH(bool, withFlows);
        QFETCH(int, answer);
        QFETCH(QString, refuseWhen);
        QFETCH(bool, removed);

        fx.addScene(QStringLiteral("S1"), QStringLiteral("删除的"));
        fx.addScene(QStringLiteral("S2"), QStringLiteral("留下的"));
        fx.addFlow(QStringLiteral("X"), QStringLiteral("S2"), QStringLiteral("别的"), FlowTypeConst::COLLECT);
        QStringList flows;
        if (withFlows) {
            flows = QStringList{QStringLiteral("A"), QStringLiteral("B")};
            fx.addFlow(QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("甲"), FlowTypeConst::COLLECT);
            fx.addFlow(QStringLiteral("B"), QStringLiteral("S1"), QStringLiteral("乙"), FlowTypeConst::ENTER);
            // This step under A is expected to survive, and the FlowScript count stays 1 even when
            // A is removed.
            fx.addStep(QStringLiteral("A"), QStringLiteral("s1"), false);
        }
        // Only B's delete is refused, so A on its own could be deleted. The test still expects
        // both flows stored afterwards, so a refusal partway through must leave no partial
        // removal.
        if (refuseWhen == QStringLiteral("Flow"))
            fx.refuse(QStringLiteral("DELETE"), QStringLiteral("Flow"), QStringLiteral("OLD.code = 'B'"));
        else if (refuseWhen == QStringLiteral("Scene"))
            fx.refuse(QStringLiteral("DELETE"), QStringLiteral("Scene"));
        fx.startWindow();
        // Opening the flows creates tabs, which must close if the removal succeeds and stay open
        // if it doesn't.
        for (const QString& flow : flows)
            fx.window()->openFlow(flow);
        // An answer of 0 sets no button. That only happens in rows without flows, where no
        // question is asked.
        if (answer)
            fx.answerer->answerButton(answer);

        fx.select(QStringLiteral("S1"));
        // The action is found by its text, so this string must match the menu's label character
        // for character.
        fx.menuAction(fx.window()->sceneMenu(), QStringLiteral("刪除场景"));

        // The question comes only for a scene with flows.
        const QString question = QStringLiteral("当前包含子级流程业务，删除时将连同流程一起删除，是否确认删除?");
        QCOMPARE(fx.answerer->sawText(question), withFlows);
        if (withFlows) {
            // The question is the first request in this test because nothing asks anything before
            // the menu action.
            const MessagePresenter::Request& box = fx.answerer->requests.first();
            QCOMPARE(box.kind, MessagePresenter::Kind::Warning);
            QCOMPARE(box.title, QStringLiteral("提示"));
            QCOMPARE(box.parent, nullptr);
            QCOMPARE(box.buttons, MessagePresenter::Ok | 0x00200000);
            QCOMPARE(box.defaultButton, int(MessagePresenter::Ok));
        }
        // A failure box can only follow an attempted delete, meaning OK was answered or no
        // question was asked. For "no flows, delete refused": refuseWhen is "Scene" and withFlows
        // is false, so refused is true.
        const bool refused = !refuseWhen.isEmpty() && (answer == MessagePresenter::Ok || !withFlows);
        QCOMPARE(fx.answerer->sawText(QStringLiteral("删除失败")), refused);

        // Database and tree agree, whatever happened.
        QCOMPARE(fx.count(QStringLiteral("Scene"), QStringLiteral("code = 'S1'")), removed ? 0 : 1);
        // When nothing is removed, every seeded flow row under S1 must still be there.
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("scene_code = 'S1'")), removed ? 0 : flows.size());
        QCOMPARE(fx.entry(QStringLiteral("S1")) != nullptr, !removed);
        QCOMPARE(fx.sceneRows().contains(QStringLiteral("S1")), !removed);
        if (!removed)
            QCOMPARE(fx.flowRows(QStringLiteral("S1")), flows);
        for (const QString& flow : flows) {
            QCOMPARE(fx.entry(flow) != nullptr, !removed);
            QCOMPARE(fx.tabOpen(flow), !removed);
        }
        // Once S1 is removed, no resource item may still point at it.
        for (BotResourceItem* item : fx.window()->resourceItems())
            QVERIFY(!removed || item->getSceneId() != QStringLiteral("S1"));
        // Removing S1 closes its flows' tabs, and the home tab must reappear so the tab widget is
        // never empty.
        if (removed && withFlows)
            QVERIFY(fx.window()->contentTabs()->count() > 0); // the home tab came back
        // Steps and the other scene are never touched.
        QCOMPARE(fx.count(QStringLiteral("FlowScript")), withFlows ? 1 : 0);
        QCOMPARE(fx.flowRows(QStringLiteral("S2")), QStringList{QStringLiteral("X")});
    }

    // While the box of a refused delete is open, the extension records a
    // step over the command port: it is stored, as the reply says. The box
    // comes after the delete's write scope has ended.
    void commandWhileDeleteFailedBoxIsOpen()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("删除的"));
        fx.addScene(QStringLiteral("S2"), QStringLiteral("留下的"));
        fx.addFlow(QStringLiteral("X"), QStringLiteral("S2"), QStringLiteral("别的"), FlowTypeConst::COLLECT);
        fx.refuse(QStringLiteral("DELETE"), QStringLiteral("Scene"));
        fx.startWindow();
        // Commands are registered on the singleton server before it listens on a free port. The
        // server is stopped once the menu action returns.
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        const quint16 port = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(port);

        QJsonObject reply;
        bool scopeOpenDuringBox = true;
        // The handler that setHandler returns is kept and restored after the action, so the
        // fixture's answerer serves the rest of the test.
        const MessagePresenter::Handler answerer =
            MessagePresenter::setHandler([&](const MessagePresenter::Request& request) {
                if (request.text == QStringLiteral("删除失败")) {
                    // Records whether a transaction is open on this thread while the failure box
                    // is up. None may be open, or the command's insert would run inside the
                    // delete's scope.
                    scopeOpenDuringBox = orm::Transaction::openOnThisThread();
                    // The box's own event loop serves the command.
                    reply = TestSupport::postCommand(port, QStringLiteral("addFlowScript"),
                                                     {{QStringLiteral("flowId"), QStringLiteral("X")},
                                                      {QStringLiteral("name"), QStringLiteral("录制的")}});
                }
                MessagePresenter::Answer answer;
                answer.button = MessagePresenter::Ok;
                return answer;
            });

        fx.select(QStringLiteral("S1"));
        fx.menuAction(fx.window()->sceneMenu(), QStringLiteral("刪除场景"));
        MessagePresenter::setHandler(answerer);
        HttpServer::getInstance()->stop();

        QVERIFY(!scopeOpenDuringBox);
        // The reply reports success, the step is stored under X, and S1 survives because its
        // delete was refused.
        QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 200);
        QCOMPARE(fx.count(QStringLiteral("FlowScript"), QStringLiteral("flow_code = 'X' AND name = '录制的'")), 1);
        QCOMPARE(fx.count(QStringLiteral("Scene"), QStringLiteral("code = 'S1'")), 1);
        QVERIFY(fx.entry(QStringLiteral("S1")));
    }

    void removeNeedsSceneSelection()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("一"));
        fx.addFlow(QStringLiteral("A"), QStringLiteral("S1"), QStringLiteral("甲"), FlowTypeConst::COLLECT);
        fx.startWindow();
        // With nothing selected, and then with a flow selected, removal returns false without
        // deleting anything or asking a single question.
        QVERIFY(!mgmt()->removeSelectedScene());
        fx.select(QStringLiteral("A"));
        QVERIFY(!mgmt()->removeSelectedScene());
        QCOMPARE(fx.count(QStringLiteral("Scene")), 1);
        QVERIFY(fx.answerer->requests.isEmpty());
    }

    // ---- the scene dialog ------------------------------------------------------

    void sceneDialogCreates()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("已有"));
        fx.startWindow();
        // One dialog instance lives in the app context and is reused each time it opens, so the
        // test must check that its fields are cleared between uses.
        SceneCreateDialog* dialog = theAppContext->sceneCreateDialog;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("lineEditName"));
        auto* description = dialog->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditSceneDescription"));
        auto* confirm = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonConfirm"));

        // Selecting the scene root is what makes the root menu offer the create action.
        fx.select(fx.window()->sceneRootItem()->getId());
        fx.menuAction(fx.window()->rootMenu(), QStringLiteral("创建场景"));
        QVERIFY(dialog->isVisible());
        ShellFixture::type(name, QStringLiteral("新场景"));
        ShellFixture::type(description, QStringLiteral("办公用"));
        TestSupport::saveScreenshot(dialog, QStringLiteral("scene-create-dialog"));
        QTest::mouseClick(confirm, Qt::LeftButton);

        QVERIFY(dialog->isHidden());
        Scene stored;
        QVERIFY(SceneService().findByName(stored, QStringLiteral("新场景")));
        QCOMPARE(stored.description, QStringLiteral("办公用"));
        // The new scene is added as the last tree row, and the root is left expanded so it can be
        // seen.
        QCOMPARE(fx.sceneRows().last(), stored.code);
        QVERIFY(fx.window()->sceneRootItem()->getTreeWidgetItem()->isExpanded());
        dialog->show();
        QVERIFY(name->text().isEmpty());
        QVERIFY(description->toPlainText().isEmpty());

        // A taken name: the dialog stays open with the text and says why.
        ShellFixture::type(name, QStringLiteral("已有"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(name->text(), QStringLiteral("已有"));
        QVERIFY(fx.answerer->sawText(QStringLiteral("场景名称已存在，请尝试其他场景名称。")));
        QCOMPARE(fx.count(QStringLiteral("Scene")), 2);

        // The empty name is stored once.
        name->clear();
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        QCOMPARE(fx.count(QStringLiteral("Scene"), QStringLiteral("name = ''")), 1);

        // A refused insert: said, the dialog stays open with what was typed,
        // and the tree gains no row.
        dialog->show();
        const QStringList rows = fx.sceneRows();
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("Scene"));
        ShellFixture::type(name, QStringLiteral("拒绝"));
        ShellFixture::type(description, QStringLiteral("磁盘已满"));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("保存失败"));
        QCOMPARE(name->text(), QStringLiteral("拒绝"));
        QCOMPARE(description->toPlainText(), QStringLiteral("磁盘已满"));
        QCOMPARE(fx.sceneRows(), rows);
        // The three rows are S1, the scene created above and the empty name. The refused insert
        // added nothing.
        QCOMPARE(fx.count(QStringLiteral("Scene")), 3);
    }

    void sceneDialogHelpBubble()
    {
        fx.startWindow();
        SceneCreateDialog* dialog = theAppContext->sceneCreateDialog;
        dialog->show();
        ShellFixture::type(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditName")), QStringLiteral("草稿"));
        auto* help = dialog->findChild<QPushButton*>(QStringLiteral("pushButtonHelpScene"));
        QTest::mouseClick(help, Qt::LeftButton);
        // A second click on help still leaves exactly one bubble.
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(visibleBubbles(), 1);
        dialog->move(dialog->pos() + QPoint(30, 20));
        // Moving the dialog hides its bubble, which happens through events, so the count is
        // polled.
        QTRY_COMPARE(visibleBubbles(), 0);
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(visibleBubbles(), 1);
        // Cancel hides the dialog and its bubble, clears the typed name and stores nothing.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
        QVERIFY(dialog->isHidden());
        QCOMPARE(visibleBubbles(), 0);
        QVERIFY(dialog->findChild<QLineEdit*>(QStringLiteral("lineEditName"))->text().isEmpty());
        QCOMPARE(fx.count(QStringLiteral("Scene")), 0);
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot in order,
// with init before and cleanup after every test.
QTEST_MAIN(TestSceneMgmt)
#include "tst_scenemgmt.moc"
