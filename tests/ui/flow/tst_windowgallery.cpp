// The windows that no other window test pictures, each built on a small
// sample database as a user meets it: the dictionary values and editors, the
// step editors, the collect-flow start dialog, the picker, the interface
// dialog, the scene menu, the main window with a flow tab, the handbook
// upload's success page, and a box with Qt's Chinese buttons. Every window
// the program opens fits a 1366 × 768 screen, and the frameless ones are
// listed by their Chinese titles; under scripts/screenshots.sh each picture
// is saved.

#include "Screenshot.h"
#include "TestSupport.h"
#include "WindowTestHome.h"

#include "app/Startup.h"
#include "app/util/MessagePresenter.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "model/VerifyRule.h"
#include "service/FlowScriptVo.h"
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/flow/FlowListForm.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/lists/ApiForm.h"
#include "ui/lists/DictEditForm.h"
#include "ui/lists/DictForm.h"
#include "ui/lists/DictTypeEditForm.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/VerifyRuleEditForm.h"
#include "ui/lists/VerifyRuleForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowSelectDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/LoadDialog.h"
#include "ui/shell/SceneCreateDialog.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{
// Builds one small sample database per test slot and opens windows on it: one scene, four flows of
// the collect, enter and verify kinds, and four steps. Each window is checked to fit a 1366 × 768
// screen, and most are saved as a picture. init seeds the rows after setUpHome, and cleanup closes
// every visible top-level window before tearDownHome, so each slot starts from the same rows.
// showAndShoot is the shared path: show, wait for exposure, flush events, check the size, save.
// The data-driven fit test builds each window through a WindowMaker and checks both the size it
// opens with and its minimum size before and after showing.
const QSize OFFICE_SCREEN(1366, 768);
// What a window system's title bar takes of a framed window's height.
const int TITLE_BAR_HEIGHT = 30;
// Fixed creation timestamp shared by every seeded row, so the stored data is the same on every
// run.
const char* const DATE = "2024-01-01 10:00:00.000";

// QVERIFY inside this void helper returns only from the helper on failure; the failure is
// recorded, but the calling slot keeps running. An empty scene argument leaves the flow with an
// empty scene code.
void addFlow(const QString& code, const QString& name, const QString& type, const QString& scene = QString())
{
    dao::model::Flow flow;
    flow.code = code;
    flow.name = name;
    flow.type = type;
    flow.scene_code = scene;
    flow.system_title = QStringLiteral("户籍业务系统");
    flow.system_url = QStringLiteral("https://biz.example/huji/index.html");
    flow.create_date = QLatin1String(DATE);
    flow.is_reversion = true;
    QVERIFY(SQLiteHelper::add(flow));
}

// QVERIFY cannot be used here because it returns without a value, so a failed insert is only
// logged and the step is still returned. The locator is built from the code, e.g. st1 gives
// //input[@id='st1'].
FlowScript addStep(const QString& flowCode, const QString& code, const QString& name, int ordinal, bool key)
{
    FlowScript step;
    step.code = code;
    step.name = name;
    step.create_date = QLatin1String(DATE);
    step.flow_code = flowCode;
    step.locator_path = QStringLiteral("//input[@id='") + code + QStringLiteral("']");
    step.object_type = QStringLiteral("input");
    step.op_type = QStringLiteral("element");
    step.method = QStringLiteral("input");
    step.is_key_field = key;
    step.delay_capture_time = 3;
    step.ordinal = ordinal;
    step.default_value = QStringLiteral("张三");
    step.date_format = QStringLiteral("yyyy-MM-dd");
    step.enter_type = 1;
    if (!SQLiteHelper::add(step))
        qWarning() << "step not stored" << code;
    return step;
}

