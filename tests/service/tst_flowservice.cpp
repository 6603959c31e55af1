/*
 * Exercises FlowService against a real SQLite database that lives in a temporary home for the
 * whole run. Each test seeds Flow, FlowScript, FlowTag and EnterCollectFlow rows, either through
 * orm::insert or EnterCollectFlowService. It then calls one group of service methods and compares
 * the returned codes, or the raw stored links, in order. init empties all four tables before every
 * test, so each case starts from no rows. Several tests add SQLite triggers that abort an insert
 * or delete, forcing a write to fail so the test can check that no partial change survives.
 * FlowEvents signals are watched through QSignalSpy.
 */
#include "TestSupport.h"

#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/FlowTag.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowEvents.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Flow queries, linked flows, key steps across sub-flows and combined flows.
class TestFlowService : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and reset in cleanupTestCase only after the database connection
    // has been closed.
    std::unique_ptr<TestSupport::TempHome> home;
    // One FlowService shared by every test; some queries are also called statically or on fresh
    // service objects.
    FlowService service;

    // Stores a flow row and returns the value that was inserted; a failed insert aborts the whole
    // run with qFatal, since every later comparison depends on the row existing.
    static dao::model::Flow addFlow(const QString& code, const QString& name, const QString& type,
                                    const QString& scene = QString())
    {
        dao::model::Flow f;
        f.code = code;
        f.name = name;
        f.type = type;
        f.scene_code = scene;
        // The address ends with the code, so code F1 gives an address ending in /F1, which
        // duplicateNames reads back to show the whole row is filled.
        f.system_url = "http://127.0.0.1/" + code;
        if (!orm::insert(f))
            qFatal("cannot store flow %s", qPrintable(code));
        return f;
    }

    // Stores one step for a flow code, which need not have a flow row;
    // linkedFlowsAndDeletedMembers relies on this for steps left by a removed flow.
    static void addStep(const QString& code, const QString& flowCode, int ordinal, bool key)
    {
        FlowScript s;
        s.code = code;
        s.flow_code = flowCode;
        s.name = "step " + code;
        s.ordinal = ordinal;
        s.is_key_field = key;
        // Every step gets the same create_date; tests insert steps out of ordinal order, so the
        // order they expect comes from ordinal.
        s.create_date = "2024-01-01 10:00:00.000";
        if (!orm::insert(s))
            qFatal("cannot store step %s", qPrintable(code));
    }

    // Reduces flows to their codes in the order returned, so QCOMPARE checks order as well as
    // membership.
    static QStringList codes(const QList<dao::model::Flow>& flows)
    {
        QStringList result;
        for (const auto& f : flows)
            result << f.code;
        return result;
    }

    // Same reduction for steps, keeping the service's order.
    static QStringList codes(const QList<FlowScript>& steps)
    {
        QStringList result;
        for (const auto& s : steps)
            result << s.code;
        return result;
    }

    // Reads the raw stored links, including links to flows without a row, formatted as id@ordinal;
    // a second link to E2 shows as E2@1.
    static QStringList linkedIds(const QString& parent)
    {
        QStringList ids;
        for (const EnterCollectFlow& link : EnterCollectFlowService().listByEnterFlowId(parent))
            ids << QString("%1@%2").arg(link.collect_flow_id).arg(link.ordinal);
        return ids;
    }

    // Builds flows carrying only a code; this is enough for the member lists of the combine
    // methods, and for pre-filling output lists with a "stale" entry to show the service replaces
    // rather than appends.
    static QList<dao::model::Flow> flowsOf(const QStringList& ids)
    {
        QList<dao::model::Flow> flows;
        for (const QString& id : ids) {
            dao::model::Flow f;
            f.code = id;
            flows << f;
        }
        return flows;
    }

