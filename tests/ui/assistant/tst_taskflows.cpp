// Flows from an assistant task: what createFlow writes (flows, steps, links,
// the combined flow, scenes), what it shows (tree entries, tabs, bubble
// texts, log lines), how it reads odd task bodies, which addresses it keeps,
// that a task failing halfway leaves the database as it was, and the field
// mapping between an enter flow and a collect flow.

#include "EachTurn.h"
#include "SampleInputs.h"
#include "Screenshot.h"
#include "TestSupport.h"
#include "tst_assistantchat_log.h"
#include "tst_assistantchat_server.h"

#include "app/AppContext.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "model/orm/Orm.h"
#include "ui/assistant/AssistantClient.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/assistant/TaskAgentMessageTextButton.h"
#include "ui/assistant/TaskAgentMessageWidget.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidgetItem>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <memory>

namespace
{
// Reads every Flow row through the ORM. A failed read is logged and the rows are still returned,
// so a read error shows up as a failed comparison in the caller rather than ending the test here.
QList<dao::model::Flow> flows()
{
    QList<dao::model::Flow> rows;
    if (!orm::fetchAll(rows))
        qWarning() << "flows not read" << orm::lastError();
    return rows;
}

// Builds one "type:name" entry per flow, in the order flows() returns them. For example, an enter
// flow named 录入A gives "enter:录入A". sixCases and readingRules compare this list with the creation
// order they expect.
QStringList flowSummary()
{
    QStringList out;
    for (const dao::model::Flow& flow : flows())
        out << flow.type + QLatin1Char(':') + flow.name;
    return out;
}

// Returns the first flow whose name matches. When none matches it returns a default-constructed
// Flow, so callers check exist() before reading its steps or fields.
dao::model::Flow flowNamed(const QString& name)
{
    for (const dao::model::Flow& flow : flows())
        if (flow.name == name)
            return flow;
    return dao::model::Flow();
}

// Looks a flow up by its code. "?" stands in the summary for a code with no row, so a link to a
// missing flow still appears in linkSummary's text instead of being dropped.
QString flowName(const QString& id)
{
    dao::model::Flow flow;
    flow.code = id;
    return orm::fetchById(flow) ? flow.name : QStringLiteral("?");
}

// Returns one flow's steps sorted by the ordinal column, not by insertion order. Tests can
// therefore index steps[0], steps[1] in running order even when rows were written out of order, as
// mappingByLabel does for its collect flow.
QList<FlowScript> stepsOf(const QString& flowId)
{
    QList<FlowScript> rows;
    if (!orm::fetchByQuery(orm::Query().equals(QStringLiteral("flow_code"), flowId).orderBy(QStringLiteral("ordinal")),
                           rows))
        qWarning() << "steps not read" << orm::lastError();
    return rows;
}

// "parent>child@ordinal" for every link, in written order.
QStringList linkSummary()
{
    // When the link table cannot be read, the one entry "unreadable" is returned; it never equals
    // an expected list. Example: a link from enter flow 录入A to collect flow 采集C with ordinal 0
    // reads "录入A>采集C@0".
    QList<EnterCollectFlow> rows;
    QStringList out;
    if (!orm::fetchAll(rows))
        return {QStringLiteral("unreadable")};
    for (const EnterCollectFlow& link : rows)
        out << flowName(link.enter_flow_id) + QLatin1Char('>') + flowName(link.collect_flow_id) + QLatin1Char('@')
                   + QString::number(link.ordinal);
    return out;
}

// Counts rows with raw SQL on the ORM's own connection. The result is -1 when the query fails or
// returns no row, a value no real count takes. The table name is pasted between backticks, so
// callers pass only fixed table names.
int rowCount(const QString& table)
{
    QSqlQuery q(orm::Database::connection());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(table)) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// Runs one statement on the same connection the ORM writes through, so a trigger created here
// fires on createFlow's own writes. A failure is logged with the statement and returned as false
// for QVERIFY.
bool execSql(const QString& sql)
{
    QSqlQuery q(orm::Database::connection());
    const bool ok = q.exec(sql);
    if (!ok)
        qWarning() << sql << orm::lastError();
    return ok;
}

// Reads every Scene row. A failed read is logged without the ORM's error text, and the rows are
// returned as they are.
QList<Scene> scenes()
{
    QList<Scene> rows;
    if (!orm::fetchAll(rows))
        qWarning() << "scenes not read";
    return rows;
}

// These are the three log lines createFlow may write when it opens flows. sixCases expects the
// first for one enter flow, the second when a combined flow is made from two enter flows with no
// collect flow, and the third when collect flows open without a combined flow. Every case expects
// at most one of them.
const QStringList OPEN_LINES = {QStringLiteral("info 打开1个录入流程"), QStringLiteral("info 打开1个组合流程"),
                                QStringLiteral("info 打开采集流程")};
}

// Each slot runs against a fresh temporary home, database and AppContext made by init() and torn
// down by cleanup(). Rows, tabs, tree entries and bubble text from one slot or data row therefore
// never reach the next.
class TaskFlowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sixCases_data();
    void sixCases();
    void readingRules();
    void dataShapes_data();
    void dataShapes();
    void systemAddress_data();
    void systemAddress();
    void failureHalfwayLeavesDatabaseAsItWas_data();
    void failureHalfwayLeavesDatabaseAsItWas();
    void mappingByLabel();
    void labels_data();
    void labels();
    void taskFromServerAfterAnswer();
    void failedFetchCreatesNothing();
    void crowdedOrHugeTaskReplyCreatesNothing_data();
    void crowdedOrHugeTaskReplyCreatesNothing();
    void stepLimits_data();
    void stepLimits();
    void oversizedTaskReplyNeverHoldsTheWindow();
    void costlyTaskReplyIsReadOffTheWindow();
    void largestTaskNeverHoldsTheWindow_data();
    void largestTaskNeverHoldsTheWindow();

private:
    // Both accessors read the global theAppContext, which init() replaces for every test, so
    // neither pointer may be kept across tests.
    TaskAgentDialog* dialog() const { return theAppContext->taskAgentDialog; }
    BotWindow* window() const { return theAppContext->botWindow; }
    QStringList tabTexts() const;
    // The text createFlow added to the current bubble.
    QString addedBubbleText() const;
    // Fails unless the flow has a tree entry showing its name that sits directly under the entry
    // of its own scene.
    void verifyInTree(const dao::model::Flow& flow);

    // Owns the temporary home whose data folder holds the database. It is released only after
    // cleanup() has closed the connection.
    std::unique_ptr<TestSupport::TempHome> home;
    // Records each message-box request instead of showing it. Tests read its requests to learn
    // which boxes appeared and with what text.
    std::unique_ptr<TestSupport::MessageAnswerer> answerer;
    // Holds the bubble text as it stood before the code under test ran. addedBubbleText() cuts
    // this prefix off, and failureHalfwayLeavesDatabaseAsItWas resets it after its own setup call.
    QString bubbleBefore;
};

// The order matters: the database is opened inside the new home before AppContext is built, so the
// window and dialog work on this test's file.
void TaskFlowsTest::init()
{
    home.reset(new TestSupport::TempHome);
    answerer.reset(new TestSupport::MessageAnswerer);
    SQLiteHelper::init(home->path() + QStringLiteral("/data/VelmoraDB.db"));
    // Tests start with no server candidates. Those that use FakeAssistantServer set its address
    // themselves and clear it again before returning.
    TaskAgentDialog::setServerCandidates({});
    theAppContext = new AppContext();
    window()->initAndShow();
    // createFlow writes into the assistant's current bubble.
    dialog()->addAgentMessageText(QStringLiteral("回答"), true, true);
    // Kept so that addedBubbleText() returns only what createFlow appended after the "回答" bubble.
    bubbleBefore = dialog()->currentAgentMessage()->getMessageText();
}

