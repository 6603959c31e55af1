/*
 * Drives the flow create/modify dialog and the collect-flow picker through their named child
 * widgets. ShellFixture sets up the data in init, tears it down in cleanup, and starts the main
 * window inside each test. A test seeds scenes and flows, starts the window, and opens the dialog
 * either from a menu action or through showCreate/showUpdate. It then types and clicks, and checks
 * the stored Flow row, the links reported by fx.links, the navigation tree and the message
 * requests captured by fx.answerer. Refusals come from fx.refuse and are lifted by dropping the
 * trigger it created, so a refused save can be retried in the same test.
 */
#include "tst_flowmgmt_shell.h"

#include "RowButtons.h"

#include "model/FlowTypeConst.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowSelectDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/SceneCreateDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>

// Lets the list carried by the picker's flowSelected signal sit in a QVariant, so
// spy.at(i).at(0).value<QList<dao::model::Flow>>() can read it back; initTestCase also registers
// the type at run time.
Q_DECLARE_METATYPE(QList<dao::model::Flow>)

// The flow dialog and the collect-flow picker, driven through their widgets
// against a real database and the real main window.
class TestFlowCreateDialog : public QObject
{
    Q_OBJECT

private:
    // Shared by every test function; because init and cleanup run around each function and each
    // data row, no row sees the rows or windows of another.
    ShellFixture fx;

    // Both dialogs are read from theAppContext on every call, so they can be used only after
    // fx.startWindow has built the context; constructionNeedsNoContext shows the context is still
    // null before that call.
    FlowCreateDialog* dialog() { return theAppContext->flowCreateDialog; }
    FlowSelectDialog* picker() { return theAppContext->flowSelectDialog; }

    // Looks up a descendant by object name and type; a miss calls qFatal, which stops the whole
    // test binary instead of failing one test, because every caller uses the pointer without
    // checking it.
    template <class T>
    T* child(QWidget* parent, const char* name)
    {
        T* widget = parent->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    // Same lookup, limited to the flow dialog, so it carries the same need for a built context as
    // dialog().
    template <class T>
    T* w(const char* name) { return child<T>(dialog(), name); }

    // Sends a real left-button press and release to the named button, so the click goes through
    // the button's own event handling and the signals wired to it, as a user's click would.
    void click(QWidget* parent, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(parent, button), Qt::LeftButton);
    }

    // The picker's rows: "scene|name".
    QStringList pickerRows()
    {
        // Column 0 is the check cell, column 1 the scene name and column 2 the flow name; a flow
        // whose scene is not stored shows an empty scene name, giving rows such as "|Alpha".
        auto* table = child<QTableWidget>(picker(), "tableWidgetFlow");
        QStringList rows;
        for (int i = 0; i < table->rowCount(); ++i)
            rows << table->item(i, 1)->text() + QLatin1Char('|') + table->item(i, 2)->text();
        return rows;
    }

    void toggleInPicker(const QString& name)
    {
        // Toggles the check cell of the first row whose name matches, so calling it twice on one
        // name unchecks it. QFAIL returns only from this helper: the failure is recorded, but the
        // calling test goes on running.
        auto* table = child<QTableWidget>(picker(), "tableWidgetFlow");
        for (int i = 0; i < table->rowCount(); ++i) {
            if (table->item(i, 2)->text() == name) {
                RowButtons::toggle(table, i, 0);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("not in the picker: ") + name));
    }

    // "添加", check the flows in this order, "确定".
    void addSources(const QStringList& names)
    {
        // Each call is one full round with the picker. The hidden check afterwards shows that
        // confirming closed the picker and handed the picked flows to the dialog.
        click(dialog(), "pushButtonCollectFlowAdd");
        QVERIFY(picker()->isVisible());
        for (const QString& name : names)
            toggleInPicker(name);
        click(picker(), "pushButtonConfirm");
        QVERIFY(picker()->isHidden());
    }

    QStringList listedSources()
    {
        // Reads the codes kept under Qt::UserRole rather than the shown names, so the order and
        // any duplicates can be compared with the codes given to fx.addFlow.
        QStringList codes;
        auto* list = w<QListWidget>("listWidgetCollectFlow");
        for (int i = 0; i < list->count(); ++i)
            codes << list->item(i)->data(Qt::UserRole).toString();
        return codes;
    }

    void setName(const QString& name)
    {
        // Clears before typing so the edit ends up holding exactly name; with an empty name the
        // edit stays empty, which the empty-name refusals rely on.
        w<QLineEdit>("lineEditName")->clear();
        ShellFixture::type(w<QLineEdit>("lineEditName"), name);
    }

    // Takes the first DialogTitleWidget under the dialog; the same widget shows "创建自动化任务" in
    // create mode and "修改自动化任务" in modify mode.
    QString title() { return dialog()->findChild<DialogTitleWidget*>()->titleText(); }

