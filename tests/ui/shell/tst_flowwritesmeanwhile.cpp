// The extension changes flows over the command port while a window that
// shows them is open; then the user clicks. The window must not write for a
// flow (or a link target) that is gone, must say so, and must write only what
// its user changed, onto the row as it is stored then. Played with the real
// command dispatcher on a free port, a real SQLite file in a temporary HOME,
// and the windows driven through their widgets.

#include "tst_flowmgmt_shell.h"

#include "ExtensionClient.h"
#include "RowButtons.h"

#include "bridge/HttpCommandNames.h"
#include "bridge/HttpCommandTable.h"
#include "bridge/HttpServer.h"
#include "model/FlowTypeConst.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowListForm.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowSelectDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace
{
const QString GONE = QStringLiteral("流程不存在，可能已被删除。");
}

class TestFlowWritesMeanwhile : public QObject
{
    Q_OBJECT

private:
    ShellFixture fx;
    quint16 port = 0;

    // One command of the extension, answered as done.
    void extension(const QString& command, const QJsonObject& body)
    {
        const QJsonObject reply = TestSupport::postCommand(port, command, body);
        QCOMPARE(reply.value(QStringLiteral("code")).toInt(), 200);
    }

    void extensionDeletes(const QString& flowId)
    {
        extension(HttpCommand::DELETE_FLOW, {{QStringLiteral("id"), flowId}});
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = '%1'").arg(flowId)), 0);
    }

    template <class T>
    static T* child(QWidget* parent, const char* name)
    {
        T* widget = parent->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }

    static void click(QWidget* parent, const char* button)
    {
        QTest::mouseClick(child<QPushButton>(parent, button), Qt::LeftButton);
    }

    // Ticks the rows of a picker's table whose `column` shows one of the names.
    static void tick(QTableWidget* table, int column, const QStringList& names)
    {
        for (const QString& name : names) {
            bool found = false;
            for (int r = 0; r < table->rowCount(); ++r) {
                if (table->item(r, column)->text() == name) {
                    RowButtons::toggle(table, r, 0);
                    found = true;
                }
            }
            QVERIFY2(found, qPrintable(name));
        }
    }

    static QStringList column(QTableWidget* table, int column)
    {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << (table->item(r, column) ? table->item(r, column)->text() : QString());
        return out;
    }

    QStringList boxTexts() const
    {
        QStringList texts;
        for (const MessagePresenter::Request& request : fx.answerer->requests)
            texts << request.text;
        return texts;
    }

    // ---- the combined tab ----------------------------------------------------

    // Combined flow K with member E1; enter flows E2 and E3 to pick.
    void addCombined()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("K"), QStringLiteral("S1"), QStringLiteral("组合"), FlowTypeConst::COMBINE);
        for (const QString& code : {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")})
            fx.addFlow(code, QStringLiteral("S1"), QStringLiteral("任务") + code, FlowTypeConst::ENTER);
        fx.link(QStringLiteral("K"), {QStringLiteral("E1")});
    }

    static FlowListForm* openMemberPicker(CombineFlowForm* page)
    {
        QList<FlowListForm*> before;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<FlowListForm*>(w))
                before << picker;
        click(page, "pushButtonSelectFlow");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<FlowListForm*>(w); picker && picker->isVisible() && !before.contains(picker))
                return picker;
        qFatal("no picker opened");
        return nullptr;
    }

    static QTableWidget* members(CombineFlowForm* page) { return child<QTableWidget>(page, "tableWidgetSubFlows"); }

    // ---- the modify dialog ---------------------------------------------------

    FlowCreateDialog* dialog() { return theAppContext->flowCreateDialog; }
    FlowSelectDialog* sourcePicker() { return theAppContext->flowSelectDialog; }

    // Enter flow N with source CA; collect flows CB and CC to pick.
    void addEnter()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        fx.addFlow(QStringLiteral("CA"), QStringLiteral("S1"), QStringLiteral("采集甲"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("CB"), QStringLiteral("S1"), QStringLiteral("采集乙"), FlowTypeConst::COLLECT);
        fx.addFlow(QStringLiteral("CC"), QStringLiteral("S1"), QStringLiteral("采集丙"), FlowTypeConst::COLLECT);
        dao::model::Flow flow = fx.addFlow(QStringLiteral("N"), QStringLiteral("S1"), QStringLiteral("录入"), FlowTypeConst::ENTER);
        flow.system_title = QStringLiteral("旧系统");
        flow.system_url = QStringLiteral("https://old.example/");
        flow.storage_mode = QStringLiteral("todoList");
        flow.frenquency = QStringLiteral("15");
        QVERIFY(SQLiteHelper::update(flow));
        fx.link(QStringLiteral("N"), {QStringLiteral("CA")});
    }

    void openModify(const QString& flowId)
    {
        fx.select(flowId);
        fx.menuAction(fx.window()->flowMenu(), QStringLiteral("修改"));
        QVERIFY(dialog()->isVisible());
    }

    QStringList listedSources()
    {
        QStringList codes;
        auto* list = child<QListWidget>(dialog(), "listWidgetCollectFlow");
        for (int i = 0; i < list->count(); ++i)
            codes << list->item(i)->data(Qt::UserRole).toString();
        return codes;
    }