// Undoes init() in reverse order: the context first, then the connection, the message answerer and
// finally the temporary home.
void TaskFlowsTest::cleanup()
{
    delete theAppContext;
    theAppContext = nullptr;
    // Deferred deletions left by destroying the context run here, before the connection closes and
    // the temporary home is removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    orm::Database::closeConnection();
    answerer.reset();
    home.reset();
}

// Returns the tab titles from left to right. Callers often compare them with QTRY, because
// createFlow opens tabs in later turns of the event loop.
QStringList TaskFlowsTest::tabTexts() const
{
    QStringList out;
    QTabWidget* tabs = window()->contentTabs();
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

// This assumes the bubble only grew. For example, "回答" followed by "回答\n\n创建任务完成：录入A" gives
// "\n\n创建任务完成：录入A".
QString TaskFlowsTest::addedBubbleText() const
{
    return dialog()->currentAgentMessage()->getMessageText().mid(bubbleBefore.size());
}

void TaskFlowsTest::verifyInTree(const dao::model::Flow& flow)
{
    // Entries are found by code: the flow by flow.code and its scene by flow.scene_code. The check
    // thus also proves that the scene code stored on the flow names a real tree entry.
    BotResourceItem* item = window()->findResourceItem(flow.code);
    QVERIFY2(item, qPrintable(flow.name));
    QCOMPARE(item->getText(), flow.name);
    BotResourceItem* scene = window()->findResourceItem(flow.scene_code);
    QVERIFY2(scene, qPrintable(flow.name));
    // The parent is compared as a pointer, so the flow must hang directly under that scene's item,
    // not merely somewhere in the tree.
    QCOMPARE(item->getTreeWidgetItem()->parent(), scene->getTreeWidgetItem());
}

// Row tags give the number of enter (E) and collect (C) tasks in each body. Going by the expected
// results, only type "数据录入" gives an enter flow; "数据采集" and a missing type give collect flows.
void TaskFlowsTest::sixCases_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedFlows"); // type:name in creation order
    QTest::addColumn<QStringList>("expectedLinks");
    QTest::addColumn<QStringList>("expectedTabs"); // empty: unchanged
    QTest::addColumn<QString>("openLine");         // empty: none
    QTest::addColumn<QString>("bubble");

    // enterA has two actions and an address. sixCases checks its steps, ordinals and stored
    // address whenever 录入A is created.
    const QByteArray enterA =
        R"({"name":"录入A","sysName":"甲系统","sysUrl":"http://a.example","type":"数据录入","actions":[{"name":"输入【姓名】","scriptType":"element"},{"name":"提交","scriptType":"click"}]})";
    const QByteArray enterB = R"({"name":"录入B","sysName":"乙系统","type":"数据录入","actions":[]})";
    const QByteArray collectC =
        R"({"name":"采集C","sysName":"甲系统","type":"数据采集","actions":[{"name":"【姓名】","scriptType":"element"}]})";
    // collectD has no type and a step name without brackets. It is stored as a collect flow, but
    // the enter flow's fields are never mapped onto it.
    const QByteArray collectD = R"({"name":"采集D","sysName":"甲系统","actions":[{"name":"姓名","scriptType":"element"}]})";
    // Wraps the given tasks in {"data":[...]}; for example, body({}) gives {"data":[]}.
    auto body = [](const QList<QByteArray>& tasks) { return "{\"data\":[" + tasks.join(',') + "]}"; };
    // Each flow created appends one such line to the bubble, in the order its task appears in the
    // body.
    const QString doneA = QStringLiteral("\n\n创建任务完成：录入A");
    const QString doneB = QStringLiteral("\n\n创建任务完成：录入B");
    const QString doneC = QStringLiteral("\n\n创建任务完成：采集C");
    const QString doneD = QStringLiteral("\n\n创建任务完成：采集D");

    // Nothing is created: no rows, the tabs stay as they were, no open line is written and the
    // bubble is untouched.
    QTest::newRow("E=0 C=0") << body({}) << QStringList() << QStringList() << QStringList() << QString() << QString();
    QTest::newRow("E=1 C=0") << body({enterA}) << QStringList{"enter:录入A"} << QStringList() << QStringList{"录入A"}
                             << OPEN_LINES[0] << doneA;
    // Flows follow the body's order. Links take the enter flow as parent, with ordinals counting
    // the collect flows 0, 1. Only the first collect flow and the enter flow get tabs, and the
    // enter flow is opened last, so it is in front.
    QTest::newRow("E=1 C=2") << body({collectC, enterA, collectD})
                             << QStringList{"collect:采集C", "enter:录入A", "collect:采集D"}
                             << QStringList{"录入A>采集C@0", "录入A>采集D@1"} << QStringList{"采集C", "录入A"}
                             << OPEN_LINES[0] << doneC + doneA + doneD;
    // With two enter flows and no collect flow, a combined flow named "组合" plus the last enter
    // flow's name is added after them. It is linked to each enter flow in body order, but it adds
    // no bubble line of its own.
    QTest::newRow("E=2 C=0") << body({enterA, enterB})
                             << QStringList{"enter:录入A", "enter:录入B", "combine:组合录入B"}
                             << QStringList{"组合录入B>录入A@0", "组合录入B>录入B@1"}
                             << QStringList{"录入A", "录入B", "组合录入B"} << OPEN_LINES[1] << doneA + doneB;
    // With a collect flow present, no combined flow is made. The only link joins the first enter
    // flow to the collect flow, and only the collect tab opens.
    QTest::newRow("E=2 C=1") << body({enterA, enterB, collectC})
                             << QStringList{"enter:录入A", "enter:录入B", "collect:采集C"}
                             << QStringList{"录入A>采集C@0"} << QStringList{"采集C"} << OPEN_LINES[2]
                             << doneA + doneB + doneC;
    // With no enter flow there are no links. Both collect flows open, and the second ends in
    // front.
    QTest::newRow("E=0 C=2") << body({collectC, collectD}) << QStringList{"collect:采集C", "collect:采集D"}
                             << QStringList() << QStringList{"采集C", "采集D"} << OPEN_LINES[2] << doneC + doneD;
}