    // Visible bubbles of the dialog under test, told by their titles (the
    // home page shows tour bubbles of its own).
    static int visibleBubbles()
    {
        // The bubbles are top-level windows rather than children of the dialog, so they are found
        // through QApplication::topLevelWidgets and counted only when visible and carrying one of
        // these three titles.
        const QStringList titles{QStringLiteral("选择场景："), QStringLiteral("任务类型："), QStringLiteral("选择浏览器：")};
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* bubble = qobject_cast<HelpInfoDialog*>(widget);
            if (bubble && bubble->isVisible() && titles.contains(bubble->title()))
                ++n;
        }
        return n;
    }

    // Scene S1 "场景一" and three collect flows to pick from.
    void addSample()
    {
        // All three flows belong to S1; pickerKeepsClickOrder expects the picker to list them as
        // 采集甲, 采集乙, 采集丙, in that order.
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("CA"), QStringLiteral("S1"), QStringLiteral("采集甲"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("CB"), QStringLiteral("S1"), QStringLiteral("采集乙"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("CC"), QStringLiteral("S1"), QStringLiteral("采集丙"), FlowTypeConst::COLLECT);
    }

private slots:
    // Registration at run time is what lets QSignalSpy store the list argument of flowSelected;
    // Q_DECLARE_METATYPE alone only makes the type usable in QVariant.
    void initTestCase() { qRegisterMetaType<QList<dao::model::Flow>>(); }
    // Runs before each test function and before each row of a data-driven one, so every row starts
    // from its own setup.
    void init() { fx.setUp(false); }
    void cleanup() { fx.tearDown(); }

    // The dialogs are built while the context is still being built, so none
    // may reach it then; the flow dialog meets the picker on first use.
    void constructionNeedsNoContext()
    {
        // The three constructors below therefore run while theAppContext is null, as they do while
        // the context itself is being built.
        QVERIFY(!theAppContext);
        std::unique_ptr<FlowCreateDialog> standalone(new FlowCreateDialog(nullptr));
        std::unique_ptr<FlowSelectDialog> ownPicker(new FlowSelectDialog(nullptr));
        std::unique_ptr<SceneCreateDialog> sceneDialog(new SceneCreateDialog(nullptr));
        addSample();
        fx.startWindow();

        // standalone is a separate instance from the context's dialog; its add button still opens
        // the context's picker, and the picked flow lands in this instance's list, not in the
        // context's dialog.
        standalone->showCreate();
        QTest::mouseClick(child<QPushButton>(standalone.get(), "pushButtonCollectFlowAdd"), Qt::LeftButton);
        QVERIFY(picker()->isVisible());
        toggleInPicker(QStringLiteral("采集乙"));
        click(picker(), "pushButtonConfirm");
        auto* list = child<QListWidget>(standalone.get(), "listWidgetCollectFlow");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("采集乙"));
        QCOMPARE(list->item(0)->data(Qt::UserRole).toString(), QStringLiteral("CB"));
    }

    // Create mode, per type: what lands in the row, in the tree and in the
    // links. The values of hidden pages are written all the same; links only
    // for an enter flow, in the order the sources were checked.
    void create_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("modeIndex");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("collect") << QStringLiteral("radioButtonFlowCollect") << FlowTypeConst::COLLECT << 1
                                 << QStringLiteral("todoList") << QStringLiteral("30") << QStringList();
        // Links read "code:position", with positions counting from 0 in the order the sources were
        // checked: CB then CA gives CB:0, CA:1. The collect and verify rows fill the same source
        // list but must store no links.
        QTest::newRow("enter") << QStringLiteral("radioButtonFlowEnter") << FlowTypeConst::ENTER << 0
                               << QStringLiteral("no") << QString()
                               << QStringList{QStringLiteral("CB:0"), QStringLiteral("CA:1")};
        QTest::newRow("verify") << QStringLiteral("radioButtonFlowVerify") << FlowTypeConst::VERIFY << 0
                                << QStringLiteral("no") << QStringLiteral("abc") << QStringList();
    }

    void create()
    {
        QFETCH(QString, radio);
        QFETCH(QString, type);
        QFETCH(int, modeIndex);
        QFETCH(QString, mode);
        QFETCH(QString, frequency);
        QFETCH(QStringList, links);
        addSample();
        fx.startWindow();

        // Selecting S1 before the menu action makes the dialog preselect 场景一 in its scene box,
        // which the check below relies on.
        fx.select(QStringLiteral("S1"));
        fx.menuAction(fx.window()->sceneMenu(), QStringLiteral("创建自动化任务"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(title(), QStringLiteral("创建自动化任务"));
        QCOMPARE(w<QComboBox>("comboBoxScene")->currentText(), QStringLiteral("场景一"));
        setName(QStringLiteral("新任务"));
        ShellFixture::type(w<QLineEdit>("lineEditSystemTitle"), QStringLiteral("业务系统"));
        ShellFixture::type(w<QLineEdit>("lineEditSystemUrl"), QStringLiteral("https://biz.example/"));
        w<QComboBox>("comboBoxStorageMode")->setCurrentIndex(modeIndex);
        w<QLineEdit>("lineEditFrenquency")->setText(frequency);

        // Sources listed on the enter page: checked B, then A, then A again
        // from a second picking (listed once).
        w<QRadioButton>("radioButtonFlowEnter")->click();
        // Choosing the enter type switches the typed-fields tab to page 1, the page that holds the
        // source list.
        QCOMPARE(w<QTabWidget>("tabWidgetTypedFields")->currentIndex(), 1);
        addSources({QStringLiteral("采集乙"), QStringLiteral("采集甲")});
        // The second round checks 采集甲 again, and the list still holds a single CA after CB: a
        // repeated source neither doubles nor moves.
        addSources({QStringLiteral("采集甲")});
        QCOMPARE(listedSources(), (QStringList{QStringLiteral("CB"), QStringLiteral("CA")}));
        if (type == FlowTypeConst::ENTER)
            TestSupport::saveScreenshot(dialog(), QStringLiteral("flow-create-dialog"));

        // Only now is the row's own type chosen; for collect and verify the enter page is left
        // hidden with its list still filled, and the save must still write no links.
        w<QRadioButton>(radio.toLatin1().constData())->click();
        click(dialog(), "pushButtonConfirm");
        // An empty request list means the save asked for no message box at all.
        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(dialog()->isHidden());

        dao::model::Flow flow;
        QVERIFY(FlowService().findByName(flow, QStringLiteral("新任务")));
        // Only the length of the generated code is checked: 32 characters.
        QCOMPARE(flow.code.size(), 32);
        QCOMPARE(flow.type, type);
        QCOMPARE(flow.scene_code, QStringLiteral("S1"));
        QCOMPARE(flow.system_title, QStringLiteral("业务系统"));
        QCOMPARE(flow.system_url, QStringLiteral("https://biz.example/"));
        // This test never sets the browser type, the enter type or the description, so these three
        // checks pin the values the dialog writes when they are left alone.
        QCOMPARE(flow.browser_type, QStringLiteral("qax"));
        QCOMPARE(flow.storage_mode, mode);
        QCOMPARE(flow.frenquency, frequency);
        QCOMPARE(flow.enter_type, QStringLiteral("collect"));
        QCOMPARE(flow.description, QString(QLatin1String("")));
        QVERIFY(!flow.create_date.isEmpty());
        QVERIFY(!flow.is_reversion);
        QCOMPARE(fx.links(flow.code), links);
        // The new flow must show up under S1 in the navigation tree and get its own open tab.
        QVERIFY(fx.flowRows(QStringLiteral("S1")).contains(flow.code));
        QVERIFY(fx.tabOpen(flow.code));
    }

    // With no scene stored the dialog proposes "默认场景" and creates it.
    void createWithDefaultScene()
    {
        fx.startWindow();
        dialog()->showCreate();
        // The box has no items, yet its current text is 默认场景, so the proposal is edit text only;
        // the scene is stored when confirm is clicked.
        QCOMPARE(w<QComboBox>("comboBoxScene")->count(), 0);
        QCOMPARE(w<QComboBox>("comboBoxScene")->currentText(), QStringLiteral("默认场景"));
        setName(QStringLiteral("任务"));
        click(dialog(), "pushButtonConfirm");
        QVERIFY(dialog()->isHidden());
        Scene scene;
        QVERIFY(SceneService().findByName(scene, QStringLiteral("默认场景")));
        QVERIFY(fx.sceneRows().contains(scene.code));
        dao::model::Flow flow;
        QVERIFY(FlowService().findByName(flow, QStringLiteral("任务")));
        QCOMPARE(flow.scene_code, scene.code);
        QCOMPARE(fx.flowRows(scene.code), QStringList{flow.code});
    }

    void createRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refuse"); // table whose inserts fail, "" for none
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sceneStored");
        // An empty name is refused before anything is stored, so 新场景 is not created either.
        QTest::newRow("empty name") << QString() << QString() << QStringLiteral("请输入流程名称") << false;
        // 采集甲 is taken by CA from addSample; the new scene has already been stored when the name
        // is refused, hence true.
        QTest::newRow("taken name") << QStringLiteral("采集甲") << QString()
                                    << QStringLiteral("流程名称已存在，请尝试其他流程名称。") << true;
        // Inserts into Scene are refused, so 新场景 cannot be stored and the warning reads 选择正确的场景.
        QTest::newRow("scene not stored") << QStringLiteral("任务") << QStringLiteral("Scene")
                                          << QStringLiteral("选择正确的场景") << false;
        // Only inserts into Flow are refused, so the scene goes in first and stays after the
        // failed flow insert.
        QTest::newRow("flow not stored") << QStringLiteral("任务") << QStringLiteral("Flow") << QStringLiteral("保存失败")
                                         << true;
    }

    // Refusals: a warning titled "创建流程", the dialog stays open with what
    // was typed, no flow is stored; a scene created before the refusal stays.
    void createRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, refuse);
        QFETCH(QString, text);
        QFETCH(bool, sceneStored);
        addSample();
        // The refusal is in place before startWindow and applies to every INSERT into that table,
        // as no condition is given.
        if (!refuse.isEmpty())
            fx.refuse(QStringLiteral("INSERT"), refuse);
        fx.startWindow();
        const int flowsBefore = fx.count(QStringLiteral("Flow"));

        dialog()->showCreate();
        // 新场景 is not stored yet, so confirming has to store it before the flow; sceneStored
        // records whether that happened before the refusal.
        w<QComboBox>("comboBoxScene")->setEditText(QStringLiteral("新场景"));
        setName(name);
        click(dialog(), "pushButtonConfirm");

        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("创建流程"));
        QCOMPARE(fx.answerer->requests.first().text, text);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(w<QLineEdit>("lineEditName")->text(), name);
        QCOMPARE(fx.count(QStringLiteral("Flow")), flowsBefore);
        Scene scene;
        QCOMPARE(SceneService().findByName(scene, QStringLiteral("新场景")), sceneStored);
        // When no scene is expected both sides are false and the tree is not consulted; when one
        // is, its code must appear among the tree's scene rows.
        QCOMPARE(sceneStored && fx.sceneRows().contains(scene.code), sceneStored);
    }

    // An enter flow and its sources are stored together: a refused source
    // stores nothing, leaves the tree as it was and keeps the dialog open;
    // the next try stores all.
    void createEnterFlowWithRefusedLink()
    {
        addSample();
        fx.startWindow();
        const QStringList rowsBefore = fx.flowRows(QStringLiteral("S1"));
        const int flowsBefore = fx.count(QStringLiteral("Flow"));
        fx.select(QStringLiteral("S1"));
        fx.menuAction(fx.window()->sceneMenu(), QStringLiteral("创建自动化任务"));
        setName(QStringLiteral("录入任务"));
        w<QRadioButton>("radioButtonFlowEnter")->click();
        addSources({QStringLiteral("采集乙"), QStringLiteral("采集甲")});

        // The condition refuses only the CA link; CB comes first and could be written, so the zero
        // link count and the unchanged flow count below show that the flow row and the CB link
        // were undone together.
        fx.refuse(QStringLiteral("INSERT"), QStringLiteral("EnterCollectFlow"), QStringLiteral("NEW.collect_flow_id = 'CA'"));
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("创建流程"));
        QCOMPARE(fx.answerer->requests.first().text, QStringLiteral("保存失败"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(w<QLineEdit>("lineEditName")->text(), QStringLiteral("录入任务"));
        QCOMPARE(listedSources(), (QStringList{QStringLiteral("CB"), QStringLiteral("CA")}));
        QCOMPARE(fx.count(QStringLiteral("Flow")), flowsBefore);
        QCOMPARE(fx.count(QStringLiteral("EnterCollectFlow")), 0);
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), rowsBefore);

        // The refusal lives in a trigger named refuse_<event>_<table>; dropping it lets the same,
        // still filled dialog save on the next click.
        QVERIFY(QSqlQuery(orm::Database::connection()).exec(QStringLiteral("DROP TRIGGER \"refuse_INSERT_EnterCollectFlow\"")));
        click(dialog(), "pushButtonConfirm");
        QVERIFY(dialog()->isHidden());
        dao::model::Flow flow;
        QVERIFY(FlowService().findByName(flow, QStringLiteral("录入任务")));
        QCOMPARE(fx.links(flow.code), (QStringList{QStringLiteral("CB:0"), QStringLiteral("CA:1")}));
        // The tree gains exactly one entry, the new flow's code, appended after the rows that were
        // there before.
        QCOMPARE(fx.flowRows(QStringLiteral("S1")), rowsBefore + QStringList{flow.code});
    }

    // Modify mode: the stored row is read again at save time, and only the
    // members the dialog shows are written.
    void modify_data()
    {
        // storedType is the type given to flow F, scenario picks what the test does in the dialog,
        // and type and links are what must be stored afterwards.
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("links");
        // A collect flow linked to CA still has CA:0 after a rename, so modify mode keeps the
        // links of a flow that is not an enter flow.
        QTest::newRow("collect keeps its links") << FlowTypeConst::COLLECT << QStringLiteral("rename") << FlowTypeConst::COLLECT
                                                 << QStringList{QStringLiteral("CA:0")};
        // The verify flow starts without links; sources checked 丙, 乙, 甲 give CC:0, CB:1, CA:2.
        QTest::newRow("verify becomes enter") << FlowTypeConst::VERIFY << QStringLiteral("toEnter") << FlowTypeConst::ENTER
                                              << QStringList{QStringLiteral("CC:0"), QStringLiteral("CB:1"),
                                                             QStringLiteral("CA:2")};
        // The enter flow starts with CA and CB; removing list row 0 (CA) and then adding 采集丙
        // leaves CB:0, CC:1.
        QTest::newRow("enter replaces its links")
            << FlowTypeConst::ENTER << QStringLiteral("replaceLinks") << FlowTypeConst::ENTER
            << QStringList{QStringLiteral("CB:0"), QStringLiteral("CC:1")};
    }

    void modify()
    {
        QFETCH(QString, storedType);
        QFETCH(QString, scenario);
        QFETCH(QString, type);
        QFETCH(QStringList, links);
        addSample();
        dao::model::Flow stored = fx.addFlow(QStringLiteral("F"), QStringLiteral("S1"), QStringLiteral("旧名"), storedType);
        stored.system_title = QStringLiteral("旧系统");
        stored.system_url = QStringLiteral("https://old.example/");
        stored.storage_mode = QStringLiteral("todoList");
        stored.frenquency = QStringLiteral("15");
        stored.system_icon = QStringLiteral("icon.png");
        // The extra fields are written to the stored row after fx.addFlow, so the dialog has to
        // read them from the database when it opens.
        QVERIFY(SQLiteHelper::update(stored));
        // Verify flows get no links, enter flows get CA and CB, and collect flows get CA alone.
        if (storedType != FlowTypeConst::VERIFY)
            fx.link(QStringLiteral("F"), storedType == FlowTypeConst::ENTER
                                             ? QStringList{QStringLiteral("CA"), QStringLiteral("CB")}
                                             : QStringList{QStringLiteral("CA")});
        fx.startWindow();

        fx.select(QStringLiteral("F"));
        fx.menuAction(fx.window()->flowMenu(), QStringLiteral("修改"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(title(), QStringLiteral("修改自动化任务"));
        QCOMPARE(w<QLineEdit>("lineEditName")->text(), QStringLiteral("旧名"));
        QCOMPARE(w<QComboBox>("comboBoxScene")->count(), 1);
        QCOMPARE(w<QComboBox>("comboBoxScene")->currentText(), QStringLiteral("场景一"));
        QCOMPARE(w<QLineEdit>("lineEditSystemUrl")->text(), QStringLiteral("https://old.example/"));
        QCOMPARE(w<QComboBox>("comboBoxStorageMode")->currentText(), QStringLiteral("输出到待办工作"));
        QCOMPARE(w<QLineEdit>("lineEditFrenquency")->text(), QStringLiteral("15"));
        // The dialog's list must equal the stored links with their ":position" suffix cut off; for
        // example CA:0, CB:1 becomes CA, CB.
        QCOMPARE(listedSources(), fx.links(QStringLiteral("F")).replaceInStrings(QRegularExpression(":\\d+$"), QString()));

        setName(QStringLiteral("新名"));
        w<QLineEdit>("lineEditSystemTitle")->setText(QStringLiteral("新系统"));
        if (scenario == QStringLiteral("toEnter")) {
            w<QRadioButton>("radioButtonFlowEnter")->click();
            addSources({QStringLiteral("采集丙"), QStringLiteral("采集乙"), QStringLiteral("采集甲")});
        } else if (scenario == QStringLiteral("replaceLinks")) {
            auto* list = w<QListWidget>("listWidgetCollectFlow");
            list->setCurrentRow(0);
            click(dialog(), "pushButtonCollectFlowRemove");
            addSources({QStringLiteral("采集丙")});
        }

        // Meanwhile the extension finished a recording of this flow.
        QSqlQuery(orm::Database::connection())
            .exec(QStringLiteral("UPDATE Flow SET is_reversion = 1, execution_cycle = 'daily' WHERE code = 'F'"));

        click(dialog(), "pushButtonConfirm");
        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(dialog()->isHidden());

        const dao::model::Flow now = fx.storedFlow(QStringLiteral("F"));
        QCOMPARE(now.name, QStringLiteral("新名"));
        QCOMPARE(now.system_title, QStringLiteral("新系统"));
        QCOMPARE(now.type, type);
        QCOMPARE(now.storage_mode, QStringLiteral("todoList"));
        QCOMPARE(now.frenquency, QStringLiteral("15"));
        QVERIFY(now.is_reversion);
        QCOMPARE(now.execution_cycle, QStringLiteral("daily"));
        QCOMPARE(now.scene_code, QStringLiteral("S1"));
        QCOMPARE(now.description, stored.description);
        QCOMPARE(now.create_date, stored.create_date);
        QCOMPARE(now.system_icon, QStringLiteral("icon.png"));
        QCOMPARE(fx.links(QStringLiteral("F")), links);
        // fx.entry gives the tree entry of F; its text must follow the new name at once, without
        // the window being restarted.
        QCOMPARE(fx.entry(QStringLiteral("F"))->getText(), QStringLiteral("新名"));
    }

    // The row and its links change together: a refused link (or a refused
    // row) keeps the old name, links and tree entry, and the dialog stays
    // open with what was typed so that the user can try again.
    void modifyLinksAtomically_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("when");
        // The first row refuses only the insert of the CC link, which the new list adds; the
        // second row passes an empty condition, so every UPDATE of Flow is refused.
        QTest::newRow("link refused") << QStringLiteral("INSERT") << QStringLiteral("EnterCollectFlow")
                                      << QStringLiteral("NEW.collect_flow_id = 'CC'");
        QTest::newRow("row refused") << QStringLiteral("UPDATE") << QStringLiteral("Flow") << QString();
    }

    void modifyLinksAtomically()
    {
        QFETCH(QString, event);
        QFETCH(QString, table);
        QFETCH(QString, when);
        addSample();
        fx.addFlow(QStringLiteral("E"), QStringLiteral("S1"), QStringLiteral("录入"), FlowTypeConst::ENTER);
        fx.link(QStringLiteral("E"), {QStringLiteral("CA"), QStringLiteral("CB")});
        const QStringList old = fx.links(QStringLiteral("E"));
        fx.startWindow();
        fx.select(QStringLiteral("E"));
        // showUpdate is called directly instead of through the flow menu; it reads the entry E
        // selected just before.
        dialog()->showUpdate();
        setName(QStringLiteral("改名"));
        w<QListWidget>("listWidgetCollectFlow")->setCurrentRow(0);
        click(dialog(), "pushButtonCollectFlowRemove");
        addSources({QStringLiteral("采集丙")});
        // With CA removed and CC added, the list now differs from the stored CA:0, CB:1, so saving
        // has to replace the links.
        QCOMPARE(listedSources(), (QStringList{QStringLiteral("CB"), QStringLiteral("CC")}));

        fx.refuse(event, table, when);
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().text, QStringLiteral("保存失败"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(w<QLineEdit>("lineEditName")->text(), QStringLiteral("改名"));
        QCOMPARE(listedSources(), (QStringList{QStringLiteral("CB"), QStringLiteral("CC")}));
        // old was read before any edit, so equality shows that any deletes done as part of the
        // replacement were undone as well.
        QCOMPARE(fx.links(QStringLiteral("E")), old);
        QCOMPARE(fx.storedFlow(QStringLiteral("E")).name, QStringLiteral("录入"));
        QCOMPARE(fx.entry(QStringLiteral("E"))->getText(), QStringLiteral("录入"));

        // The name is built from this row's event and table, for example refuse_UPDATE_Flow for
        // the row-refused case.
        QVERIFY(QSqlQuery(orm::Database::connection())
                    .exec(QStringLiteral("DROP TRIGGER \"refuse_%1_%2\"").arg(event, table)));
        click(dialog(), "pushButtonConfirm");
        QVERIFY(dialog()->isHidden());
        // After the retry CB keeps position 0 and CC takes position 1.
        QCOMPARE(fx.links(QStringLiteral("E")), (QStringList{QStringLiteral("CB:0"), QStringLiteral("CC:1")}));
        QCOMPARE(fx.storedFlow(QStringLiteral("E")).name, QStringLiteral("改名"));
        QCOMPARE(fx.entry(QStringLiteral("E"))->getText(), QStringLiteral("改名"));
    }

    // Stored output modes are shown by their text; a mode the box does not
    // list is kept by a save that leaves the box alone.
    void outputMode_data()
    {
        // stored is written into storage_mode before the dialog opens, text is what the box then
        // shows, the two booleans say which widgets are shown, and saved is storage_mode after a
        // confirm that leaves the box alone.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pathShown");
        QTest::addColumn<bool>("frequencyShown");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no") << QStringLiteral("no") << QStringLiteral("无") << false << false << QStringLiteral("no");
        QTest::newRow("todoList") << QStringLiteral("todoList") << QStringLiteral("输出到待办工作") << false << true
                                  << QStringLiteral("todoList");
        // Only api shows the storage path, while every listed mode other than "no" shows the
        // frequency.
        QTest::newRow("api") << QStringLiteral("api") << QStringLiteral("输出到接口") << true << true << QStringLiteral("api");
        QTest::newRow("localFile") << QStringLiteral("localFile") << QStringLiteral("输出到文件") << false << true
                                   << QStringLiteral("localFile");
        // Shown as "无"; a save that leaves the box alone keeps what is stored.
        QTest::newRow("empty") << QString() << QStringLiteral("无") << false << false << QString();
        // ftp is not a listed mode: it is shown as 无 with neither widget, yet a save that leaves
        // the box alone keeps it.
        QTest::newRow("unknown") << QStringLiteral("ftp") << QStringLiteral("无") << false << false << QStringLiteral("ftp");
    }

    void outputMode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QFETCH(bool, pathShown);
        QFETCH(bool, frequencyShown);
        QFETCH(QString, saved);
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        dao::model::Flow flow = fx.addFlow(QStringLiteral("F"), QStringLiteral("S1"), QStringLiteral("采集"), FlowTypeConst::COLLECT);
        flow.storage_mode = stored;
        // The path is set for every row, even where its field stays hidden, so the test can check
        // that the dialog loads it and that the save keeps it.
        flow.storage_path = QStringLiteral("https://api.example/in");
        QVERIFY(SQLiteHelper::update(flow));
        fx.startWindow();

        fx.select(QStringLiteral("F"));
        dialog()->showUpdate();
        auto* box = w<QComboBox>("comboBoxStorageMode");
        QCOMPARE(box->currentText(), text);
        // isHidden reads each widget's own hidden flag, so these checks do not depend on whether a
        // parent page happens to be shown at the moment.
        QCOMPARE(!w<QLineEdit>("lineEditStoragePath")->isHidden(), pathShown);
        QCOMPARE(!w<QLabel>("labelStoragePath")->isHidden(), pathShown);
        QCOMPARE(!w<QLineEdit>("lineEditFrenquency")->isHidden(), frequencyShown);
        QCOMPARE(!w<QLabel>("labelFrenquencyUnit")->isHidden(), frequencyShown);
        QCOMPARE(w<QLineEdit>("lineEditStoragePath")->text(), QStringLiteral("https://api.example/in"));
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.storedFlow(QStringLiteral("F")).storage_mode, saved);
        QCOMPARE(fx.storedFlow(QStringLiteral("F")).storage_path, QStringLiteral("https://api.example/in"));

        // Choosing a listed mode writes it.
        dialog()->showUpdate();
        box->setCurrentIndex(1);
        QVERIFY(!w<QLineEdit>("lineEditFrenquency")->isHidden());
        QVERIFY(w<QLineEdit>("lineEditStoragePath")->isHidden());
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.storedFlow(QStringLiteral("F")).storage_mode, QStringLiteral("todoList"));

        // Create mode lists the two modes only.
        dialog()->showCreate();
        // The same box object is reused, and create mode resets it to two entries with 无 current.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("无"));
        QVERIFY(w<QLineEdit>("lineEditFrenquency")->isHidden());
    }

    // A combined flow is not made here: its type cannot change and saving
    // writes nothing.
    void combinedFlowIsNotModifiedHere()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("K"), QStringLiteral("S1"), QStringLiteral("组合"), FlowTypeConst::COMBINE);
        fx.startWindow();
        fx.select(QStringLiteral("K"));
        dialog()->showUpdate();
        // All three type buttons are disabled while a combined flow is loaded; the showCreate call
        // at the end enables them again, as the enter button shows.
        QVERIFY(!w<QRadioButton>("radioButtonFlowCollect")->isEnabled());
        QVERIFY(!w<QRadioButton>("radioButtonFlowEnter")->isEnabled());
        QVERIFY(!w<QRadioButton>("radioButtonFlowVerify")->isEnabled());
        setName(QStringLiteral("改名"));
        // This save goes through pushButtonRecord rather than pushButtonConfirm; the refusal comes
        // back titled 创建流程 with a non-empty text that the test does not pin down.
        click(dialog(), "pushButtonRecord");
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("创建流程"));
        QVERIFY(!fx.answerer->requests.first().text.isEmpty());
        QVERIFY(dialog()->isVisible());
        QCOMPARE(fx.storedFlow(QStringLiteral("K")).name, QStringLiteral("组合"));
        QCOMPARE(fx.storedFlow(QStringLiteral("K")).type, FlowTypeConst::COMBINE);

        dialog()->showCreate();
        QVERIFY(w<QRadioButton>("radioButtonFlowEnter")->isEnabled());
    }

    // Modify mode needs a selected flow entry; without one nothing opens.
    void modifyNeedsFlowSelection()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.startWindow();
        // Neither an empty selection nor a selected scene opens the dialog, because showUpdate
        // needs a flow entry to be selected.
        fx.window()->navigationTree()->clearSelection();
        QVERIFY(!fx.window()->getSelectedResourceItem());
        dialog()->showUpdate();
        QVERIFY(dialog()->isHidden());
        fx.select(QStringLiteral("S1"));
        dialog()->showUpdate();
        QVERIFY(dialog()->isHidden());
    }

    // Modify-mode refusals keep the dialog open and the row unchanged.
    void modifyRefusals()
    {
        addSample();
        fx.addFlow(QStringLiteral("F"), QStringLiteral("S1"), QStringLiteral("旧名"), FlowTypeConst::COLLECT);
        fx.startWindow();
        fx.select(QStringLiteral("F"));
        dialog()->showUpdate();
        setName(QString());
        click(dialog(), "pushButtonConfirm");
        // In modify mode the empty-name warning is titled 创建任务 with the text 请输入任务名称, unlike the
        // create-mode 请输入流程名称 under 创建流程.
        QCOMPARE(fx.answerer->requests.last().title, QStringLiteral("创建任务"));
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("请输入任务名称"));
        // 采集甲 is the name of another flow, CA, so the rename is refused as taken.
        setName(QStringLiteral("采集甲"));
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.last().title, QStringLiteral("创建流程"));
        QCOMPARE(fx.answerer->requests.last().text, QStringLiteral("流程名称已存在，请尝试其他流程名称。"));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(fx.storedFlow(QStringLiteral("F")).name, QStringLiteral("旧名"));
    }

    // Create mode after a modification starts from an empty form.
    void createAfterModifyStartsEmpty()
    {
        addSample();
        dao::model::Flow flow = fx.addFlow(QStringLiteral("E"), QStringLiteral("S1"), QStringLiteral("录入"), FlowTypeConst::ENTER);
        flow.system_url = QStringLiteral("https://x.example/");
        flow.storage_mode = QStringLiteral("api");
        flow.storage_path = QStringLiteral("https://api.example/");
        flow.frenquency = QStringLiteral("5");
        QVERIFY(SQLiteHelper::update(flow));
        fx.link(QStringLiteral("E"), {QStringLiteral("CA")});
        fx.startWindow();
        fx.select(QStringLiteral("E"));
        dialog()->showUpdate();
        // showUpdate loads the enter flow with its CA source, the api mode, a path, a frequency
        // and a URL, so the later showCreate has all of these to clear.
        QVERIFY(w<QRadioButton>("radioButtonFlowEnter")->isChecked());
        QCOMPARE(listedSources(), QStringList{QStringLiteral("CA")});

        dialog()->showCreate();
        // Create mode resets the type to collect and the typed-fields tab to page 0.
        QVERIFY(w<QRadioButton>("radioButtonFlowCollect")->isChecked());
        QCOMPARE(w<QTabWidget>("tabWidgetTypedFields")->currentIndex(), 0);
        for (const char* edit : {"lineEditName", "lineEditSystemTitle", "lineEditSystemUrl", "lineEditFrenquency",
                                 "lineEditStoragePath"})
            QVERIFY2(w<QLineEdit>(edit)->text().isEmpty(), edit);
        QVERIFY(listedSources().isEmpty());
        QCOMPARE(w<QComboBox>("comboBoxStorageMode")->currentText(), QStringLiteral("无"));
        // One scene is stored, so the scene box lists just 场景一.
        QCOMPARE(w<QComboBox>("comboBoxScene")->count(), 1);
    }

    void helpBubbles()
    {
        fx.startWindow();
        dialog()->showCreate();
        click(dialog(), "pushButtonHelpScene");
        // A second click on the same help button still leaves a single bubble.
        click(dialog(), "pushButtonHelpScene");
        QCOMPARE(visibleBubbles(), 1);
        click(dialog(), "pushButtonHelpFlowType");
        click(dialog(), "pushButtonHelpBrowser");
        QCOMPARE(visibleBubbles(), 3);
        // Moving the dialog closes every bubble it opened; the next help click opens one again.
        dialog()->move(dialog()->pos() + QPoint(20, 10));
        QCOMPARE(visibleBubbles(), 0);
        click(dialog(), "pushButtonHelpBrowser");
        QCOMPARE(visibleBubbles(), 1);
        // Cancel hides the dialog and closes its open bubble with it.
        click(dialog(), "pushButtonCancel");
        QVERIFY(dialog()->isHidden());
        QCOMPARE(visibleBubbles(), 0);
    }

    // ---- the collect-flow picker ---------------------------------------------------

    void pickerKeepsClickOrder()
    {
        addSample();
        // CZ belongs to the scene GONE, which is not stored, so its row shows an empty scene name;
        // EN is an enter flow and must not appear, as the picker lists collect flows only.
        fx.addFlow(QStringLiteral("CZ"), QStringLiteral("GONE"), QStringLiteral("Alpha"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("EN"), QStringLiteral("S1"), QStringLiteral("录入"), FlowTypeConst::ENTER);
        fx.startWindow();
        QSignalSpy spy(picker(), &FlowSelectDialog::flowSelected);
        // codes(i) returns, in emitted order, the codes of the flows carried by the i-th
        // flowSelected emission.
        auto codes = [&spy](int i) {
            QStringList out;
            for (const dao::model::Flow& flow : spy.at(i).at(0).value<QList<dao::model::Flow>>())
                out << flow.code;
            return out;
        };

        picker()->show();
        QCOMPARE(pickerRows(), (QStringList{QStringLiteral("场景一|采集甲"), QStringLiteral("场景一|采集乙"),
                                            QStringLiteral("场景一|采集丙"), QStringLiteral("|Alpha")}));
        // Ticking 甲 on, 乙 on, then 甲 off leaves only CB checked, so the first emission holds CB
        // alone.
        toggleInPicker(QStringLiteral("采集甲"));
        toggleInPicker(QStringLiteral("采集乙"));
        toggleInPicker(QStringLiteral("采集甲"));
        click(picker(), "pushButtonConfirm");
        QVERIFY(picker()->isHidden());
        QCOMPARE(codes(0), QStringList{QStringLiteral("CB")});

        picker()->show();
        // The order follows the clicks, not the table: 乙 before 甲 gives CB, CA even though 甲 is
        // listed first.
        toggleInPicker(QStringLiteral("采集乙"));
        toggleInPicker(QStringLiteral("采集甲"));
        click(picker(), "pushButtonConfirm");
        QCOMPARE(codes(1), (QStringList{QStringLiteral("CB"), QStringLiteral("CA")}));

        // A search empties the selection and matches letter case exactly.
        picker()->show();
        // 采集丙 is checked before the search and dropped by it, so the third emission holds only CZ.
        toggleInPicker(QStringLiteral("采集丙"));
        ShellFixture::type(child<QLineEdit>(picker(), "lineEditName"), QStringLiteral("alpha"));
        click(picker(), "pushButtonQuery");
        QVERIFY(pickerRows().isEmpty());
        // A part of the name is enough: "Alp" finds Alpha, while "alpha" found nothing.
        child<QLineEdit>(picker(), "lineEditName")->setText(QStringLiteral("Alp"));
        click(picker(), "pushButtonQuery");
        QCOMPARE(pickerRows(), QStringList{QStringLiteral("|Alpha")});
        toggleInPicker(QStringLiteral("Alpha"));
        click(picker(), "pushButtonConfirm");
        QCOMPARE(codes(2), QStringList{QStringLiteral("CZ")});

        // Cancel emits nothing; the next showing lists every collect flow again.
        picker()->show();
        // Four rows again, so the search text from the last showing does not carry over.
        QCOMPARE(pickerRows().size(), 4);
        toggleInPicker(QStringLiteral("采集甲"));
        click(picker(), "pushButtonCancel");
        QVERIFY(picker()->isHidden());
        // Three emissions from the three confirms; the cancelled round adds none.
        QCOMPARE(spy.count(), 3);
    }

    // Space on a row's check cell ticks it, as a click on its box does.
    void pickerTicksByKeyboard()
    {
        addSample();
        fx.startWindow();
        QSignalSpy spy(picker(), &FlowSelectDialog::flowSelected);
        picker()->show();
        auto* table = child<QTableWidget>(picker(), "tableWidgetFlow");
        table->setFocus();
        // Row 1 (采集乙) is ticked first and row 0 (采集甲) second, so the emission follows tick order:
        // CB, then CA.
        table->setCurrentCell(1, 0);
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(RowButtons::checkState(table, 1, 0), Qt::Checked);
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Space);
        click(picker(), "pushButtonConfirm");
        QCOMPARE(spy.count(), 1);
        QStringList codes;
        for (const dao::model::Flow& flow : spy.at(0).at(0).value<QList<dao::model::Flow>>())
            codes << flow.code;
        QCOMPARE(codes, (QStringList{QStringLiteral("CB"), QStringLiteral("CA")}));
    }

    void pickerWithoutCollectFlows()
    {
        // With no sample data the picker shows no rows, yet confirming still emits flowSelected
        // once, carrying an empty list.
        fx.startWindow();
        QSignalSpy spy(picker(), &FlowSelectDialog::flowSelected);
        picker()->show();
        QCOMPARE(child<QTableWidget>(picker(), "tableWidgetFlow")->rowCount(), 0);
        click(picker(), "pushButtonConfirm");
        QCOMPARE(spy.count(), 1);
        QVERIFY(spy.first().first().value<QList<dao::model::Flow>>().isEmpty());
    }
};

// QTEST_MAIN creates the application and runs the private slots; the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFlowCreateDialog)
#include "tst_flowcreatedialog.moc"