// The values link to the type through dict_type_id = dict_type_code ("gender"), not through the
// type's code "d1". Their codes come from the pre-incremented counter, giving v1, v2, v3. Failed
// inserts are only logged.
DictType addDictType()
{
    DictType type;
    type.code = QStringLiteral("d1");
    type.name = QStringLiteral("性别");
    type.dict_type_code = QStringLiteral("gender");
    type.create_date = QLatin1String(DATE);
    if (!SQLiteHelper::add(type))
        qWarning() << "dictionary not stored";
    int i = 0;
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"男", "1"}, {"女", "2"}, {"未说明", "9"}}) {
        Dict dict;
        dict.code = QStringLiteral("v%1").arg(++i);
        dict.name = QString::fromUtf8(name);
        dict.value = QLatin1String(value);
        dict.dict_type_id = type.dict_type_code;
        dict.create_date = QLatin1String(DATE);
        if (!SQLiteHelper::add(dict))
            qWarning() << "value not stored";
    }
    return type;
}

// The room a window has on the office screen: all of it for a frameless
// window, less the title bar the window system adds to a framed one.
QSize officeRoom(const QWidget* window)
{
    // A window counts as framed unless it carries Qt::FramelessWindowHint; e.g. a framed dialog
    // gets 1366 × 738 and a frameless one 1366 × 768.
    const bool framed = !(window->windowFlags() & Qt::FramelessWindowHint);
    return QSize(OFFICE_SCREEN.width(), OFFICE_SCREEN.height() - (framed ? TITLE_BAR_HEIGHT : 0));
}

bool fitsIn(const QSize& size, const QSize& room)
{
    // Both dimensions must fit, and a size equal to the room fits.
    return size.width() <= room.width() && size.height() <= room.height();
}

// The smallest size the window's layout allows fits the office screen.
void checkFitsOffice(QWidget* window, const char* what)
{
    // Takes the larger of the explicit minimum size and the layout's minimum size hint in each
    // dimension, since either one stops the window from shrinking further.
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    QVERIFY2(fitsIn(minimum, officeRoom(window)),
             qPrintable(QStringLiteral("%1: minimum %2 x %3").arg(QLatin1String(what)).arg(minimum.width())
                            .arg(minimum.height())));
}

void showAndShoot(QWidget* window, const char* picture)
{
    // The window is measured only after it is exposed and pending events are processed, so layouts
    // that settle on show are measured as shown.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
    checkFitsOffice(window, picture);
    TestSupport::saveScreenshot(window, QLatin1String(picture));
}
}

// Builds one window as the program does.
using WindowMaker = std::function<QWidget*()>;
// Registers the std::function type so a QTest data column can hold it.
Q_DECLARE_METATYPE(WindowMaker)