void TaskFlowsTest::sixCases()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedFlows);
    QFETCH(QStringList, expectedLinks);
    QFETCH(QStringList, expectedTabs);
    QFETCH(QString, openLine);
    QFETCH(QString, bubble);

    // Taken before the call, so rows that expect no tab change can compare against the tabs as
    // they were.
    const QStringList tabsBefore = tabTexts();
    AssistantLogCapture log;
    dialog()->createFlow(body.toStdString());

    QCOMPARE(flowSummary(), expectedFlows);
    QCOMPARE(linkSummary(), expectedLinks);
    // The tabs open in the next turn of the event loop.
    QTRY_COMPARE(tabTexts(), expectedTabs.isEmpty() ? tabsBefore : expectedTabs);
    // The last expected tab must also be the current one, which means the flow opened last is the
    // one shown.
    if (!expectedTabs.isEmpty())
        QCOMPARE(window()->contentTabs()->tabText(window()->contentTabs()->currentIndex()), expectedTabs.last());
    // Every one of the three open lines is counted, so a row also fails if a line other than its
    // own was written.
    for (const QString& line : OPEN_LINES)
        QCOMPARE(log.count(line), line == openLine ? 1 : 0);
    QCOMPARE(addedBubbleText(), bubble);

    for (const dao::model::Flow& flow : flows()) {
        verifyInTree(flow);
        // A combined flow takes the scene of 录入B, the last enter flow in that row. Its browser,
        // title and storage stay empty, and the default and code checks below are skipped for it.
        if (flow.type == QLatin1String("combine")) {
            const dao::model::Flow last = flowNamed(QStringLiteral("录入B"));
            QCOMPARE(flow.scene_code, last.scene_code);
            QCOMPARE(flow.browser_type, QString());
            QCOMPARE(flow.system_title, QString());
            QCOMPARE(flow.storage_mode, QString());
            continue;
        }
        // Ordinary flows get fixed defaults: browser "qax", storage "no", frequency "1", a
        // 32-character code, and both flags off.
        QCOMPARE(flow.browser_type, QStringLiteral("qax"));
        QCOMPARE(flow.storage_mode, QStringLiteral("no"));
        QCOMPARE(flow.frenquency, QStringLiteral("1"));
        QCOMPARE(flow.code.size(), 32);
        QVERIFY(!flow.is_open_browser && !flow.is_reversion);
    }

    // Steps, numbered 1000, 2000, … in each flow.
    const dao::model::Flow enterA = flowNamed(QStringLiteral("录入A"));
    // 录入A is absent in the E=0 rows, so the step and mapping checks run only where it was created.
    if (enterA.exist()) {
        const QList<FlowScript> steps = stepsOf(enterA.code);
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps[0].ordinal, 1000);
        QCOMPARE(steps[1].ordinal, 2000);
        QCOMPARE(steps[0].op_type, QStringLiteral("element"));
        QCOMPARE(enterA.system_title, QStringLiteral("甲系统"));
        QCOMPARE(enterA.system_url, QStringLiteral("http://a.example"));
        // The enter flow's fields map onto the first collect flow only.
        const bool mapped = QString(QTest::currentDataTag()) == QLatin1String("E=1 C=2");
        const dao::model::Flow collectC = flowNamed(QStringLiteral("采集C"));
        // In E=1 C=2 the first enter step "输入【姓名】" shares the label 姓名 with collect step "【姓名】".
        // It takes that step's code and full name; the second step, "提交", finds no match and stays
        // empty.
        QCOMPARE(steps[0].source_script_code, mapped ? stepsOf(collectC.code).first().code : QString());
        QCOMPARE(steps[0].source_script_name, mapped ? QStringLiteral("【姓名】") : QString());
        QCOMPARE(steps[1].source_script_code, QString());
        // The mapping log line names the label once, only in the mapped row.
        QCOMPARE(log.count(QStringLiteral("info TaskAgentDialog::setMappingScript() 关联字段：姓名")), mapped ? 1 : 0);
    }
    // Tasks of one system share one scene.
    QStringList sceneNames;
    for (const Scene& scene : scenes())
        sceneNames << scene.name;
    sceneNames.sort();
    // removeDuplicates() returns how many entries it removed, so 0 means no two scenes share a
    // name.
    QCOMPARE(sceneNames.removeDuplicates(), 0);
}

void TaskFlowsTest::readingRules()
{
    // The body mixes wrong JSON types on purpose: null and list names, a numeric type, string
    // booleans, a non-object action and a task given as a bare string. It checks what each field
    // falls back to.
    const QByteArray body = R"({"data":[
      {"name":null,"sysName":"系统甲","sysUrl":"https://a.example/x","type":5,"actions":[
        {"name":"n","desc":"d","scriptType":"element","xpath":"//a","objectType":"input","iframeXpath":"//f",
         "method":"m","keyField":true,"tableField":"true","saveAsScreenshot":1,"fileField":true,"delayCaptureTime":3.0},
        {"name":7,"keyField":false,"delayCaptureTime":3},
        {"delayCaptureTime":2.7},
        {"delayCaptureTime":-1.5},
        "not an object",
        {"delayCaptureTime":1e300},
        {"delayCaptureTime":"3.0"}]},
      "just a string",
      {"name":"无步骤","type":"数据录入","sysName":"系统甲"},
      {"name":"空步骤","sysName":"系统甲","actions":null},
      {"name":["列表"],"sysName":"系统甲","type":" 数据录入","actions":{"b":{"name":"第二"},"a":{"name":"第一"}}}
    ]})";
    dialog()->createFlow(body.toStdString());

    // Each of the five list entries becomes a flow, the bare string included. A null, numeric or
    // list name is stored as empty. Only an exact "数据录入" gives an enter flow: " 数据录入" with a
    // leading space, and the type 5, give collect flows.
    QCOMPARE(flowSummary(), QStringList({"collect:", "collect:", "enter:无步骤", "collect:空步骤", "collect:"}));
    const QList<dao::model::Flow> all = flows();
    const dao::model::Flow& first = all[0];
    QCOMPARE(first.system_title, QStringLiteral("系统甲"));
    QCOMPARE(first.system_url, QStringLiteral("https://a.example/x"));

    const QList<FlowScript> steps = stepsOf(first.code);
    // All seven actions become steps, the string "not an object" included, numbered 1000, 2000, …
    // 7000 in list order.
    QCOMPARE(steps.size(), 7);
    for (int i = 0; i < steps.size(); ++i)
        QCOMPARE(steps[i].ordinal, 1000 * (i + 1));
    const FlowScript& s = steps[0];
    // String fields are copied as given: name, desc, scriptType, xpath, objectType, iframeXpath
    // and method map to the listed FlowScript fields in that order.
    QCOMPARE(QStringList({s.name, s.description, s.op_type, s.locator_path, s.object_type, s.iframe_locator_path,
                          s.method}),
             QStringList({"n", "d", "element", "//a", "input", "//f", "m"}));
    // Flags are set only by real JSON booleans. keyField true gives true, fileField true gives
    // true, while the string "true" for tableField and the number 1 for saveAsScreenshot both give
    // false.
    QCOMPARE(QList<bool>({s.is_key_field, s.is_table_field, s.is_save_as_screenshot, s.is_file_field}),
             QList<bool>({true, false, false, true}));
    // Fields the action does not carry stay off, and enter_type stays 0.
    QVERIFY(!s.is_show_field && !s.need_delay_capture);
    QCOMPARE(s.enter_type, 0);
    // A numeric name (7) is stored as empty text, and keyField false stays false.
    QCOMPARE(steps[1].name, QString());
    QCOMPARE(steps[1].is_key_field, false);
    QList<int> delays;
    for (const FlowScript& step : steps)
        delays << step.delay_capture_time;
    // delayCaptureTime traced per action: 3.0 gives 3; a missing value gives 0; 2.7 gives 2
    // (truncated toward zero); -1.5 gives -1; a non-object gives 0; 1e300 is clamped to INT_MAX;
    // the string "3.0" gives 0.
    QCOMPARE(delays, QList<int>({3, 0, 2, -1, 0, INT_MAX, 0}));
    // The action that is not an object still yields a step, with empty name and type.
    QCOMPARE(steps[4].name, QString());
    QCOMPARE(steps[4].op_type, QString());

    // The string task: empty texts, scene "", no steps.
    QCOMPARE(all[1].system_title, QString());
    // all[1] comes from the bare string "just a string", so it has no steps and an empty system
    // title.
    QCOMPARE(stepsOf(all[1].code).size(), 0);
    // Actions given as an object are taken in key order.
    const QList<FlowScript> keyed = stepsOf(all[4].code);
    // The keys "b" then "a" in the body are stored as 第一 then 第二, which is the order of the keys,
    // not the order they were written.
    QCOMPARE(keyed.size(), 2);
    QCOMPARE(keyed[0].name, QStringLiteral("第一"));
    QCOMPARE(keyed[1].name, QStringLiteral("第二"));

    // One scene per system name, "" included; the tasks of 系统甲 share one.
    QStringList sceneNames;
    for (const Scene& scene : scenes())
        sceneNames << scene.name;
    sceneNames.sort();
    // Exactly two scenes exist: "" from the bare-string task and 系统甲, which the other four tasks
    // share.
    QCOMPARE(sceneNames, QStringList({"", "系统甲"}));
    for (const dao::model::Flow& flow : all)
        verifyInTree(flow);

    // Bubble text only for the tasks that have "actions".
    QCOMPARE(addedBubbleText(), QStringLiteral("\n\n创建任务完成：\n\n创建任务完成：空步骤\n\n创建任务完成："));
}

