// Building the program's windows prints no "QMetaObject::connectSlotsByName:
// No matching signal" warning: every slot named on_<object>_<signal> has its
// object in the form.

#include "TestSupport.h"
#include "WindowTestHome.h"

#include "legacy/MainWindow.h"
#include "model/Flow.h"
#include "ui/assistant/HandbookDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/lists/CompTaskForm.h"
#include "ui/lists/DictForm.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/TodoTaskForm.h"
#include "ui/lists/VerifyRuleEditForm.h"
#include "ui/lists/VerifyRuleForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowSelectDialog.h"
#include "ui/shell/HomeDialog.h"
#include "ui/shell/LoadDialog.h"
#include "ui/shell/SceneCreateDialog.h"

#include <QtTest>

#include <functional>
#include <memory>

using WindowFactory = std::function<QWidget*()>;
// The std::function type has to be registered as a metatype before it can serve as a QTest data
// column.
Q_DECLARE_METATYPE(WindowFactory)

class TestConnectByName : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private slots:
    // This runs once, before any row builds a TaskAgentDialog.
    void initTestCase() { TaskAgentDialog::setServerCandidates({}); }
    // Each row builds its window in a fresh home, and the home is removed after the row.
    void init() { setUpHome(); }
    void cleanup() { tearDownHome(); }

    void noWarningWhileBuilding_data()
    {
        // Rows hold factories instead of built windows. Construction therefore runs inside the
        // test function, while the capture is active.
        QTest::addColumn<WindowFactory>("make");
        // This row also calls SetFlow, so connections made while a flow is loaded are covered too.
        QTest::newRow("flow page") << WindowFactory([] {
            auto* page = new FlowDetailForm();
            dao::model::Flow flow;
            flow.code = QStringLiteral("f1");
            flow.type = QStringLiteral("collect");
            page->SetFlow(flow);
            return page;
        });
        // The older MainWindow is checked as well as BotWindow.
        QTest::newRow("older window") << WindowFactory([] { return new MainWindow(); });
        QTest::newRow("main window") << WindowFactory([] { return new BotWindow(); });
        QTest::newRow("combined tab") << WindowFactory([] { return new CombineFlowForm(QStringLiteral("m1")); });
        QTest::newRow("flow dialog") << WindowFactory([] { return new FlowCreateDialog(); });
        QTest::newRow("scene dialog") << WindowFactory([] { return new SceneCreateDialog(); });
        QTest::newRow("combined dialog") << WindowFactory([] { return new CombineFlowCreateDialog(); });
        QTest::newRow("picker") << WindowFactory([] { return new FlowSelectDialog(); });
        QTest::newRow("home") << WindowFactory([] { return new HomeDialog(); });
        QTest::newRow("splash") << WindowFactory([] { return new LoadDialog(); });
        QTest::newRow("run dialog") << WindowFactory([] { return new StartFlowForm(); });
        QTest::newRow("collect start") << WindowFactory([] { return new StartCollectFlowForm(); });
        QTest::newRow("collect step") << WindowFactory([] { return new BaseScriptDetailForm(); });
        QTest::newRow("enter step") << WindowFactory([] { return new EnterScriptDetailForm(); });
        QTest::newRow("verify step") << WindowFactory([] { return new ScriptDetailForm(); });
        QTest::newRow("dictionaries") << WindowFactory([] { return new DictTypeForm(); });
        QTest::newRow("dictionary values") << WindowFactory([] { return new DictForm(); });
        QTest::newRow("rules") << WindowFactory([] { return new VerifyRuleForm(); });
        QTest::newRow("rule editor") << WindowFactory([] { return new VerifyRuleEditForm(); });
        QTest::newRow("to-do") << WindowFactory([] { return new TodoTaskForm(); });
        QTest::newRow("completed") << WindowFactory([] { return new CompTaskForm(); });
        QTest::newRow("handbook") << WindowFactory([] { return new HandbookDialog(); });
        QTest::newRow("assistant") << WindowFactory([] { return new TaskAgentDialog(); });
    }

    void noWarningWhileBuilding()
    {
        QFETCH(WindowFactory, make);
        // The capture starts before make(), so every message printed during construction is
        // collected.
        TestSupport::DebugCapture capture;
        // The window is deleted when the row ends.
        std::unique_ptr<QWidget> window(make());
        QVERIFY(window);
        QStringList bad;
        // Only lines that mention connectSlotsByName fail the row; any other debug output is
        // ignored.
        for (const QString& line : capture.lines())
            if (line.contains(QStringLiteral("connectSlotsByName")))
                bad << line;
        // On failure, the message lists every offending line, one per line.
        QVERIFY2(bad.isEmpty(), qPrintable(bad.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestConnectByName)
#include "tst_connectbyname.moc"