private slots:
    // The temporary home is set up before SQLiteHelper::init runs, once for the whole case.
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    // Runs before every test so rows from one test never reach the next.
    void init()
    {
        QSqlQuery q(orm::Database::connection());
        // Table names come from this fixed list, so formatting them into the statement is safe to
        // change only with that in mind.
        for (const char* table : {"Flow", "FlowScript", "FlowTag", "EnterCollectFlow"})
            QVERIFY(q.exec(QString("DELETE FROM %1").arg(table)));
        // A failed test can leave refuse_link in place; dropping it here keeps it from refusing
        // links in later tests.
        QVERIFY(q.exec("DROP TRIGGER IF EXISTS refuse_link"));
    }

    // The connection is closed before the home is released.
    void cleanupTestCase()
    {
        orm::Database::closeConnection();
        home.reset();
    }

    // ---- reads by name --------------------------------------------------------

    void duplicateNames()
    {
        // Two flows with different names and types; lookups match the name exactly.
        addFlow("F1", "A1", "enter");
        addFlow("F2", "B1", "collect");
        // The marker code shows whether a failed lookup writes to the output.
        dao::model::Flow out;
        out.code = "untouched";

        QVERIFY(!service.findByName(out, "a1")); // case counts
        // A miss leaves the output exactly as it was.
        QCOMPARE(out.code, QString("untouched"));
        QVERIFY(service.findByName(out, "A1"));
        QCOMPARE(out.code, QString("F1"));
        // The whole row is read back, not just the code.
        QCOMPARE(out.system_url, QString("http://127.0.0.1/F1"));

        out.code = "untouched";
        QVERIFY(!service.findByNameNotId(out, "A1", "F1")); // its own name
        QCOMPARE(out.code, QString("untouched"));
        // findByNameNotId skips the given id, so it only reports a flow other than F1 that holds
        // the name; here that is F2.
        QVERIFY(service.findByNameNotId(out, "B1", "F1")); // another flow's name
        QCOMPARE(out.code, QString("F2"));
        // Quotes and OR are matched as literal name text, so this finds nothing although rows
        // exist.
        QVERIFY(!service.findByName(out, "A1' OR '1'='1"));
    }

    void searchByTypeAndName_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QStringList>("expected");

        // Expected lists follow insertion order, E1 to E5.
        const QStringList allEnter{"E1", "E2", "E3", "E4", "E5"};
        QTest::newRow("empty: whole type") << "" << allEnter;
        // Matches Alpha, alpha_1 and alphaX1, but not C1 "Alpha collect", because only the enter
        // type is searched.
        QTest::newRow("ASCII case ignored") << "ALPHA" << QStringList{"E1", "E2", "E3"};
        QTest::newRow("anywhere in the name") << "pha" << QStringList{"E1", "E2", "E3"};
        // "_" matches one character: alpha_1 has a,_,1 and alphaX1 has a,X,1, while Alpha has no
        // 1.
        QTest::newRow("underscore is any one character") << "a_1" << QStringList{"E2", "E3"};
        // "%" matches any run: both "50% off" and "500 off" have a 5 followed later by f.
        QTest::newRow("percent is any run") << "5%f" << QStringList{"E4", "E5"};
        QTest::newRow("lone percent") << "%" << allEnter;
        // C1's name contains "collect", but C1 is of the collect type, so nothing is found.
        QTest::newRow("other type only") << "collect" << QStringList{};
        // The quote is matched as text, not SQL.
        QTest::newRow("quote is text") << "' OR 1=1 --" << QStringList{};
    }

    void searchByTypeAndName()
    {
        // Each data row reinserts the same six flows, since init cleared the tables.
        QFETCH(QString, fragment);
        QFETCH(QStringList, expected);
        addFlow("E1", "Alpha", "enter");
        addFlow("C1", "Alpha collect", "collect");
        addFlow("E2", "alpha_1", "enter");
        addFlow("E3", "alphaX1", "enter");
        addFlow("E4", "50% off", "enter");
        addFlow("E5", "500 off", "enter");
        // searchByTypeAndName is static and needs no service object.
        QCOMPARE(codes(FlowService::searchByTypeAndName("enter", fragment)), expected);
    }

    void otherNameQueries()
    {
        // F1 and F3 start with the same fragment; F2 has it only after a leading character; F4
        // contains none of it.
        addFlow("F1", "流程24010101", "enter", "S1");
        addFlow("F2", "x流程240101", "collect", "S1");
        addFlow("F3", "流程24010102", "combine", "S2");
        addFlow("F4", "Combined helper", "collect", "S2");

        QList<dao::model::Flow> out = flowsOf({"stale"});
        // Only names starting with the fragment match, giving F1 and F3; the stale entry is gone,
        // so the list was replaced.
        QVERIFY(service.findByNameLeftLike(out, "流程240101"));
        QCOMPARE(codes(out), QStringList({"F1", "F3"}));

        // The test expects this one-character fragment to list all three flows that are not of the
        // combine type; F3 is left out.
        QString any = QString(QChar(1));
        QCOMPARE(codes(service.listSingleFlows(any)), QStringList({"F1", "F2", "F4"}));
        QString fragment = "流程";
        // Names containing the fragment give F1 and F2; F3 is combined and F4 lacks the fragment.
        QCOMPARE(codes(service.listSingleFlows(fragment)), QStringList({"F1", "F2"}));

        // Exact type match, in insertion order.
        QCOMPARE(codes(service.listByType("collect")), QStringList({"F2", "F4"}));
        // Type matching is case-sensitive.
        QVERIFY(service.listByType("Collect").isEmpty());

        // listByScene fills the given list rather than returning one.
        out = flowsOf({"stale"});
        service.listByScene("S2", out);
        QCOMPARE(codes(out), QStringList({"F3", "F4"}));
        // A scene with no flows empties the list, even though it held F3 and F4.
        service.listByScene("none", out);
        QVERIFY(out.isEmpty());
    }

    // ---- linked flows and key steps ---------------------------------------

    void linkedFlowsAndDeletedMembers()
    {
        // P will link to C3, C2 and C1, but C2 has no flow row.
        addFlow("P", "parent", "enter");
        addFlow("C1", "first", "collect");
        addFlow("C3", "third", "collect");
        addStep("s-gone", "C2", 200, true); // steps left behind by a removed flow
        // Ordinals follow list position: C3 gets 0, C2 gets 1 and C1 gets 2.
        EnterCollectFlowService().addSubFlowIds("P", {"C3", "C2", "C1"});

        // Members are returned in link order, and the link to C2 without a row is skipped.
        QCOMPARE(codes(service.listSubFlows("P")), QStringList({"C3", "C1"}));

        // The link to the removed flow is read as absent, and stays stored.
        QString parent = "P";
        // One detail per member that still has a row, in link order.
        const QList<FlowDetailVo> details = service.listByEnterFlowId(parent);
        QCOMPARE(details.size(), 2);
        QCOMPARE(details.at(0).basicInfo.name, QString("third"));
        QCOMPARE(details.at(1).basicInfo.code, QString("C1"));
        QCOMPARE(details.at(1).basicInfo.name, QString("first"));
        // The raw link table still holds all three links.
        QCOMPARE(EnterCollectFlowService().listByEnterFlowId(parent).size(), 3);
        // An unknown parent gives an empty list.
        QVERIFY(service.listSubFlows("nobody").isEmpty());
    }

    // Deleting a flow removes its row only, and tells open pages once the
    // delete is stored; a refused delete tells nobody. The flow is then
    // absent from every reading of its parents' links.
    void deleteFlowRemovesRowAndTells()
    {
        // K links E1 and E2; only E2 has a key step.
        addFlow("K", "combined", "combine");
        addFlow("E1", "member 1", "enter");
        addFlow("E2", "member 2", "enter");
        addStep("e2-key", "E2", 200, true);
        EnterCollectFlowService().addSubFlowIds("K", {"E1", "E2"});
        // The spy exists before both delete attempts, so its count covers the refused one too.
        QSignalSpy told(FlowEvents::instance(), &FlowEvents::flowDeleted);

        QSqlQuery q(orm::Database::connection());
        // The trigger aborts any delete on Flow, so deleteFlow must return false.
        QVERIFY(q.exec("CREATE TRIGGER refuse_flow_delete BEFORE DELETE ON Flow BEGIN SELECT RAISE(ABORT, 'no'); END"));
        QVERIFY(!service.deleteFlow("E2"));
        QVERIFY(told.isEmpty());
        QVERIFY(orm::existById<dao::model::Flow>("E2"));
        // init drops only refuse_link, so this trigger has to be dropped here or it would block
        // deletes in later tests.
        QVERIFY(q.exec("DROP TRIGGER refuse_flow_delete"));

        // After a stored delete, exactly one signal is sent, with the flow code as its first
        // argument.
        QVERIFY(service.deleteFlow("E2"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().first().toString(), QString("E2"));
        QVERIFY(!orm::existById<dao::model::Flow>("E2"));
        // The links from K to E2 are kept.
        QCOMPARE(linkedIds("K"), QStringList({"E1@0", "E2@1"}));
        QCOMPARE(codes(service.listSubFlows("K")), QStringList({"E1"}));
        // E2 held K's only key step; with E2's row gone, K has no key field.
        QVERIFY(!service.existKeyField("K"));
        // The step row itself is kept.
        QVERIFY(orm::existById<FlowScript>("e2-key"));
    }

    void keyFieldsAcrossSubFlows()
    {
        addFlow("K", "combined", "combine");
        addFlow("E1", "member 1", "enter");
        addFlow("E2", "member 2", "enter");
        // K and E1 have only non-key steps; E2's key steps are inserted with the later ordinal
        // first.
        addStep("k-plain", "K", 200, false);
        addStep("e1-plain", "E1", 200, false);
        addStep("e2-late", "E2", 400, true);
        addStep("e2-early", "E2", 200, true);
        // Before linking, K's own steps decide, and none is key.
        QVERIFY(!service.existKeyField("K"));

        EnterCollectFlowService().addSubFlowIds("K", {"E1", "E2"});
        // Linking makes E2's key steps count for K.
        QVERIFY(service.existKeyField("K"));
        // Sorted by ordinal, 200 before 400, not by insertion order.
        QCOMPARE(codes(service.listAllKeyFields("K")), QStringList({"e2-early", "e2-late"}));

        // An enter flow: its own key steps first, then its feeding flows'.
        addStep("e1-key", "E1", 100, true);
        // E2 now feeds E1 as well as being a member of K.
        EnterCollectFlowService().addSubFlowIds("E1", {"E2"});
        QCOMPARE(codes(service.listAllKeyFields("E1")), QStringList({"e1-key", "e2-early", "e2-late"}));
        // E2's steps appear once, even though E2 is both a member of K and E1's feeder.
        QCOMPARE(codes(service.listAllKeyFields("K")),
                 QStringList({"e1-key", "e2-early", "e2-late"})); // members only, not their feeders
        // An unknown flow has no key field.
        QVERIFY(!service.existKeyField("nobody"));
    }

    // ---- details -------------------------------------------------------------

    void detailView()
    {
        // Step "other" belongs to flow G and must not appear in F's detail.
        addFlow("F", "flow", "collect");
        addStep("b", "F", 400, false);
        addStep("a", "F", 200, true);
        // The detail lists only F's two steps.
        addStep("other", "G", 100, false);
        QString id = "F";
        FlowDetailVo detail = service.getFlow(id);
        QCOMPARE(detail.basicInfo.name, QString("flow"));
        QCOMPARE(detail.scripts.size(), 2);
        // Ordered by ordinal: a (200) comes before b (400).
        QCOMPARE(detail.scripts.at(0).code, QString("a"));
        // Each script carries its flow's type.
        QCOMPARE(detail.scripts.at(0).type, QString("collect"));
        QVERIFY(!detail.flowTag.exist());

        FlowTag tag;
        tag.code = "t";
        tag.flow_code = "F";
        tag.locator_path = "//body";
        QVERIFY(orm::insert(tag));
        // Reread after the insert, so the tag now shows.
        detail = service.getFlow(id);
        QCOMPARE(detail.flowTag.code, QString("t"));
        QCOMPARE(detail.flowTag.locator_path, QString("//body"));

        QString missing = "missing";
        // A missing id still gives a detail: the code echoes the id, other fields are empty or
        // false, and there are no scripts and no tag.
        detail = service.getFlow(missing);
        QCOMPARE(detail.basicInfo.code, QString("missing"));
        QVERIFY(detail.basicInfo.name.isEmpty());
        QVERIFY(!detail.basicInfo.is_reversion);
        QVERIFY(detail.scripts.isEmpty());
        QVERIFY(!detail.flowTag.exist());
        // get behaves the same way, returning a flow with only the code set.
        QCOMPARE(service.get("missing").code, QString("missing"));
        QVERIFY(service.get("missing").type.isEmpty());
    }

    // ---- combined flows --------------------------------------------------------

    void combinedFlowMembers()
    {
        // Three enter flows to serve as members.
        for (const char* id : {"E1", "E2", "E3"})
            addFlow(id, QString("member ") + id, "enter");

        dao::model::Flow combined;
        combined.code = "K";
        combined.name = "combined";
        combined.type = FlowTypeConst::COMBINE;
        QList<dao::model::Flow> members = flowsOf({"E2", "E3", "E1"});
        // Returns a copy of the stored combined flow.
        const dao::model::Flow copy = service.addCombineFlow(combined, members);
        QCOMPARE(copy.code, QString("K"));
        QCOMPARE(service.get("K").name, QString("combined"));
        // Ordinals follow member list order: E2 0, E3 1, E1 2.
        QCOMPARE(linkedIds("K"), QStringList({"E2@0", "E3@1", "E1@2"}));

        combined.name = "renamed";
        members = flowsOf({"E3", "E1"});
        // Edit rewrites the row and replaces every link, renumbering from 0; the link to E2 is
        // removed.
        service.editCombineFlow(combined, members);
        QCOMPARE(service.get("K").name, QString("renamed"));
        QCOMPARE(linkedIds("K"), QStringList({"E3@0", "E1@1"}));
        QCOMPARE(codes(service.listSubFlows("K")), QStringList({"E3", "E1"}));

        // Adding to existing links keeps them.
        dao::model::Flow parent = combined;
        QList<dao::model::Flow> more = flowsOf({"E2"});
        // addSubFlows keeps the existing links and numbers the new ones from 0 within the added
        // list, so E2 and E3 both hold ordinal 0, and E2 is listed last.
        service.addSubFlows(parent, more);
        QCOMPARE(linkedIds("K"), QStringList({"E3@0", "E1@1", "E2@0"}));

        members.clear();
        // An empty member list removes every link.
        service.editCombineFlow(combined, members);
        QVERIFY(linkedIds("K").isEmpty());
    }

    // A link that cannot be written leaves the old member list whole.
    void failedEditKeepsOldMembers()
    {
        for (const char* id : {"E1", "E2", "E3"})
            addFlow(id, QString("member ") + id, "enter");
        dao::model::Flow combined;
        combined.code = "K";
        combined.name = "combined";
        combined.type = FlowTypeConst::COMBINE;
        QList<dao::model::Flow> members = flowsOf({"E1", "E2"});
        // Stored as E1@0 and E2@1 before the failing edit.
        service.addCombineFlow(combined, members);

        QSqlQuery q(orm::Database::connection());
        // Only the link to E3 is refused; E2 comes first in the new list, so its link is attempted
        // before the refusal.
        QVERIFY(q.exec("CREATE TRIGGER refuse_link BEFORE INSERT ON EnterCollectFlow "
                       "WHEN NEW.collect_flow_id = 'E3' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        combined.name = "renamed";
        members = flowsOf({"E2", "E3", "E1"});
        // The failure is seen only through the stored state, which keeps the old links and the old
        // name.
        service.editCombineFlow(combined, members);
        QCOMPARE(linkedIds("K"), QStringList({"E1@0", "E2@1"}));
        // Row and links are one change: the row keeps its old name too.
        QCOMPARE(service.get("K").name, QString("combined"));

        // Later writes work again (no transaction was left open).
        QVERIFY(q.exec("DROP TRIGGER refuse_link"));
        // The same edit succeeds once the trigger is gone, with the new ordinals and the new name.
        service.editCombineFlow(combined, members);
        QCOMPARE(linkedIds("K"), QStringList({"E2@0", "E3@1", "E1@2"}));
        QCOMPARE(service.get("K").name, QString("renamed"));
    }

    // A combined flow whose member link cannot be written is not stored at
    // all: no flow row without its members.
    void failedAddStoresNothing()
    {
        for (const char* id : {"E1", "E2"})
            addFlow(id, QString("member ") + id, "enter");
        QSqlQuery q(orm::Database::connection());
        // The E1 link is attempted before the refused E2 link.
        QVERIFY(q.exec("CREATE TRIGGER refuse_link BEFORE INSERT ON EnterCollectFlow "
                       "WHEN NEW.collect_flow_id = 'E2' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        dao::model::Flow combined;
        combined.code = "K";
        combined.name = "combined";
        combined.type = FlowTypeConst::COMBINE;
        QList<dao::model::Flow> members = flowsOf({"E1", "E2"});
        service.addCombineFlow(combined, members);
        // Neither the flow row nor the E1 link remains.
        QVERIFY(!orm::existById<dao::model::Flow>("K"));
        QVERIFY(linkedIds("K").isEmpty());
        QVERIFY(q.exec("DROP TRIGGER refuse_link"));
    }

    // ---- steps from the extension --------------------------------------------

    void updateScriptByFlow()
    {
        addFlow("F", "flow", "collect");
        // The top-level flowId is not used; each script is stored under its own flowId.
        QJsonObject body{{"flowId", "ignored"},
                         {"scripts", QJsonArray{QJsonObject{{"flowId", "F"}, {"name", "one"}},
                                                QJsonObject{{"flowId", "F"}, {"name", "two"}}}}};
        service.updateScriptByFlowId(body);
        // Steps are read back in array order.
        const QList<FlowScript> steps = FlowScriptService().listByFlowId("F");
        QCOMPARE(steps.size(), 2);
        QCOMPARE(steps.at(0).name, QString("one"));
        QCOMPARE(steps.at(1).name, QString("two"));
        QVERIFY(FlowScriptService().listByFlowId("ignored").isEmpty());

        // A body with no scripts array, or one whose scripts is not an array, leaves F's steps
        // unchanged, and neither clears them.
        service.updateScriptByFlowId(QJsonObject{{"flowId", "F"}});
        service.updateScriptByFlowId(QJsonObject{{"scripts", "not an array"}});
        QCOMPARE(FlowScriptService().listByFlowId("F").size(), 2);
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestFlowService)
#include "tst_flowservice.moc"