// Going by the rows, only a "data" key holding a list, an object or a scalar yields tasks. An
// empty object, a null or empty "data", a list at the root and a null root create nothing and are
// not parse errors.
void TaskFlowsTest::dataShapes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("parseError");

    QTest::newRow("empty object") << QByteArray("{}") << QStringList() << false;
    QTest::newRow("data null") << QByteArray(R"({"data":null})") << QStringList() << false;
    QTest::newRow("data empty list") << QByteArray(R"({"data":[]})") << QStringList() << false;
    QTest::newRow("root list") << QByteArray(R"([{"name":"x"}])") << QStringList() << false;
    QTest::newRow("root null") << QByteArray("null") << QStringList() << false;
    // An unfinished document is a parse error, and so is valid JSON followed by other text; both
    // create nothing.
    QTest::newRow("not JSON") << QByteArray(R"({"data":[)") << QStringList() << true;
    QTest::newRow("trailing text") << QByteArray(R"({"data":[{"name":"x"}]} x)") << QStringList() << true;
    // The values of an object under "data" are taken in key order, so "a" (甲) comes before "b"
    // (乙).
    QTest::newRow("data object in key order")
        << QByteArray(R"({"data":{"b":{"name":"乙"},"a":{"name":"甲"}}})") << QStringList{"甲", "乙"} << false;
    // A scalar under "data" still yields one flow, with an empty name.
    QTest::newRow("data scalar") << QByteArray(R"({"data":7})") << QStringList{""} << false;
}

void TaskFlowsTest::dataShapes()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    QFETCH(bool, parseError);

    AssistantLogCapture log;
    dialog()->createFlow(body.toStdString());
    QStringList stored;
    for (const dao::model::Flow& flow : flows())
        stored << flow.name;
    QCOMPARE(stored, names);
    // The parse-failure line is written exactly once for the two malformed bodies and never for
    // the others.
    QCOMPARE(log.count(QStringLiteral("error TaskAgentDialog::createFlow() json parse failed")), parseError ? 1 : 0);
    // When nothing was created, there is also no bubble text, no open line and no scene row.
    if (names.isEmpty()) {
        QCOMPARE(addedBubbleText(), QString());
        for (const QString& line : OPEN_LINES)
            QCOMPARE(log.count(line), 0);
        QCOMPARE(rowCount(QStringLiteral("Scene")), 0);
    }
}

// Going by the rows, an address is kept as given, scheme case included, only when it is http or
// https, has a host and contains no space. Anything else is stored empty.
void TaskFlowsTest::systemAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("stored");

    QTest::newRow("http") << "http://oa.example.com/login" << "http://oa.example.com/login";
    QTest::newRow("https with port and query") << "https://10.1.2.3:8443/a?b=1" << "https://10.1.2.3:8443/a?b=1";
    QTest::newRow("upper-case scheme") << "HTTP://Example.com" << "HTTP://Example.com";
    // An empty address stays empty and is not logged as refused.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
    QTest::newRow("browser switch") << "--load-extension=/tmp/evil" << "";
    QTest::newRow("no host") << "http://" << "";
    QTest::newRow("relative") << "/login" << "";
    QTest::newRow("ftp") << "ftp://files.example.com" << "";
    QTest::newRow("space inside") << "http://oa.example.com/a b --kiosk" << "";
}

void TaskFlowsTest::systemAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, stored);

    // nlohmann builds the body so each address is escaped as a proper JSON string; the flow is
    // created with no steps.
    nlohmann::json body = {{"data", {{{"name", "流程"}, {"sysName", "系统"}, {"sysUrl", address.toStdString()}}}}};
    AssistantLogCapture log;
    dialog()->createFlow(body.dump());
    const QList<dao::model::Flow> all = flows();
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0].system_url, stored);
    // The refusal line must appear only when a non-empty address was dropped; an empty address and
    // the kept addresses log nothing.
    const bool refused = !address.isEmpty() && stored.isEmpty();
    QCOMPARE(log.contains(QStringLiteral("系统地址不是http/https网址")), refused);
}

// Each row names a trigger that aborts one write createFlow makes partway through. The body is
// shaped so that other writes have already succeeded when the aborted one is reached.
void TaskFlowsTest::failureHalfwayLeavesDatabaseAsItWas_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QByteArray>("body");

    // The first task and the second task's step "b" are written before the step named boom aborts.
    QTest::newRow("a step of the second task")
        << "BEFORE INSERT ON FlowScript WHEN NEW.name = 'boom'"
        << QByteArray(R"({"data":[{"name":"甲","sysName":"新系统","actions":[{"name":"a"}]},
                                  {"name":"乙","type":"数据录入","sysName":"新系统","actions":[{"name":"b"},{"name":"boom"}]}]})");
    // Both flows are written, and then the first link insert aborts.
    QTest::newRow("the links") << "BEFORE INSERT ON EnterCollectFlow"
                               << QByteArray(R"({"data":[{"name":"录","type":"数据录入","sysName":"新系统","actions":[]},
                                                         {"name":"采","sysName":"新系统","actions":[]}]})");
    // Two enter flows with no collect flow are written before the combined flow, whose insert
    // aborts.
    QTest::newRow("the combined flow")
        << "BEFORE INSERT ON Flow WHEN NEW.type = 'combine'"
        << QByteArray(R"({"data":[{"name":"一","type":"数据录入","sysName":"新系统"},{"name":"二","type":"数据录入","sysName":"新系统"}]})");
    // The mapping is an update of an enter step, made after the flows, steps and link were
    // inserted.
    QTest::newRow("the field mapping")
        << "BEFORE UPDATE ON FlowScript"
        << QByteArray(R"({"data":[{"name":"录","type":"数据录入","sysName":"新系统","actions":[{"name":"输入【姓名】","scriptType":"element"}]},
                                  {"name":"采","sysName":"新系统","actions":[{"name":"【姓名】","scriptType":"element"}]}]})");
    // The scene for 新系统 and its flow are written before the scene for 第二系统 aborts.
    QTest::newRow("the second scene")
        << "BEFORE INSERT ON Scene WHEN NEW.name = '第二系统'"
        << QByteArray(R"({"data":[{"name":"一","sysName":"新系统"},{"name":"二","sysName":"第二系统"}]})");
}

void TaskFlowsTest::failureHalfwayLeavesDatabaseAsItWas()
{
    QFETCH(QString, trigger);
    QFETCH(QByteArray, body);

    // Earlier work that must stay untouched.
    dialog()->createFlow(R"({"data":[{"name":"已有","type":"数据录入","sysName":"旧系统","actions":[{"name":"x"}]},
                                      {"name":"已有采集","sysName":"旧系统"}]})");
    // The setup tabs are awaited here so that the processEvents call below cannot open them during
    // the checked call.
    QTRY_COMPARE(tabTexts(), QStringList({"已有采集", "已有"}));
    const QStringList tables = {"Flow", "FlowScript", "EnterCollectFlow", "Scene"};
    QList<int> before;
    for (const QString& table : tables)
        before << rowCount(table);
    const QStringList flowsBefore = flowSummary();
    const int entriesBefore = window()->resourceItems().size();
    const QStringList tabsBefore = tabTexts();
    // Reset after the setup call, so only what the failing call appends is compared.
    bubbleBefore = dialog()->currentAgentMessage()->getMessageText();

    // RAISE(ABORT) makes the triggering statement fail. Because execSql uses the ORM's connection,
    // the trigger acts on createFlow's own writes.
    QVERIFY(execSql(QStringLiteral("CREATE TRIGGER forced_failure %1 BEGIN SELECT RAISE(ABORT, 'forced'); END")
                        .arg(trigger)));
    AssistantLogCapture log;
    dialog()->createFlow(body.toStdString());
    // A failed call must not have queued tab openings either, so posted work runs once before the
    // tabs are compared.
    QCoreApplication::processEvents(); // what a success would open in the next turn

    QList<int> after;
    for (const QString& table : tables)
        after << rowCount(table);
    // Equal counts in all four tables show that the writes made before the abort were undone too,
    // not only the aborted one.
    QCOMPARE(after, before);
    QCOMPARE(flowSummary(), flowsBefore);
    QCOMPARE(window()->resourceItems().size(), entriesBefore);
    QCOMPARE(tabTexts(), tabsBefore);
    // The failure replaces the per-flow completion lines with this single fixed text.
    QCOMPARE(addedBubbleText(), QStringLiteral("\n\n创建任务失败，未保存任何流程。"));
    QVERIFY(log.contains(QStringLiteral("TaskAgentDialog::createFlow() 创建任务失败")));
    for (const QString& line : OPEN_LINES)
        QCOMPARE(log.count(line), 0);

    // Without the fault the same task goes through.
    QVERIFY(execSql(QStringLiteral("DROP TRIGGER forced_failure")));
    dialog()->createFlow(body.toStdString());
    // With the trigger dropped, the same body adds flows, which shows the failure came only from
    // the trigger.
    QVERIFY(rowCount(QStringLiteral("Flow")) > before[0]);
}

