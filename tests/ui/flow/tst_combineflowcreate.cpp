// The dialog that creates a combined flow, with the real application context
// (main window, flow manager) over a real SQLite file in a temporary HOME.

#include "Screenshot.h"
#include "TestSupport.h"

#include "app/AppContext.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/CombineFlowCreateDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <memory>

// Drives the combined-flow creation dialog through the real application context. initTestCase
// points SQLiteHelper at a database under a temporary HOME, stores one scene, builds AppContext,
// shows the main window and takes the dialog that the context owns. Both test slots share that
// dialog and database and run in order: the first stores a flow named 组合任务一, and the second relies
// on that name still being typed and already taken. MessageAnswerer records message requests so
// tests can check them, and cleanupTestCase tears down the context before the temporary home.
class TestCombineFlowCreate : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    CombineFlowCreateDialog* dialog = nullptr;

    static void addScene(const QString& code, const QString& name)
    {
        Scene scene;
        scene.code = code;
        scene.name = name;
        QVERIFY(SQLiteHelper::add(scene));
    }

    static QList<dao::model::Flow> storedFlows()
    {
        QList<dao::model::Flow> flows;
        // QVERIFY needs a void function to return from, so the lambda supplies one; if the fetch
        // fails, the empty list is returned.
        [&] { QVERIFY(orm::fetchAll(flows)); }();
        return flows;
    }

    // Each accessor looks the widget up by object name on every call, so a renamed widget gives a
    // null pointer here.
    QComboBox* scenes() const { return dialog->findChild<QComboBox*>(QStringLiteral("comboBoxScene")); }
    QLineEdit* name() const { return dialog->findChild<QLineEdit*>(QStringLiteral("lineEditName")); }
    void confirm() { QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonConfirm")), Qt::LeftButton); }

private slots:
    void initTestCase()
    {
        home.reset(new TestSupport::TempHome());
        answers.reset(new TestSupport::MessageAnswerer());
        // The database sits under the temporary home, so every read and write in these tests stays
        // inside it.
        SQLiteHelper::init(home->path() + QStringLiteral("/.orvin/orvin-velmora/data/VelmoraDB.db"));
        // S1 is stored before AppContext exists, so it is already there when the dialog is built.
        addScene(QStringLiteral("S1"), QStringLiteral("户籍业务"));
        theAppContext = new AppContext();
        theAppContext->botWindow->initAndShow();
        dialog = theAppContext->combineFlowCreateDialog;
        QVERIFY(dialog);
    }

    void cleanupTestCase()
    {
        AppContext::uninit();
        // Runs the deleteLater deletions queued during teardown before the answerer and the
        // temporary home are destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answers.reset();
        home.reset();
    }

    void createsCombinedFlowAndOpensItsTab()
    {
        // A scene stored while the dialog is hidden is listed at the next showing.
        addScene(QStringLiteral("S2"), QStringLiteral("车辆业务"));
        dialog->show();
        // The two scenes are S1 from initTestCase and S2 stored just above; item text holds the
        // scene name and item data holds the code.
        QCOMPARE(scenes()->count(), 2);
        QCOMPARE(scenes()->itemText(0), QStringLiteral("户籍业务"));
        QCOMPARE(scenes()->itemData(1).toString(), QStringLiteral("S2"));
        QCOMPARE(scenes()->currentIndex(), 0);
        scenes()->setCurrentIndex(1);
        name()->setText(QStringLiteral("组合任务一"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditDescription"))->setPlainText(QStringLiteral("说明"));
        TestSupport::saveScreenshot(dialog, QStringLiteral("combined-flow-create"));
        confirm();

        QVERIFY(!dialog->isVisible());
        QVERIFY(answers->requests.isEmpty());
        const QList<dao::model::Flow> flows = storedFlows();
        QCOMPARE(flows.size(), 1);
        const dao::model::Flow& flow = flows.first();
        // The dialog generates the code itself, so only its length is checked.
        QCOMPARE(flow.code.size(), 32);
        QCOMPARE(flow.name, QStringLiteral("组合任务一"));
        QCOMPARE(flow.description, QStringLiteral("说明"));
        QCOMPARE(flow.type, FlowTypeConst::COMBINE);
        QCOMPARE(flow.scene_code, QStringLiteral("S2"));
        QVERIFY(!flow.create_date.isEmpty());
        QVERIFY(!flow.is_reversion);

        // Its tab is the combined-flow page, now current.
        auto* page = qobject_cast<CombineFlowForm*>(theAppContext->botWindow->contentTabs()->currentWidget());
        QVERIFY(page);
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("lineEditFowName"))->text(), QStringLiteral("组合任务一"));
    }

    // Refusals keep the dialog open with what was typed and say why.
    void refusals()
    {
        // The name typed last time is still there: it is taken now.
        dialog->show();
        // The text is left over from the first test, which stored a flow under this name.
        QCOMPARE(name()->text(), QStringLiteral("组合任务一"));
        confirm();
        QVERIFY(dialog->isVisible());
        // A count of exactly one also shows that the first test raised no message.
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.last().title, QStringLiteral("创建流程"));
        QCOMPARE(answers->requests.last().text, QStringLiteral("流程名称已存在，请尝试其他流程名称。"));

        name()->clear();
        confirm();
        QCOMPARE(answers->requests.last().text, QStringLiteral("请输入流程名称。"));
        QVERIFY(dialog->isVisible());
        // Neither refusal stored anything; the single flow is still the one from the first test.
        QCOMPARE(storedFlows().size(), 1);

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButtonCancel")), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // Cancel hides the dialog without adding a flow.
        QCOMPARE(storedFlows().size(), 1);
    }
};

QTEST_MAIN(TestCombineFlowCreate)
#include "tst_combineflowcreate.moc"