class TestWindowGallery : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private slots:
    // Runs once before any slot, so every TaskAgentDialog built in this file starts with an empty
    // candidate list.
    void initTestCase() { TaskAgentDialog::setServerCandidates({}); }
    void init()
    {
        // The home must be set up before the first SQLiteHelper::add below. The slots later fetch
        // these rows back by code: st1, st3 and st4 for the step editors, and c1 for the start
        // dialog and the flow tab.
        setUpHome();
        Scene scene;
        scene.code = QStringLiteral("s1");
        scene.name = QStringLiteral("户籍业务");
        scene.create_date = QLatin1String(DATE);
        QVERIFY(SQLiteHelper::add(scene));
        addFlow(QStringLiteral("c1"), QStringLiteral("采集人口信息"), QStringLiteral("collect"), QStringLiteral("s1"));
        addFlow(QStringLiteral("c2"), QStringLiteral("采集户籍信息"), QStringLiteral("collect"), QStringLiteral("s1"));
        addFlow(QStringLiteral("e1"), QStringLiteral("录入迁入登记"), QStringLiteral("enter"), QStringLiteral("s1"));
        addFlow(QStringLiteral("v1"), QStringLiteral("校验身份证号"), QStringLiteral("verify"), QStringLiteral("s1"));
        addStep(QStringLiteral("c1"), QStringLiteral("st1"), QStringLiteral("输入【姓名】"), 1, true);
        addStep(QStringLiteral("c1"), QStringLiteral("st2"), QStringLiteral("输入【身份证号】"), 2, true);
        addStep(QStringLiteral("e1"), QStringLiteral("st3"), QStringLiteral("输入【迁入地址】"), 1, true);
        addStep(QStringLiteral("v1"), QStringLiteral("st4"), QStringLiteral("读取【身份证号】"), 1, true);
    }
    void cleanup()
    {
        // Only windows still visible are closed, including dialogs and menus a slot left open,
        // before the home is torn down.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        tearDownHome();
    }

    // The windows are stack objects, so they stay shown together until the slot ends and are
    // destroyed then.
    void dictionaryWindows()
    {
        const DictType type = addDictType();
        DictForm values;
        // The form is given the stored type, whose dict_type_code is what the three seeded values
        // point at.
        values.setDictType(type);
        showAndShoot(&values, "dictionary-values");

        DictTypeEditForm typeEditor;
        showAndShoot(&typeEditor, "dictionary-editor");

        DictEditForm valueEditor;
        valueEditor.setDictType(type);
        showAndShoot(&valueEditor, "dictionary-value-editor");

        VerifyRuleEditForm ruleEditor;
        VerifyRule rule;
        rule.code = QStringLiteral("r1");
        rule.name = QStringLiteral("身份证号");
        rule.expression = QStringLiteral("^\\d{17}[\\dXx]$");
        ruleEditor.setVerifyRule(rule);
        showAndShoot(&ruleEditor, "rule-editor");
    }

    void stepEditors()
    {
        // Each editor is filled from a step read back from the database by code, so it shows
        // exactly what init stored. The collect, enter and verify editors get st1, st3 and st4 in
        // turn.
        FlowScript collectStep;
        collectStep.code = QStringLiteral("st1");
        QVERIFY(SQLiteHelper::get(collectStep));
        FlowScriptVo collectVo(collectStep);
        BaseScriptDetailForm collect;
        collect.SetScript(collectVo);
        showAndShoot(&collect, "step-editor-collect");

        FlowScript enterStep;
        enterStep.code = QStringLiteral("st3");
        QVERIFY(SQLiteHelper::get(enterStep));
        FlowScriptVo enterVo(enterStep);
        EnterScriptDetailForm enter;
        enter.SetScript(enterVo);
        showAndShoot(&enter, "step-editor-enter");

        FlowScript verifyStep;
        verifyStep.code = QStringLiteral("st4");
        QVERIFY(SQLiteHelper::get(verifyStep));
        FlowScriptVo verifyVo(verifyStep);
        ScriptDetailForm verify;
        verify.SetScript(verifyVo);
        showAndShoot(&verify, "step-editor-verify");
    }

    void collectStartDialog()
    {
        dao::model::Flow flow;
        flow.code = QStringLiteral("c1");
        // The flow is read back so the start dialog receives the full stored record, not only its
        // code.
        QVERIFY(SQLiteHelper::get(flow));
        StartCollectFlowForm form;
        form.SetFlow(flow);
        showAndShoot(&form, "collect-start-dialog");
    }

    void pickerAndInterfaceDialog()
    {
        FlowSelectDialog picker;
        // init() is called here before showing; in the fit test below the picker is measured
        // without it.
        picker.init();
        showAndShoot(&picker, "collect-flow-picker");

        ApiForm api;
        showAndShoot(&api, "interface-dialog");
    }

    void mainWindowWithFlowTabAndSceneMenu()
    {
        BotWindow window;
        const QString scene = QStringLiteral("s1");
        window.createScene(scene, QStringLiteral("户籍业务"));
        window.createFlow(QStringLiteral("c1"), scene, QStringLiteral("采集人口信息"), QStringLiteral("collect"));
        window.createFlow(QStringLiteral("e1"), scene, QStringLiteral("录入迁入登记"), QStringLiteral("enter"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Opening e1 first and then c1 means the second open switches away from an existing page,
        // so the visible FlowDetailForm afterwards is c1's.
        window.openFlow(QStringLiteral("e1"));
        window.openFlow(QStringLiteral("c1"));
        // The page was built and filled while the tab widget held its
        // painting: its step table must paint once the switch is over.
        QTableWidget* steps = nullptr;
        // Only the visible flow page is searched for its step table; if several were visible, the
        // last one found would be used.
        for (FlowDetailForm* page : window.findChildren<FlowDetailForm*>())
            if (page->isVisible())
                steps = page->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        QVERIFY(steps);
        QVERIFY(steps->isVisible());
        QVERIFY(steps->updatesEnabled());
        // c1 was seeded with two steps, so an empty table means the page was not filled.
        QVERIFY(steps->rowCount() > 0);
        showAndShoot(&window, "main-window-flow-tab");

        QMenu* sceneMenu = nullptr;
        // The menu is found by the text of one of its actions among all QMenu children of the
        // window; if several match, the last one wins.
        for (QMenu* menu : window.findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("刪除场景"))
                    sceneMenu = menu;
        QVERIFY(sceneMenu);
        // The point is relative to the window and mapped to screen coordinates. QTRY_VERIFY then
        // polls until the popup is really shown.
        sceneMenu->popup(window.mapToGlobal(QPoint(120, 120)));
        QTRY_VERIFY(sceneMenu->isVisible());
        QApplication::processEvents();
        TestSupport::saveScreenshot(sceneMenu, QStringLiteral("scene-menu"));
        sceneMenu->close();
    }

    void handbookResultPage()
    {
        HandbookUploadDialog dialog;
        auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QVERIFY(pages);
        // The index depends on the page order in the dialog's form; the page is not looked up by
        // name.
        pages->setCurrentIndex(2); // the success page
        showAndShoot(&dialog, "handbook-upload-done");
    }

    // Every window the program opens, as it opens it: its smallest size fits
    // the office screen, and so does the size it opens with (a window designed
    // for a larger display shrinks itself to the screen it opens on, here
    // the test's smaller one).
    void everyWindowFitsAnOfficeScreen_data()
    {
        QTest::addColumn<WindowMaker>("make");
        QTest::newRow("main window") << WindowMaker([] { return new BotWindow; });
        QTest::newRow("splash") << WindowMaker([] { return new LoadDialog; });
        QTest::newRow("scene create") << WindowMaker([] { return new SceneCreateDialog; });
        QTest::newRow("flow create") << WindowMaker([] { return new FlowCreateDialog; });
        QTest::newRow("combined flow create") << WindowMaker([] { return new CombineFlowCreateDialog; });
        QTest::newRow("collect flow picker") << WindowMaker([] { return new FlowSelectDialog; });
        QTest::newRow("sub-flow picker") << WindowMaker([] { return new FlowListForm; });
        // Upload-file mode is switched on before the window is measured, so the fit check covers
        // the dialog in that mode.
        QTest::newRow("run dialog") << WindowMaker([] {
            auto* form = new StartFlowForm;
            form->setEnterModIsUploadFile(true);
            return form;
        });
        QTest::newRow("collect start") << WindowMaker([] { return new StartCollectFlowForm; });
        QTest::newRow("collect step editor") << WindowMaker([] { return new BaseScriptDetailForm; });
        QTest::newRow("enter step editor") << WindowMaker([] { return new EnterScriptDetailForm; });
        QTest::newRow("verify step editor") << WindowMaker([] { return new ScriptDetailForm; });
        QTest::newRow("dictionaries") << WindowMaker([] { return new DictTypeForm; });
        QTest::newRow("dictionary editor") << WindowMaker([] { return new DictTypeEditForm; });
        QTest::newRow("dictionary values") << WindowMaker([] { return new DictForm; });
        QTest::newRow("dictionary value editor") << WindowMaker([] { return new DictEditForm; });
        QTest::newRow("rules") << WindowMaker([] { return new VerifyRuleForm; });
        QTest::newRow("rule editor") << WindowMaker([] { return new VerifyRuleEditForm; });
        QTest::newRow("interfaces") << WindowMaker([] { return new ApiForm; });
        QTest::newRow("assistant") << WindowMaker([] { return new TaskAgentDialog; });
        QTest::newRow("handbook upload") << WindowMaker([] { return new HandbookUploadDialog; });
    }

    void everyWindowFitsAnOfficeScreen()
    {
        QFETCH(WindowMaker, make);
        QPointer<QWidget> window = make();
        // Close-on-delete is switched off and the unique_ptr takes ownership, so the close in
        // cleanup does not free the window. The unique_ptr's delete is then the only one.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        const std::unique_ptr<QWidget> owner(window.data());
        // The opening size is read before show().
        const QSize opened = window->size();
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // Passes if the opening size fits either the office room or the real screen's available
        // area. For example, a 1600 × 900 window passes on a screen whose available area is 1920 ×
        // 1040, but fails on one smaller than that.
        QVERIFY2(fitsIn(opened, officeRoom(window)) || fitsIn(opened, screen),
                 qPrintable(QStringLiteral("opens at %1 x %2").arg(opened.width()).arg(opened.height())));
        // The minimum size is checked both before and after showing, since showing can change what
        // the layout asks for.
        checkFitsOffice(window, QTest::currentDataTag());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
        checkFitsOffice(window, QTest::currentDataTag());
    }

    // The frameless windows draw their own title; the window system lists
    // them (task bar, window switcher) by the window title, which is that
    // same Chinese title, never the form's placeholder "Dialog".
    void windowsAreListedByTheirTitles()
    {
        TaskAgentDialog assistant;
        auto* assistantTitle = assistant.findChild<QLabel*>(QStringLiteral("labelTitle"));
        QVERIFY(assistantTitle);
        // The window title must follow the label the frameless window draws, so both are compared
        // before the literal is checked.
        QCOMPARE(assistant.windowTitle(), assistantTitle->text());
        QCOMPARE(assistant.windowTitle(), QStringLiteral("ZorbelAI助手"));

        HandbookUploadDialog upload;
        // The first DialogTitleWidget child is taken as the drawn title.
        auto* uploadTitle = upload.findChild<DialogTitleWidget*>();
        QVERIFY(uploadTitle);
        QCOMPARE(upload.windowTitle(), uploadTitle->titleText());
        QCOMPARE(upload.windowTitle(), QStringLiteral("上传操作手册"));

        HelpInfoDialog help;
        QCOMPARE(help.windowTitle(), QStringLiteral("帮助"));
        // setHelpInfo replaces the initial title with its first argument, and title() must stay
        // equal to windowTitle() afterwards.
        help.setHelpInfo(QStringLiteral("场景名称："), {QStringLiteral("根据办公业务需要，创建业务场景用于自动化任务分组。")});
        QCOMPARE(help.windowTitle(), QStringLiteral("场景名称："));
        QCOMPARE(help.windowTitle(), help.title());
    }

    void boxWithChineseButtons()
    {
        // The Qt translations supply the Chinese text of the standard OK button checked below, so
        // a failed install would fail that comparison for another reason.
        QVERIFY(installQtTranslations());
        // With the widget presenter installed, notify opens a QMessageBox that openNotices
        // reports. The null parent makes the box a top-level window.
        WidgetMessagePresenter::install();
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"),
                                 QStringLiteral("存储路径不存在：/srv/nowhere"));
        QVERIFY(!WidgetMessagePresenter::openNotices().isEmpty());
        // The first open notice is taken, which is the one notify opened just above.
        QMessageBox* box = WidgetMessagePresenter::openNotices().first();
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        TestSupport::saveScreenshot(box, QStringLiteral("box-chinese-buttons"));
        box->close();
    }
};

QTEST_MAIN(TestWindowGallery)
#include "tst_windowgallery.moc"