void TaskFlowsTest::mappingByLabel()
{
    // Rows are written directly through the ORM so codes, names, types and ordinals are exact. The
    // code also serves as the name.
    auto addFlow = [](const QString& code, const QString& type) {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = code;
        flow.type = type;
        QVERIFY(orm::insert(flow));
    };
    auto addStep = [](const QString& code, const QString& flow, const QString& name, const QString& opType,
                      int ordinal) {
        FlowScript step;
        step.code = code;
        step.flow_code = flow;
        step.name = name;
        step.op_type = opType;
        step.ordinal = ordinal;
        step.create_date = QStringLiteral("2024-01-01 00:00:00.000");
        QVERIFY(orm::insert(step));
    };
    addFlow(QStringLiteral("enter"), QStringLiteral("enter"));
    addFlow(QStringLiteral("collect"), QStringLiteral("collect"));
    // Collect steps, stored out of order: ordinal decides.
    addStep(QStringLiteral("c-name-late"), QStringLiteral("collect"), QStringLiteral("姓名【姓名】"),
            QStringLiteral("element"), 3000);
    // In ordinal order the collect steps are c-phone-click (1000, click), c-name (2000),
    // c-name-late (3000, label 姓名 as well), c-empty (4000, label "") and c-case (5000, op type
    // "Element").
    addStep(QStringLiteral("c-name"), QStringLiteral("collect"), QStringLiteral("【姓名】"), QStringLiteral("element"),
            2000);
    addStep(QStringLiteral("c-phone-click"), QStringLiteral("collect"), QStringLiteral("【电话】"),
            QStringLiteral("click"), 1000);
    addStep(QStringLiteral("c-empty"), QStringLiteral("collect"), QStringLiteral("【】"), QStringLiteral("element"),
            4000);
    addStep(QStringLiteral("c-case"), QStringLiteral("collect"), QStringLiteral("地址"), QStringLiteral("Element"),
            5000);
    // Enter steps.
    addStep(QStringLiteral("e-name"), QStringLiteral("enter"), QStringLiteral("请输入【姓名】"),
            QStringLiteral("element"), 1000);
    addStep(QStringLiteral("e-name-click"), QStringLiteral("enter"), QStringLiteral("【姓名】"), QStringLiteral("click"),
            2000);
    addStep(QStringLiteral("e-phone"), QStringLiteral("enter"), QStringLiteral("【电话】"), QStringLiteral("element"),
            3000);
    addStep(QStringLiteral("e-empty"), QStringLiteral("enter"), QString(), QStringLiteral("element"), 4000);
    addStep(QStringLiteral("e-address"), QStringLiteral("enter"), QStringLiteral("地址"), QStringLiteral("element"),
            5000);
    // An earlier mapping stays when nothing matches.
    FlowScript kept;
    kept.code = QStringLiteral("e-phone");
    // e-phone is fetched first so that the update changes only its two source fields.
    QVERIFY(orm::fetchById(kept));
    kept.source_script_code = QStringLiteral("earlier");
    kept.source_script_name = QStringLiteral("以前");
    QVERIFY(orm::update(kept));

    AssistantLogCapture log;
    // This is called with the enter flow's code and then the collect flow's code; only the enter
    // flow's steps are written.
    dialog()->setMappingScript(QStringLiteral("enter"), QStringLiteral("collect"));

    QStringList result;
    for (const FlowScript& step : stepsOf(QStringLiteral("enter")))
        result << step.code + QLatin1Char('=') + step.source_script_code + QLatin1Char('/') + step.source_script_name;
    // Trace of the expected results: e-name takes c-name, the lower ordinal of the two 姓名 steps.
    // e-name-click is a click and gets nothing. e-phone's only match is a click step, so its
    // earlier mapping stays. e-empty's empty label matches 【】. e-address does not match "Element",
    // whose case differs.
    QCOMPARE(result, QStringList({"e-name=c-name/【姓名】", "e-name-click=/", "e-phone=earlier/以前",
                                  "e-empty=c-empty/【】", "e-address=/"}));
    // Collect steps never change.
    for (const FlowScript& step : stepsOf(QStringLiteral("collect")))
        QVERIFY(step.source_script_code.isEmpty());
    // The 姓名 line appears once, even though two collect steps carry that label.
    QCOMPARE(log.count(QStringLiteral("info TaskAgentDialog::setMappingScript() 关联字段：姓名")), 1);
}

// Each row traces findScriptName. The label is the text after the first 【, cut at the next 】 or 【,
// or the text before a lone 】, or the whole name when there are no brackets.
void TaskFlowsTest::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("after text") << "输入【姓名】" << "姓名";
    QTest::newRow("before text") << "【姓名】输入框" << "姓名";
    QTest::newRow("no brackets") << "姓名" << "姓名";
    // An open bracket without a close takes the rest of the text: "a【b" gives "b".
    QTest::newRow("open only") << "a【b" << "b";
    QTest::newRow("close only") << "a】b" << "a";
    // The label after the first 【 stops at the second one: "a【b【c】" gives "b".
    QTest::newRow("two opens") << "a【b【c】" << "b";
    QTest::newRow("empty brackets") << "【】" << "";
    QTest::newRow("empty") << "" << "";
}

void TaskFlowsTest::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(findScriptName(name), label);
}

// Runs the whole path against a fake server: the user sends a message, the answer streams in, then
// the task check and the task fetch run, and createFlow stores and opens the flows.
void TaskFlowsTest::taskFromServerAfterAnswer()
{
    FakeAssistantServer server;
    TaskAgentDialog::setServerCandidates({server.baseUrl()});
    server.setStream(FakeAssistantServer::Stream::Normal, FakeAssistantServer::answer("好的，已为您创建。"));
    // This check reply is used by every test here that expects the task fetch to follow the
    // answer.
    server.setTaskCheck(R"({"code":200,"data":{"code":1,"prompt":""}})");
    server.setTaskFetch(R"({"data":[{"name":"录入A","type":"数据录入","sysName":"甲系统","actions":[{"name":"【姓名】","scriptType":"element"}]},
                                   {"name":"采集B","sysName":"甲系统","actions":[{"name":"姓名","scriptType":"element"}]}]})");

    TaskAgentDialog* chat = dialog();
    chat->show();
    QVERIFY(QTest::qWaitForWindowExposed(chat));
    // The message is typed and sent through the dialog's own widgets, so the same slots run as for
    // a user.
    chat->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"))->setPlainText(QStringLiteral("帮我录入"));
    QTest::mouseClick(chat->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend")), Qt::LeftButton);
    // Answering ends only after the task fetch and createFlow have run, which is why one wait
    // covers all of them.
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isAnswerFinishing(), 10000);

    QCOMPARE(server.taskCheckHits.load(), 1);
    QCOMPARE(server.taskFetchHits.load(), 1);
    // The last request the server saw is the createTask fetch, carrying the dialog's conversation
    // id.
    QCOMPARE(QString::fromStdString(server.receivedTargets().back()),
             QStringLiteral("/ai/createTask?conversationId=") + chat->conversationId());
    QCOMPARE(flowSummary(), QStringList({"enter:录入A", "collect:采集B"}));
    QCOMPARE(linkSummary(), QStringList({"录入A>采集B@0"}));
    // As in sixCases E=1 C=2, the collect tab opens first and the enter tab last, in front.
    QTRY_COMPARE(tabTexts(), QStringList({"采集B", "录入A"}));
    TaskAgentMessageWidget* bubble = chat->currentAgentMessage();
    // The answer comes first, and each created flow then appends its line in task order.
    QCOMPARE(bubble->getMessageText(),
             QStringLiteral("好的，已为您创建。\n\n创建任务完成：录入A\n\n创建任务完成：采集B"));
    const auto links = bubble->findChildren<TaskAgentMessageTextButton*>();
    // A created task adds exactly one button to the bubble; clicking it must make the bot window
    // active.
    QCOMPARE(links.size(), 1);
    QCOMPARE(links[0]->button()->text(), QStringLiteral("下一步 >>"));
    QTest::qWait(50); // let the bubble take its new size
    TestSupport::saveScreenshot(chat, QStringLiteral("assistant-task-created"));
    chat->activateWindow();
    QTest::mouseClick(links[0]->button(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window()->isActiveWindow(), 2000);
    TaskAgentDialog::setServerCandidates({});
}