private slots:
    void initTestCase()
    {
        HttpCommandTable::registerAll(*HttpServer::getInstance());
        port = TestSupport::freeTcpPort();
        HttpServer::getInstance()->start(port);
        QVERIFY(HttpServer::getInstance()->isListening());
    }

    void cleanupTestCase() { HttpServer::getInstance()->stop(); }

    void init() { fx.setUp(false); }
    void cleanup() { fx.tearDown(); }

    // The extension deletes the combined flow while its tab is open; adding a
    // member then writes no links for the gone flow and says so, and the
    // table does not show the member as added. Moving and deleting rows are
    // refused the same way.
    void combinedTabOfDeletedFlow()
    {
        addCombined();
        fx.link(QStringLiteral("K"), {QStringLiteral("E2")});
        // Two members: E1 at 0, E2 at 0 (linked one by one).
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        QCOMPARE(column(members(&page), 1), (QStringList{"任务E1", "任务E2"}));
        const QStringList before = fx.links(QStringLiteral("K"));

        extensionDeletes(QStringLiteral("K"));

        FlowListForm* picker = openMemberPicker(&page);
        tick(child<QTableWidget>(picker, "tableWidgetFlowList"), 1, {QStringLiteral("任务E3")});
        click(picker, "pushButton");
        QCOMPARE(boxTexts(), QStringList{GONE});
        QCOMPARE(fx.links(QStringLiteral("K")), before);
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'K'")), 0);
        QCOMPARE(column(members(&page), 1), (QStringList{"任务E1", "任务E2"}));

        QVERIFY(RowButtons::click(members(&page), 0, QStringLiteral("pushButtonDown")));
        QCOMPARE(boxTexts().size(), 2);
        QCOMPARE(boxTexts().last(), GONE);
        QCOMPARE(column(members(&page), 1), (QStringList{"任务E1", "任务E2"}));
        QVERIFY(RowButtons::click(members(&page), 1, QStringLiteral("pushButtonDelete")));
        QCOMPARE(boxTexts().size(), 3);
        QCOMPARE(boxTexts().last(), GONE);
        QCOMPARE(column(members(&page), 1), (QStringList{"任务E1", "任务E2"}));
        QCOMPARE(fx.links(QStringLiteral("K")), before);
    }

    // The extension renames the combined flow (and changes its description)
    // while its tab is open; adding a member stores the member and keeps the
    // extension's name, which the tab then shows.
    void combinedTabKeepsRename()
    {
        addCombined();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        extension(HttpCommand::UPDATE_FLOW, {{QStringLiteral("id"), QStringLiteral("K")},
                                {QStringLiteral("name"), QStringLiteral("改过的组合")},
                                {QStringLiteral("description"), QStringLiteral("改过的描述")}});

        FlowListForm* picker = openMemberPicker(&page);
        tick(child<QTableWidget>(picker, "tableWidgetFlowList"), 1, {QStringLiteral("任务E2")});
        click(picker, "pushButton");
        QVERIFY(fx.answerer->requests.isEmpty());
        QCOMPARE(fx.links(QStringLiteral("K")), (QStringList{"E1:0", "E2:1"}));
        const dao::model::Flow stored = fx.storedFlow(QStringLiteral("K"));
        QCOMPARE(stored.name, QStringLiteral("改过的组合"));
        QCOMPARE(stored.description, QStringLiteral("改过的描述"));
        QCOMPARE(stored.type, FlowTypeConst::COMBINE);
        QCOMPARE(child<QLineEdit>(&page, "lineEditFowName")->text(), QStringLiteral("改过的组合"));
    }

    // A flow checked in the member picker and deleted by the extension before
    // the picker closes is not handed over, so it is never linked.
    void memberPickerDropsDeletedFlow()
    {
        addCombined();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        FlowListForm* picker = openMemberPicker(&page);
        tick(child<QTableWidget>(picker, "tableWidgetFlowList"), 1, {QStringLiteral("任务E3"), QStringLiteral("任务E2")});

        extensionDeletes(QStringLiteral("E3"));

        click(picker, "pushButton");
        QCOMPARE(fx.links(QStringLiteral("K")), (QStringList{"E1:0", "E2:1"}));
        QCOMPARE(column(members(&page), 1), (QStringList{"任务E1", "任务E2"}));
        QVERIFY(fx.answerer->requests.isEmpty());
    }

    // A collect flow checked in the source picker of "修改" and deleted by the
    // extension before "确定" is not listed, and "保存" does not link it.
    void sourcePickerDropsDeletedFlow()
    {
        addEnter();
        fx.startWindow();
        openModify(QStringLiteral("N"));
        click(dialog(), "pushButtonCollectFlowAdd");
        QVERIFY(sourcePicker()->isVisible());
        tick(child<QTableWidget>(sourcePicker(), "tableWidgetFlow"), 2, {QStringLiteral("采集丙"), QStringLiteral("采集乙")});

        extensionDeletes(QStringLiteral("CC"));

        click(sourcePicker(), "pushButtonConfirm");
        QCOMPARE(listedSources(), (QStringList{"CA", "CB"}));
        click(dialog(), "pushButtonConfirm");
        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(dialog()->isHidden());
        QCOMPARE(fx.links(QStringLiteral("N")), (QStringList{"CA:0", "CB:1"}));
    }

    // A listed source deleted by the extension after the picker closed:
    // "保存" is refused in a box, writes nothing (neither the row nor the
    // links), drops the gone source from the list and keeps what was typed;
    // the next "保存" stores the rest.
    void saveRefusedForDeletedSource()
    {
        addEnter();
        fx.startWindow();
        openModify(QStringLiteral("N"));
        click(dialog(), "pushButtonCollectFlowAdd");
        tick(child<QTableWidget>(sourcePicker(), "tableWidgetFlow"), 2, {QStringLiteral("采集丙"), QStringLiteral("采集乙")});
        click(sourcePicker(), "pushButtonConfirm");
        QCOMPARE(listedSources(), (QStringList{"CA", "CC", "CB"}));
        auto* name = child<QLineEdit>(dialog(), "lineEditName");
        name->setText(QStringLiteral("新录入"));

        extensionDeletes(QStringLiteral("CC"));

        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.size(), 1);
        QCOMPARE(fx.answerer->requests.first().title, QStringLiteral("创建流程"));
        QVERIFY2(fx.answerer->requests.first().text.contains(QStringLiteral("采集丙")), qPrintable(boxTexts().join("|")));
        QVERIFY(fx.answerer->requests.first().text.contains(QStringLiteral("不存在，可能已被删除")));
        QVERIFY(dialog()->isVisible());
        QCOMPARE(name->text(), QStringLiteral("新录入"));
        QCOMPARE(listedSources(), (QStringList{"CA", "CB"}));
        QCOMPARE(fx.links(QStringLiteral("N")), QStringList{"CA:0"});
        QCOMPARE(fx.storedFlow(QStringLiteral("N")).name, QStringLiteral("录入"));

        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.size(), 1);
        QVERIFY(dialog()->isHidden());
        QCOMPARE(fx.links(QStringLiteral("N")), (QStringList{"CA:0", "CB:1"}));
        QCOMPARE(fx.storedFlow(QStringLiteral("N")).name, QStringLiteral("新录入"));
    }

    // "修改" for a flow the extension deleted, while its entry is still
    // listed: the dialog does not open blank but says the flow is gone. And
    // a dialog already open when the extension deletes its flow refuses its
    // save with the same text, keeps what was typed and writes nothing.
    void modifyOfDeletedFlow()
    {
        addEnter();
        fx.startWindow();

        fx.select(QStringLiteral("N"));
        extensionDeletes(QStringLiteral("N"));
        // The tree may drop the entry as soon as the flow is gone; while it
        // still lists it, "修改" must not open a blank dialog.
        if (fx.entry(QStringLiteral("N")) && fx.window()->getSelectedResourceItem() == fx.entry(QStringLiteral("N"))) {
            fx.menuAction(fx.window()->flowMenu(), QStringLiteral("修改"));
            QVERIFY(dialog()->isHidden());
            QCOMPARE(boxTexts(), QStringList{GONE});
        }
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'N'")), 0);

        openModify(QStringLiteral("CA"));
        child<QLineEdit>(dialog(), "lineEditName")->setText(QStringLiteral("新采集"));
        const int boxes = fx.answerer->requests.size();
        extensionDeletes(QStringLiteral("CA"));
        click(dialog(), "pushButtonConfirm");
        QCOMPARE(fx.answerer->requests.size(), boxes + 1);
        QCOMPARE(fx.answerer->requests.last().text, GONE);
        QVERIFY(dialog()->isVisible());
        QCOMPARE(child<QLineEdit>(dialog(), "lineEditName")->text(), QStringLiteral("新采集"));
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'CA'")), 0);
        QCOMPARE(fx.count(QStringLiteral("EnterCollectFlow"), QStringLiteral("enter_flow_id = 'CA'")), 0);
    }

    // The extension changes the flow while "修改" is open; "保存" writes only
    // the columns the user changed, onto the row as stored then: the
    // extension's name, address, output mode, frequency and browser survive.
    void modifyWritesOnlyWhatUserChanged_data()
    {
        QTest::addColumn<QString>("edit"); // the one field the user changes, or ""
        QTest::newRow("no edit") << QString();
        QTest::newRow("title edited") << QStringLiteral("lineEditSystemTitle");
    }

    void modifyWritesOnlyWhatUserChanged()
    {
        QFETCH(QString, edit);
        addEnter();
        fx.startWindow();
        openModify(QStringLiteral("N"));
        if (!edit.isEmpty())
            child<QLineEdit>(dialog(), qPrintable(edit))->setText(QStringLiteral("用户改的"));

        extension(HttpCommand::UPDATE_FLOW, {{QStringLiteral("id"), QStringLiteral("N")},
                                {QStringLiteral("name"), QStringLiteral("插件改名")},
                                {QStringLiteral("systemUrl"), QStringLiteral("https://new.example/")},
                                {QStringLiteral("storageMode"), QStringLiteral("api")},
                                {QStringLiteral("frenquency"), QStringLiteral("60")},
                                {QStringLiteral("browserType"), QStringLiteral("chrome")}});

        click(dialog(), "pushButtonConfirm");
        QVERIFY(fx.answerer->requests.isEmpty());
        QVERIFY(dialog()->isHidden());
        const dao::model::Flow stored = fx.storedFlow(QStringLiteral("N"));
        QCOMPARE(stored.name, QStringLiteral("插件改名"));
        QCOMPARE(stored.system_url, QStringLiteral("https://new.example/"));
        QCOMPARE(stored.storage_mode, QStringLiteral("api"));
        QCOMPARE(stored.frenquency, QStringLiteral("60"));
        QCOMPARE(stored.browser_type, QStringLiteral("chrome"));
        QCOMPARE(stored.type, FlowTypeConst::ENTER);
        QCOMPARE(stored.system_title, edit == QLatin1String("lineEditSystemTitle") ? QStringLiteral("用户改的")
                                                                                    : QStringLiteral("旧系统"));
        QCOMPARE(fx.links(QStringLiteral("N")), QStringList{"CA:0"});
        QCOMPARE(fx.entry(QStringLiteral("N"))->getText(), QStringLiteral("插件改名"));
    }

    // A name the user typed is written over the extension's rename; what the
    // extension changed elsewhere stays.
    void modifiedNameWinsOverRename()
    {
        addEnter();
        fx.startWindow();
        openModify(QStringLiteral("N"));
        child<QLineEdit>(dialog(), "lineEditName")->setText(QStringLiteral("用户名"));
        extension(HttpCommand::UPDATE_FLOW, {{QStringLiteral("id"), QStringLiteral("N")},
                                {QStringLiteral("name"), QStringLiteral("插件改名")},
                                {QStringLiteral("systemTitle"), QStringLiteral("插件系统")}});
        click(dialog(), "pushButtonConfirm");
        QVERIFY(dialog()->isHidden());
        const dao::model::Flow stored = fx.storedFlow(QStringLiteral("N"));
        QCOMPARE(stored.name, QStringLiteral("用户名"));
        QCOMPARE(stored.system_title, QStringLiteral("插件系统"));
        QCOMPARE(fx.entry(QStringLiteral("N"))->getText(), QStringLiteral("用户名"));
    }
};

QTEST_MAIN(TestFlowWritesMeanwhile)
#include "tst_flowwritesmeanwhile.moc"