void TaskFlowsTest::failedFetchCreatesNothing()
{
    FakeAssistantServer server;
    TaskAgentDialog::setServerCandidates({server.baseUrl()});
    server.setStream(FakeAssistantServer::Stream::Normal, FakeAssistantServer::answer("好的"));
    server.setTaskCheck(R"({"code":200,"data":{"code":1}})");
    // The fetch answers with a body that would create a flow if it were read, together with 500.
    // Zero Flow rows afterwards therefore show the body was not used.
    server.setTaskFetch(R"({"data":[{"name":"不该有"}]})", 500);
    AssistantLogCapture log;

    TaskAgentDialog* chat = dialog();
    chat->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"))->setPlainText(QStringLiteral("帮我"));
    QTest::mouseClick(chat->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isAnswerFinishing(), 10000);

    QCOMPARE(server.taskFetchHits.load(), 1);
    QCOMPARE(rowCount(QStringLiteral("Flow")), 0);
    // The bubble keeps only the answer, with no completion line and no button.
    QCOMPARE(chat->currentAgentMessage()->getMessageText(), QStringLiteral("好的"));
    QVERIFY(chat->currentAgentMessage()->findChildren<TaskAgentMessageTextButton*>().isEmpty());
    QCOMPARE(log.count(QStringLiteral("warning TaskAgentDialog::createTask() 网络请求失败")), 1);
    TaskAgentDialog::setServerCandidates({});
}

void TaskFlowsTest::crowdedOrHugeTaskReplyCreatesNothing_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("padding"); // bytes of white space after the tasks
    QTest::addColumn<bool>("created");
    QTest::addColumn<QString>("boxText"); // empty: no box

    // The box text gives the task count and then the limit. Exactly MAX_TASKS tasks pass, and one
    // more is refused.
    const int limit = TaskAgentDialog::MAX_TASKS;
    QTest::newRow("as many tasks as allowed") << limit << 0 << true << QString();
    QTest::newRow("one task too many") << limit + 1 << 0 << false
                                       << QStringLiteral("任务包含%1个流程，超过上限%2个，未创建任何流程。")
                                              .arg(limit + 1)
                                              .arg(limit);
    // One task followed by 100 KiB of spaces exceeds the 64 KiB limit set in the test. It is
    // refused with a log line and no box.
    QTest::newRow("reply beyond its size limit") << 1 << 100 * 1024 << false << QString();
}

void TaskFlowsTest::crowdedOrHugeTaskReplyCreatesNothing()
{
    QFETCH(int, tasks);
    QFETCH(int, padding);
    QFETCH(bool, created);
    QFETCH(QString, boxText);

    AssistantClient::Limits limits;
    // 64 × 1024 = 65536, the number the size warning below names.
    limits.maxReplyBytes = 64 * 1024;
    AssistantClient::setLimits(limits);
    nlohmann::json data = nlohmann::json::array();
    for (int i = 0; i < tasks; ++i)
        data.push_back({{"name", "采集" + std::to_string(i)}, {"sysName", "甲系统"}});
    FakeAssistantServer server;
    TaskAgentDialog::setServerCandidates({server.baseUrl()});
    server.setStream(FakeAssistantServer::Stream::Normal, FakeAssistantServer::answer("好的"));
    server.setTaskCheck(R"({"code":200,"data":{"code":1}})");
    // The padding follows valid JSON, so only the size of the reply can cause a refusal.
    server.setTaskFetch(nlohmann::json{{"data", data}}.dump() + std::string(padding, ' '));
    AssistantLogCapture log;

    TaskAgentDialog* chat = dialog();
    chat->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"))->setPlainText(QStringLiteral("帮我"));
    QTest::mouseClick(chat->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isAnswerFinishing(), 30000);

    QCOMPARE(server.taskFetchHits.load(), 1);
    QCOMPARE(rowCount(QStringLiteral("Flow")), created ? tasks : 0);
    // The regular expression counts only tabs named 采集 plus digits, ignoring any other tab.
    QTRY_COMPARE(tabTexts().filter(QRegularExpression(QStringLiteral("^采集\\d+$"))).size(), created ? tasks : 0);
    QCOMPARE(chat->currentAgentMessage()->findChildren<TaskAgentMessageTextButton*>().size(), created ? 1 : 0);
    QStringList boxes;
    for (const MessagePresenter::Request& request : answerer->requests)
        boxes << request.text;
    QCOMPARE(boxes, boxText.isEmpty() ? QStringList() : QStringList{boxText});
    if (padding)
        QVERIFY(log.contains(QStringLiteral("warning TaskAgentDialog::createTask() 回复超过65536字节，已放弃")));
    // No log line carries more than a few KB of the server's text.
    for (const QString& line : log.lines())
        QVERIFY2(line.toUtf8().size() < 5 * 1024, qPrintable(line.left(80)));
    // setLimits is called on the class, so the defaults are restored here to keep the 64 KiB limit
    // out of later tests.
    AssistantClient::setLimits(AssistantClient::Limits());
    TaskAgentDialog::setServerCandidates({});
}

namespace
{
// A task reply of collect tasks with the given numbers of empty actions.
std::string taskReplyWithSteps(const QList<int>& steps)
{
    // For example, {1, 2} gives
    // {"data":[{"name":"采集0","sysName":"甲系统","actions":[{}]},{"name":"采集1","sysName":"甲系统","actions":[{},{}]}]}.
    std::string body = R"({"data":[)";
    for (int t = 0; t < steps.size(); ++t) {
        // A comma goes before every task but the first; the actions loop below uses the same rule.
        body += (t ? "," : "");
        body += R"({"name":"采集)" + std::to_string(t) + R"(","sysName":"甲系统","actions":[)";
        for (int a = 0; a < steps[t]; ++a)
            body += a ? ",{}" : "{}";
        body += "]}";
    }
    return body + "]}";
}
}

void TaskFlowsTest::stepLimits_data()
{
    QTest::addColumn<QList<int>>("steps"); // of each task
    QTest::addColumn<QString>("boxText");  // empty: created

    const int task = TaskAgentDialog::MAX_STEPS_PER_TASK;
    const int reply = TaskAgentDialog::MAX_STEPS_PER_REPLY;
    // third is chosen so that task + task + third equals the per-reply limit exactly.
    const int third = reply - 2 * task;
    const QString taskBox = QStringLiteral("第%1个流程包含%2个步骤，超过上限%3个，未创建任何流程。");
    const QString replyBox = QStringLiteral("任务共包含%1个步骤，超过上限%2个，未创建任何流程。");
    QTest::newRow("a task at its limit") << QList<int>{task} << QString();
    // The per-task box gives the task's position counted from 1, its step count, and the per-task
    // limit.
    QTest::newRow("a task one step over") << QList<int>{task + 1} << taskBox.arg(1).arg(task + 1).arg(task);
    // The first task is within its limit, so the box names the second task, with task + 5 steps.
    QTest::newRow("the second task over") << QList<int>{3, task + 5, 1} << taskBox.arg(2).arg(task + 5).arg(task);
    QTest::newRow("a reply at its limit") << QList<int>{task, task, third} << QString();
    // Each task stays as in the accepted row except the third, which has one more step, so the
    // total of reply + 1 breaks only the per-reply limit.
    QTest::newRow("a reply one step over") << QList<int>{task, task, third + 1} << replyBox.arg(reply + 1).arg(reply);
}

// A reply whose flows hold too many steps, one by one or together, is
// refused with a box, as one with too many flows is: nothing is stored,
// added to the tree or opened.
void TaskFlowsTest::stepLimits()
{
    QFETCH(QList<int>, steps);
    QFETCH(QString, boxText);
    int total = 0;
    for (int n : steps)
        total += n;

    // This overload takes the raw reply text and returns whether anything was created.
    const bool created = dialog()->createFlow(taskReplyWithSteps(steps));
    QCOMPARE(created, boxText.isEmpty());
    QStringList boxes;
    for (const MessagePresenter::Request& request : answerer->requests)
        boxes << request.text;
    QCOMPARE(boxes, boxText.isEmpty() ? QStringList() : QStringList{boxText});
    // Accepted replies store one flow per task, every step, and one shared scene for 甲系统.
    QCOMPARE(rowCount(QStringLiteral("Flow")), created ? steps.size() : 0);
    QCOMPARE(rowCount(QStringLiteral("FlowScript")), created ? total : 0);
    QCOMPARE(rowCount(QStringLiteral("Scene")), created ? 1 : 0);
    QTRY_COMPARE(tabTexts().filter(QRegularExpression(QStringLiteral("^采集\\d+$"))).size(), created ? steps.size() : 0);
    // A refused reply adds nothing to the bubble either.
    if (!created)
        QCOMPARE(addedBubbleText(), QString());
}

// 50 tasks of 26,000 empty actions each: 3.7 MiB, inside the reply's size
// limit and the number of tasks. It is refused without holding the window up:
// the worker that fetched it reads it, not the window.
void TaskFlowsTest::oversizedTaskReplyNeverHoldsTheWindow()
{
    QList<int> steps;
    for (int t = 0; t < TaskAgentDialog::MAX_TASKS; ++t)
        steps << 26000;
    const std::string body = taskReplyWithSteps(steps);
    // The size checks hold the body above 3 MiB but under the reply size limit, so only the step
    // count can refuse it.
    QVERIFY(body.size() > 3 * 1024 * 1024 && body.size() < AssistantClient::MAX_REPLY_BYTES);
    FakeAssistantServer server;
    TaskAgentDialog::setServerCandidates({server.baseUrl()});
    server.setStream(FakeAssistantServer::Stream::Normal, FakeAssistantServer::answer("好的"));
    server.setTaskCheck(R"({"code":200,"data":{"code":1}})");
    server.setTaskFetch(body);
    AssistantLogCapture log;

    TaskAgentDialog* chat = dialog();
    chat->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"))->setPlainText(QStringLiteral("帮我"));
    QTest::mouseClick(chat->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isAnswerFinishing(), 60000);

    QCOMPARE(server.taskFetchHits.load(), 1);
    QStringList boxes;
    for (const MessagePresenter::Request& request : answerer->requests)
        boxes << request.text;
    // Only the first task is reported, with its 26000 steps and the per-task limit.
    QCOMPARE(boxes, QStringList{QStringLiteral("第1个流程包含26000个步骤，超过上限%1个，未创建任何流程。")
                                    .arg(TaskAgentDialog::MAX_STEPS_PER_TASK)});
    QCOMPARE(rowCount(QStringLiteral("Flow")), 0);
    QCOMPARE(rowCount(QStringLiteral("FlowScript")), 0);
    QCOMPARE(tabTexts().filter(QRegularExpression(QStringLiteral("^采集\\d+$"))).size(), 0);
    QVERIFY(chat->currentAgentMessage()->findChildren<TaskAgentMessageTextButton*>().isEmpty());
    // The body was read once, by the worker: the refusal was logged off the
    // GUI thread, and the window never read it (it would log the body).
    const QString refused = QStringLiteral("第1个流程步骤数26000超过上限");
    // The refusal line appears once in all and once off this thread, so the GUI thread never
    // logged it.
    QCOMPARE(log.lines().filter(refused).size(), 1);
    QCOMPARE(log.linesOffThisThread().filter(refused).size(), 1);
    // The absence of this line, which the reading writes for a task it accepts, shows the window
    // read no task from the body.
    QVERIFY(!log.contains(QStringLiteral("TaskAgentDialog::createCollectFlow()")));
    TaskAgentDialog::setServerCandidates({});
}

// A reply within every limit whose reading costs the most: one task with one
// step, and 4 MiB of brackets nested two million deep under a key nobody
// reads (hundreds of milliseconds to read, see bench_assistant). The worker
// that fetched it reads it; the window only stores and shows the one flow.
void TaskFlowsTest::costlyTaskReplyIsReadOffTheWindow()
{
    const std::string head =
        R"({"data":[{"name":"采集深","sysName":"甲系统","actions":[{"name":"【姓名】","scriptType":"element"}]}],"x":)";
    // The body is head + 2 × depth + 1 bytes, so depth leaves at least 1024 bytes under the reply
    // size limit.
    const std::size_t depth = (AssistantClient::MAX_REPLY_BYTES - 1024 - head.size()) / 2;
    const std::string body = head + std::string(depth, '[') + std::string(depth, ']') + "}";
    // Above 4000 KiB yet under the limit: the reply is refused neither for size nor for count.
    QVERIFY(body.size() > 4000u * 1024u && body.size() < AssistantClient::MAX_REPLY_BYTES);
    FakeAssistantServer server;
    TaskAgentDialog::setServerCandidates({server.baseUrl()});
    server.setStream(FakeAssistantServer::Stream::Normal, FakeAssistantServer::answer("好的"));
    server.setTaskCheck(R"({"code":200,"data":{"code":1}})");
    server.setTaskFetch(body);
    AssistantLogCapture log;

    TaskAgentDialog* chat = dialog();
    chat->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEditUserMessage"))->setPlainText(QStringLiteral("帮我"));
    QTest::mouseClick(chat->findChild<QPushButton*>(QStringLiteral("pushButtonUserSend")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!chat->isAnswerFinishing(), 60000);

    QCOMPARE(server.taskFetchHits.load(), 1);
    QCOMPARE(flowSummary(), QStringList{QStringLiteral("collect:采集深")});
    QCOMPARE(stepsOf(flowNamed(QStringLiteral("采集深")).code).size(), 1);
    QTRY_COMPARE(tabTexts().filter(QStringLiteral("采集深")).size(), 1);
    QCOMPARE(chat->currentAgentMessage()->getMessageText(), QStringLiteral("好的\n\n创建任务完成：采集深"));
    QCOMPARE(chat->currentAgentMessage()->findChildren<TaskAgentMessageTextButton*>().size(), 1);
    // The reply passes every limit, so no box is requested.
    QVERIFY(answerer->requests.isEmpty());
    // The body was read once, and off the GUI thread: the reading logs the
    // task it accepted, and only the worker's line is there.
    const QString readLine = QStringLiteral("TaskAgentDialog::createCollectFlow()");
    // The reading logs the task it accepted exactly once, and the off-thread count shows that this
    // one reading was the worker's.
    QCOMPARE(log.lines().filter(readLine).size(), 1);
    QCOMPARE(log.linesOffThisThread().filter(readLine).size(), 1);
    TaskAgentDialog::setServerCandidates({});
}

using SampleInputs::bigTask;

void TaskFlowsTest::largestTaskNeverHoldsTheWindow_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("expectedTabs");
    QTest::addColumn<int>("expectedSteps");
    QTest::addColumn<int>("expectedLinks");

    const int perTask = TaskAgentDialog::MAX_STEPS_PER_TASK;
    const int inAll = TaskAgentDialog::MAX_STEPS_PER_REPLY;
    nlohmann::json three = nlohmann::json::array();
    three.push_back(bigTask("采集0", false, perTask, false));
    three.push_back(bigTask("采集1", false, perTask, false));
    // The third task takes what the reply allows after two full tasks, so the three hold exactly
    // the per-reply limit.
    three.push_back(bigTask("采集2", false, inAll - 2 * perTask, false));
    QTest::newRow("three flows, every step allowed")
        << QByteArray::fromStdString(nlohmann::json{{"data", three}}.dump()) << QStringList{"采集0", "采集1", "采集2"}
        << inAll << 0;

    // The enter flow's labels are the collect flow's in reverse: each one is
    // found at the far end of the collect steps.
    nlohmann::json mapped = nlohmann::json::array();
    mapped.push_back(bigTask("录入", true, perTask, true));
    mapped.push_back(bigTask("采集0", false, perTask, false));
    mapped.push_back(bigTask("采集1", false, inAll - 2 * perTask, false));
    QTest::newRow("enter flow mapped onto collect flows, every step allowed")
        << QByteArray::fromStdString(nlohmann::json{{"data", mapped}}.dump()) << QStringList{"采集0", "录入"} << inAll
        << 2;

    const int tasks = TaskAgentDialog::MAX_TASKS;
    // The row expects tasks × steps to equal inAll, so the per-reply limit must divide evenly by
    // MAX_TASKS.
    const int steps = inAll / tasks;
    nlohmann::json fifty = nlohmann::json::array();
    QStringList names;
    for (int t = 0; t < tasks; ++t) {
        fifty.push_back(bigTask("采集" + std::to_string(t), false, steps, false));
        names << QStringLiteral("采集%1").arg(t);
    }
    QTest::newRow("every flow allowed, every tab opened")
        << QByteArray::fromStdString(nlohmann::json{{"data", fifty}}.dump()) << names << inAll << 0;
}

// The largest task the limits let through is stored, added to the tree and
// opened without holding the window up for long at any one time, and ends as
// a smaller one does: every row stored, every entry under its scene, the tabs
// in order with the last one in front. What keeps the window free: the reply
// was read by the worker that fetched it, the flows are stored in one go and
// their tabs then open one per turn of the event loop, and only the page in
// front is ever built (its steps are drawn, not built as widgets). How long
// each turn takes is measured by bench_assistant.
void TaskFlowsTest::largestTaskNeverHoldsTheWindow()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expectedTabs);
    QFETCH(int, expectedSteps);
    QFETCH(int, expectedLinks);

    // The plan is read as the worker that fetched it would.
    const AssistantTaskPlan plan = AssistantTaskPlan::read(body.toStdString());
    // An empty refusal means the plan passed every limit; the test then calls the createFlow
    // overload that takes a plan already read.
    QVERIFY(plan.refusal.isEmpty());
    window()->resize(1200, 800);
    // Posted events, including those from the resize, are handled now, so they do not count toward
    // the turns measured below.
    QCoreApplication::sendPostedEvents();
    TaskAgentDialog* chat = dialog();
    QTabWidget* tabs = window()->contentTabs();
    // Counts the flow pages that have been built among the resource items' tab widgets; pages of
    // other kinds are skipped.
    const auto builtPages = [this] {
        int built = 0;
        for (BotResourceItem* item : window()->resourceItems())
            if (auto* page = qobject_cast<FlowDetailForm*>(item->getTabWidget()))
                built += page->isBuilt() ? 1 : 0;
        return built;
    };
    const int tabsBefore = tabs->count();
    QCOMPARE(builtPages(), 0);

    bool created = false;
    int tabsAtReturn = -1;
    // The pages each turn of the event loop put in a tab, and the most pages
    // built at the end of any turn.
    QList<int> added;
    int mostBuilt = 0;
    // Widgets already in a tab before the call are recorded as seen, so only tabs createFlow opens
    // count as fresh.
    QSet<QWidget*> seen;
    for (int i = 0; i < tabs->count(); ++i)
        seen.insert(tabs->widget(i));
    // After each turn, the callback records how many tab widgets are new since the turn before,
    // and the highest number of built pages seen so far.
    EachTurn turns([&] {
        int fresh = 0;
        for (int i = 0; i < tabs->count(); ++i)
            fresh += seen.contains(tabs->widget(i)) ? 0 : 1;
        for (int i = 0; i < tabs->count(); ++i)
            seen.insert(tabs->widget(i));
        added << fresh;
        mostBuilt = qMax(mostBuilt, builtPages());
    });
    // createFlow is called from a zero-delay timer, so it runs inside the event loop that EachTurn
    // watches. tabsAtReturn records the tab count the moment it returns.
    QTimer::singleShot(0, chat, [&] {
        created = chat->createFlow(plan);
        tabsAtReturn = tabs->count();
    });
    QTRY_VERIFY_WITH_TIMEOUT(created, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(tabTexts(), expectedTabs, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(tabs->tabText(tabs->currentIndex()), expectedTabs.last(), 60000);
    // Waiting for one more turn ensures the callback has also looked at the turn that opened the
    // last tab.
    const int turnsSeen = turns.turns();
    QTRY_VERIFY(turns.turns() > turnsSeen); // the turn that opened the last tab has been looked at

    // Storing opened no tab; then each turn opened one at most, until all were.
    QCOMPARE(tabsAtReturn, tabsBefore);
    int opened = 0;
    for (int n : added) {
        // A turn that opened more than one tab fails here, and the message names how many it
        // opened.
        QVERIFY2(n <= 1, qPrintable(QStringLiteral("%1 tabs opened in one turn").arg(n)));
        opened += n;
    }
    // The fresh tabs added up over all turns must equal the expected tabs, so no tab was opened
    // outside the watched turns.
    QCOMPARE(opened, expectedTabs.size());
    // At the end of every turn, no page but the one in front had been built.
    QCOMPARE(mostBuilt, 1);

    // Only the page in front was built; the others wait until picked.
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* page = qobject_cast<FlowDetailForm*>(tabs->widget(i)))
            QCOMPARE(page->isBuilt(), i == tabs->currentIndex());

    // Each task in the plan is stored as exactly one flow, with no combined flow in these rows.
    QCOMPARE(flows().size(), int(plan.tasks.size()));
    QCOMPARE(rowCount(QStringLiteral("FlowScript")), expectedSteps);
    QCOMPARE(rowCount(QStringLiteral("EnterCollectFlow")), expectedLinks);
    // A single scene row means every task in these rows shares one system name.
    QCOMPARE(rowCount(QStringLiteral("Scene")), 1);
    for (const dao::model::Flow& flow : flows())
        verifyInTree(flow);
    // An enter flow's every step took the collect step of its own label.
    const dao::model::Flow enter = flowNamed(QStringLiteral("录入"));
    // Only the mapped row has an enter flow; there each of its MAX_STEPS_PER_TASK steps must carry
    // a source name whose label equals its own.
    if (enter.exist()) {
        const QList<FlowScript> steps = stepsOf(enter.code);
        QCOMPARE(steps.size(), TaskAgentDialog::MAX_STEPS_PER_TASK);
        for (const FlowScript& step : steps)
            QCOMPARE(findScriptName(step.source_script_name), findScriptName(step.name));
    }
}

// QTEST_MAIN builds the application object and runs the slots in declaration order. The moc
// include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TaskFlowsTest)
#include "tst_taskflows.moc"
