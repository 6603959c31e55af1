// Step service: numbering (append, insert before, move), the edit rules of
// updateFlowScript and what addScript stores, on a real SQLite file.

#include "TestSupport.h"

#include "model/Entities.h"
#include "model/SQLiteHelper.h"
#include "service/FlowScriptService.h"
#include "service/ScriptParamService.h"
#include "service/ScriptVerifyService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

namespace
{
// Every step the helpers add belongs to this flow.
const QString FLOW = QStringLiteral("flow-1");

// Test bodies are literals, so any input that is not a JSON object aborts the run at once instead
// of reaching the service as an empty object.
QJsonObject parse(const QByteArray& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", text.constData());
    return doc.object();
}

// Appends a step named `name` to FLOW through the service.
QString addStep(const QString& name, const QString& insertBeforeId = QString())
{
    // insertBeforeId is sent only when it is not null. A null string therefore tests the absent
    // key, while an empty string sends the key with an empty value.
    QJsonObject body{{"flowId", FLOW}, {"name", name}};
    if (!insertBeforeId.isNull())
        body.insert("insertBeforeId", insertBeforeId);
    QTest::qSleep(2); // distinct creation times
    // Returns the stored step's code, which later serves as an insert or move target.
    return FlowScriptService().addScript(body).code;
}

// "name:ordinal" of FLOW's steps in canonical order.
QStringList order()
{
    QStringList out;
    // listByFlowId gives the canonical order; each entry pairs the name with its ordinal, e.g.
    // "A:200".
    for (const FlowScript& s : FlowScriptService().listByFlowId(FLOW))
        out << QStringLiteral("%1:%2").arg(s.name).arg(s.ordinal);
    return out;
}

FlowScript stored(const QString& code)
{
    FlowScript s;
    // The code is the only field set before the lookup; everything else is read back from the
    // stored row.
    s.code = code;
    orm::ignore(SQLiteHelper::get(s), "asserted"); // callers compare what comes back
    return s;
}

bool runSql(const QString& sql)
{
    QSqlQuery q(orm::Database::connection());
    return q.exec(sql);
}

int countRows(const QString& table, const QString& column, const QString& value)
{
    QSqlQuery q(orm::Database::connection());
    // Table and column names come from the tests themselves and are spliced into the text; only
    // the value is bound.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column));
    q.addBindValue(value);
    // Gives -1 when the query fails, so a wrong table or column name cannot pass as a count of 0.
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}
}

class TestStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void appendNumbering();
    void appendWhenNoInsertTarget_data();
    void appendWhenNoInsertTarget();
    void insertBefore();
    void insertBeforeFirstAndSharedOrdinal();
    void move_data();
    void move();
    void moveAmongEqualOrdinals_data();
    void moveAmongEqualOrdinals();
    void failedMoveLeavesBothOrdinals();
    void listKeyFields();

    void updateColumns_data();
    void updateColumns();
    void updateTableHeads_data();
    void updateTableHeads();
    void updateTableHeadsIsAllOrNothing();
    void updateUnknownStepStillSavesCheck();

    void addScriptStoresDetailRows();
    void addScriptDictIdWins();
    void failedStepGetsNoDetailRows();

private:
    // Holds the template file and one database file per case.
    TestSupport::TempHome home;
    // Rises by one per case, giving the files db1.sqlite, db2.sqlite and so on.
    int dbNumber = 0;
};

void TestStep::initTestCase()
{
    // Bootstraps the schema once into a template file, then closes it so that it can be copied.
    SQLiteHelper::init(home.path() + QStringLiteral("/template.sqlite"));
    orm::Database::closeConnection();
}

// A fresh database per case, copied from the bootstrapped template. The test
// connection skips fsync to keep the run short.
void TestStep::init()
{
    const QString path = home.path() + QStringLiteral("/db%1.sqlite").arg(++dbNumber);
    // QFile::copy fails if the target already exists; the per-case number rules that out.
    QVERIFY(QFile::copy(home.path() + QStringLiteral("/template.sqlite"), path));
    // Opens the copy, so each case starts from the template's state.
    SQLiteHelper::init(path);
    QVERIFY(runSql("PRAGMA synchronous = OFF"));
}

void TestStep::appendNumbering()
{
    const QString a = addStep("A");
    // The first step of an empty flow gets 200, and each append adds 200 to the greatest ordinal.
    QCOMPARE(stored(a).ordinal, 200);
    const QString b = addStep("B");
    QCOMPARE(order(), QStringList({"A:200", "B:400"}));

    // Greatest ordinal left is 399: the next appended step gets 599.
    addStep("D", b);
    // D was placed one below B's 400. B is then deleted directly, not through the service.
    FlowScript bs = stored(b);
    QVERIFY(SQLiteHelper::del(bs));
    addStep("E");
    QCOMPARE(order(), QStringList({"A:200", "D:399", "E:599"}));
    QCOMPARE(FlowScriptService().GetMaxOrdinal(FLOW), 599);
    // A flow with no steps reports 0, which is why the first append lands at 200.
    QCOMPARE(FlowScriptService().GetMaxOrdinal("no-such-flow"), 0);
}

void TestStep::appendWhenNoInsertTarget_data()
{
    QTest::addColumn<QString>("insertBeforeId"); // null: key absent
    QTest::newRow("absent") << QString();
    // An empty id and "-1" both count as no target, the same as the absent key.
    QTest::newRow("empty") << QString("");
    QTest::newRow("minus one") << QString("-1");
    // A target that no longer exists must not lose the recorded step.
    QTest::newRow("unknown target") << QString("gone");
    // A step of another flow gives no position in this one.
    QTest::newRow("step of another flow") << QString("@other");
}

void TestStep::appendWhenNoInsertTarget()
{
    QFETCH(QString, insertBeforeId);
    addStep("A");
    addStep("B");
    // @other is a marker, replaced below by the code of a real step in flow-2.
    const bool otherFlow = insertBeforeId == QLatin1String("@other");
    if (otherFlow) {
        // The ordinal 7 in the body is ignored: the first step of a new flow still gets 200.
        const FlowScript other =
            FlowScriptService().addScript(parse(R"({"flowId":"flow-2","name":"O","ordinal":7})"));
        QCOMPARE(other.ordinal, 200);
        insertBeforeId = other.code;
    }
    // Every data row expects C to be appended at 400 + 200 = 600, whatever the target.
    const QString c = addStep("C", insertBeforeId);
    QCOMPARE(order(), QStringList({"A:200", "B:400", "C:600"}));
    QVERIFY(stored(c).exist());
    // The step is stored in this flow, never in the target's flow.
    QCOMPARE(stored(c).flow_code, FLOW);
    // The other flow keeps its one step and gets no new one.
    QCOMPARE(FlowScriptService().listByFlowId("flow-2").size(), otherFlow ? 1 : 0);
}

void TestStep::insertBefore()
{
    addStep("A");
    const QString b = addStep("B");
    addStep("C");
    const QString x = addStep("X", b);
    // Inserting before B (400) gives 400 - 1 = 399.
    QCOMPARE(stored(x).ordinal, 399);
    addStep("Y", b); // another 399, created later: after X, still before B
    QCOMPARE(order(), QStringList({"A:200", "X:399", "Y:399", "B:400", "C:600"}));

    // The service call itself: false, nothing stored, for an unknown target.
    FlowScript s;
    s.code = "manual";
    s.flow_code = FLOW;
    QVERIFY(!FlowScriptService().insertBefore("gone", s));
    QVERIFY(!orm::existById<FlowScript>("manual"));
    // With a known target, the same step is stored one below B, joining X and Y at 399.
    QVERIFY(FlowScriptService().insertBefore(b, s));
    QCOMPARE(stored("manual").ordinal, 399);
}

// Inserting before a step that shares its ordinal with older steps puts the
// new step before all of them.
void TestStep::insertBeforeFirstAndSharedOrdinal()
{
    const QString a = addStep("A");
    addStep("B");
    // X before A (200) takes 199, the first position in the flow.
    const QString x = addStep("X", a);
    QCOMPARE(order(), QStringList({"X:199", "A:200", "B:400"}));

    // Two steps sharing 199 (older X, newer Z); inserting before Z lands at
    // 198, before both.
    const QString z = addStep("Z", a);
    // Z before A also takes 199; it shares that ordinal with the older X and sorts after it by
    // creation time.
    QCOMPARE(order(), QStringList({"X:199", "Z:199", "A:200", "B:400"}));
    addStep("W", z);
    QCOMPARE(order(), QStringList({"W:198", "X:199", "Z:199", "A:200", "B:400"}));
    Q_UNUSED(x)
}

void TestStep::move_data()
{
    QTest::addColumn<int>("index"); // -1: an unknown step id
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QStringList>("expected");

    // Moves the service accepts but that change nothing: the edges, directions other than up or
    // down, and an unknown step.
    const QStringList same{"A:200", "B:400", "C:600"};
    QTest::newRow("first up") << 0 << "up" << same;
    QTest::newRow("last down") << 2 << "down" << same;
    // The two steps exchange ordinals: B takes A's 200 and A takes 400.
    QTest::newRow("middle up") << 1 << "up" << QStringList({"B:200", "A:400", "C:600"});
    QTest::newRow("middle down") << 1 << "down" << QStringList({"A:200", "C:400", "B:600"});
    // Directions are matched without regard to case, so UP and Down act like up and down.
    QTest::newRow("UP") << 2 << "UP" << QStringList({"A:200", "C:400", "B:600"});
    QTest::newRow("Down") << 0 << "Down" << QStringList({"B:200", "A:400", "C:600"});
    // An unrecognised direction leaves the order alone and still counts as done.
    QTest::newRow("sideways") << 1 << "left" << same;
    QTest::newRow("empty direction") << 1 << "" << same;
    QTest::newRow("unknown step") << -1 << "up" << same;
}

void TestStep::move()
{
    QFETCH(int, index);
    QFETCH(QString, direction);
    QFETCH(QStringList, expected);
    // Fresh steps for every data row, at 200, 400 and 600.
    const QStringList ids{addStep("A"), addStep("B"), addStep("C")};
    // Prefilled so the check shows that the service replaces the list; for an unknown step it must
    // end up empty.
    QStringList codes{QStringLiteral("stale")};
    const bool done = FlowScriptService().move(FLOW, index < 0 ? QStringLiteral("gone") : ids[index], direction, &codes);
    QCOMPARE(order(), expected);
    // Only an unknown step is refused; the order handed back is the stored one.
    QCOMPARE(done, index >= 0);
    // Stays empty for an unknown step, which the service's output must match.
    QStringList storedCodes;
    if (index >= 0)
        for (const FlowScript& s : FlowScriptService().listByFlowId(FLOW))
            storedCodes << s.code;
    QCOMPARE(codes, storedCodes);
}

// Two inserts before T give X and Z the same ordinal 399. A move that
// touches a shared ordinal first numbers the flow 200, 400, ... in canonical
// order, then exchanges: the mover changes places with its neighbour and
// every other step keeps its place.
void TestStep::moveAmongEqualOrdinals_data()
{
    QTest::addColumn<QString>("mover");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QStringList>("expected");

    // Trace: renumbering gives A 200, X 400, Z 600, T 800, C 1000; Z moving up then trades 600 for
    // X's 400.
    QTest::newRow("second of equal up") << "Z" << "up"
                                        << QStringList({"A:200", "Z:400", "X:600", "T:800", "C:1000"});
    QTest::newRow("first of equal down") << "X" << "down"
                                         << QStringList({"A:200", "Z:400", "X:600", "T:800", "C:1000"});
    // The neighbour shares its ordinal with a third step.
    QTest::newRow("next to equal pair, up") << "T" << "up"
                                            << QStringList({"A:200", "X:400", "T:600", "Z:800", "C:1000"});
    // After the same renumbering, A moving down trades places only with X; Z and T keep 600 and
    // 800.
    QTest::newRow("next to equal pair, down") << "A" << "down"
                                              << QStringList({"X:200", "A:400", "Z:600", "T:800", "C:1000"});
    // Unique ordinals on both sides: a plain exchange, nothing renumbered.
    QTest::newRow("unique pair") << "C" << "up" << QStringList({"A:200", "X:399", "Z:399", "C:400", "T:600"});
    // C is already last, so nothing moves and the steps sharing 399 are not renumbered.
    QTest::newRow("last down") << "C" << "down" << QStringList({"A:200", "X:399", "Z:399", "T:400", "C:600"});
}

void TestStep::moveAmongEqualOrdinals()
{
    QFETCH(QString, mover);
    QFETCH(QString, direction);
    QFETCH(QStringList, expected);
    QHash<QString, QString> ids;
    ids["A"] = addStep("A");
    ids["T"] = addStep("T");
    ids["C"] = addStep("C");
    ids["X"] = addStep("X", ids["T"]);
    ids["Z"] = addStep("Z", ids["T"]);
    // Fixture: X and Z both sit at 400 - 1 = 399 before T, with X first because it is older.
    QCOMPARE(order(), QStringList({"A:200", "X:399", "Z:399", "T:400", "C:600"}));

    // The return value is not checked; the resulting order alone shows whether the move happened.
    FlowScriptService().move(FLOW, ids[mover], direction);
    QCOMPARE(order(), expected);
}

// A write that fails in the middle of a move (forced by a trigger on the
// second row) leaves every ordinal as it was, renumbering included.
void TestStep::failedMoveLeavesBothOrdinals()
{
    const QString a = addStep("A");
    const QString t = addStep("T");
    const QString x = addStep("X", t);
    const QString z = addStep("Z", t);
    const QStringList before{"A:200", "X:399", "Z:399", "T:400"};
    QCOMPARE(order(), before);

    // The trigger aborts any update that writes T's row, so the move fails as soon as it reaches
    // T.
    QVERIFY(runSql(QStringLiteral("CREATE TRIGGER no_move BEFORE UPDATE ON FlowScript WHEN NEW.code = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                       .arg(t)));
    // Renumbering T (400 -> 800) fails after A and X were renumbered.
    QStringList codes;
    QVERIFY(!FlowScriptService().move(FLOW, z, "up", &codes));
    QCOMPARE(order(), before);
    // Even after the failure, the codes handed back follow the stored order.
    QCOMPARE(codes, QStringList({a, x, z, t}));
    // The plain exchange of two unique ordinals, failing on its second row.
    QVERIFY(runSql(QStringLiteral("DROP TRIGGER no_move")));
    // C at 600 makes T and C a neighbouring pair with unique ordinals.
    const QString c = addStep("C");
    QVERIFY(runSql(QStringLiteral("CREATE TRIGGER no_move BEFORE UPDATE ON FlowScript WHEN NEW.code = '%1' "
                                  "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                       .arg(t)));
    // Exchanging C with T must write T's row; the refusal leaves C's ordinal unchanged as well.
    FlowScriptService().move(FLOW, c, "up");
    QCOMPARE(order(), QStringList({"A:200", "X:399", "Z:399", "T:400", "C:600"}));
    QVERIFY(runSql(QStringLiteral("DROP TRIGGER no_move")));
    // Without the trigger the same move succeeds as a plain exchange: C takes 400 and T takes 600.
    QVERIFY(FlowScriptService().move(FLOW, c, "up", &codes));
    QCOMPARE(order(), QStringList({"A:200", "X:399", "Z:399", "C:400", "T:600"}));
    QCOMPARE(codes, QStringList({a, x, z, c, t}));
}

void TestStep::listKeyFields()
{
    addStep("A");
    // A step without the keyField flag is not listed.
    QVERIFY(FlowScriptService().listKeyFields(FLOW).isEmpty());
    FlowScriptService().addScript(parse(R"({"flowId":"flow-1","name":"K1","keyField":true})"));
    addStep("B");
    FlowScriptService().addScript(parse(R"({"flowId":"flow-1","name":"K2","keyField":true})"));
    QStringList names;
    for (const FlowScript& s : FlowScriptService().listKeyFields(FLOW))
        names << s.name;
    // Only the flagged steps come back, in flow order.
    QCOMPARE(names, QStringList({"K1", "K2"}));
}

// The stored step starts with name "old", xpath "//old", extension "ext",
// key/table/show flags true, delay 5, ordinal 200; the row lists what the
// edit leaves: name, xpath, keyField, tableField, showField, delay, ordinal.
void TestStep::updateColumns_data()
{
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("xpath");
    QTest::addColumn<bool>("keyField");
    QTest::addColumn<bool>("tableField");
    QTest::addColumn<bool>("showField");
    QTest::addColumn<int>("delay");

    QTest::newRow("nothing") << QByteArray("{}") << "old" << "//old" << true << true << true << 5;
    QTest::newRow("empty texts kept") << QByteArray(R"({"name":"","xpath":""})") << "old" << "//old" << true << true
                                      << true << 5;
    QTest::newRow("non-string text kept") << QByteArray(R"({"name":7})") << "old" << "//old" << true << true << true
                                          << 5;
    QTest::newRow("texts set") << QByteArray(R"({"name":"新","xpath":"//new"})") << "新" << "//new" << true << true
                               << true << 5;
    QTest::newRow("flag false") << QByteArray(R"({"keyField":false})") << "old" << "//old" << false << true << true
                                << 5;
    // Flags must be JSON booleans; a string "true" or the number 1 writes false over the stored
    // true.
    QTest::newRow("flag string") << QByteArray(R"({"keyField":"true","tableField":1})") << "old" << "//old" << false
                                 << false << true << 5;
    // A null flag is treated like a missing one and keeps the stored value.
    QTest::newRow("flag null kept") << QByteArray(R"({"keyField":null})") << "old" << "//old" << true << true << true
                                    << 5;
    // showField and ordinal cannot be changed by this edit; the ordinal stays 200 in every data
    // row.
    QTest::newRow("showField ignored") << QByteArray(R"({"showField":false,"ordinal":1})") << "old" << "//old" << true
                                       << true << true << 5;
    // A fractional delay is stored as 0; it is neither rounded nor truncated to 2.
    QTest::newRow("delay fraction") << QByteArray(R"({"delayCaptureTime":2.5})") << "old" << "//old" << true << true
                                    << true << 0;
    QTest::newRow("delay set") << QByteArray(R"({"delayCaptureTime":9})") << "old" << "//old" << true << true << true
                               << 9;
    QTest::newRow("delay null kept") << QByteArray(R"({"delayCaptureTime":null})") << "old" << "//old" << true << true
                                     << true << 5;
}

void TestStep::updateColumns()
{
    QFETCH(QByteArray, edit);
    QFETCH(QString, name);
    QFETCH(QString, xpath);
    QFETCH(bool, keyField);
    QFETCH(bool, tableField);
    QFETCH(bool, showField);
    QFETCH(int, delay);

    // Each data row edits a fresh step with every column set, so any change shows up against these
    // values.
    const FlowScript step = FlowScriptService().addScript(
        parse(R"({"flowId":"flow-1","name":"old","xpath":"//old","extension":"ext","keyField":true,
                  "tableField":true,"showField":true,"delayCaptureTime":5})"));
    QJsonObject body = parse(edit);
    body.insert("id", step.code);
    // The id is added to the body; the body's other keys are the edit under test.
    FlowScriptService().updateFlowScript(body);

    const FlowScript s = stored(step.code);
    QCOMPARE(s.name, name);
    QCOMPARE(s.locator_path, xpath);
    QCOMPARE(s.is_key_field, keyField);
    QCOMPARE(s.is_table_field, tableField);
    QCOMPARE(s.is_show_field, showField);
    QCOMPARE(s.delay_capture_time, delay);
    QCOMPARE(s.ordinal, 200);
    // Extension and creation date stay as stored in every data row.
    QCOMPARE(s.extension, QString("ext"));
    QCOMPARE(s.create_date, step.create_date);
}

void TestStep::updateTableHeads_data()
{
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QStringList>("heads"); // source codes after the edit
    // Stored heads are replaced only when tableHeads is an array; a missing key, null or an object
    // keeps them.
    QTest::newRow("missing keeps") << QByteArray("{}") << QStringList({"h1", "h2"});
    QTest::newRow("null keeps") << QByteArray(R"({"tableHeads":null})") << QStringList({"h1", "h2"});
    QTest::newRow("object keeps") << QByteArray(R"({"tableHeads":{"sourceCode":"n"}})") << QStringList({"h1", "h2"});
    QTest::newRow("empty array clears") << QByteArray(R"({"tableHeads":[]})") << QStringList();
    // Array entries that are not objects are skipped, and object entries are stored in order.
    QTest::newRow("array replaces") << QByteArray(R"({"tableHeads":[{"sourceCode":"n1"},"x",{"sourceCode":"n2"}]})")
                                    << QStringList({"n1", "n2"});
}

void TestStep::updateTableHeads()
{
    QFETCH(QByteArray, edit);
    QFETCH(QStringList, heads);
    const FlowScript step = FlowScriptService().addScript(
        parse(R"({"flowId":"flow-1","name":"s","tableHeads":[{"sourceCode":"h1"},{"sourceCode":"h2"}]})"));
    QJsonObject body = parse(edit);
    body.insert("id", step.code);
    FlowScriptService().updateFlowScript(body);

    QStringList got;
    for (const ScriptParam& p : ScriptParamService().listByScriptId(step.code)) {
        got << p.source_code;
        // The stored heads take the step's flow, even though the edit body sends no flowId.
        QCOMPARE(p.flow_code, FLOW);
    }
    QCOMPARE(got, heads);
}

// A head that cannot be stored leaves the old heads in place (no half-done
// replacement), while the step's own columns are still updated.
void TestStep::updateTableHeadsIsAllOrNothing()
{
    const FlowScript step = FlowScriptService().addScript(
        parse(R"({"flowId":"flow-1","name":"s","tableHeads":[{"sourceCode":"h1"},{"sourceCode":"h2"}]})"));
    // Makes storing the head with source code boom fail partway through the new heads.
    QVERIFY(runSql("CREATE TRIGGER no_boom BEFORE INSERT ON ScriptParam WHEN NEW.source_code = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'boom'); END"));

    QJsonObject body = parse(R"({"name":"renamed","tableHeads":[{"sourceCode":"n1"},{"sourceCode":"boom"}]})");
    body.insert("id", step.code);
    FlowScriptService().updateFlowScript(body);

    QStringList got;
    for (const ScriptParam& p : ScriptParamService().listByScriptId(step.code))
        got << p.source_code;
    QCOMPARE(got, QStringList({"h1", "h2"}));
    // The step's own columns are saved even though the heads were not.
    QCOMPARE(stored(step.code).name, QString("renamed"));

    // Later single writes are not caught in a left-over transaction.
    QVERIFY(runSql("DROP TRIGGER no_boom"));
    // With the trigger gone, a single valid head replaces h1 and h2 completely.
    body.insert("tableHeads", QJsonArray{QJsonObject{{"sourceCode", "n3"}}});
    FlowScriptService().updateFlowScript(body);
    QCOMPARE(ScriptParamService().listByScriptId(step.code).size(), 1);
}

void TestStep::updateUnknownStepStillSavesCheck()
{
    // The check refers to this dictionary by its code.
    DictType dict;
    dict.code = "dt1";
    dict.name = "性别";
    dict.dict_type_code = "dt1";
    QVERIFY(SQLiteHelper::add(dict));

    // No step named ghost exists, yet its verify row is still stored.
    FlowScriptService().updateFlowScript(
        parse(R"({"id":"ghost","name":"x","verifyMode":"dictionaries","verifyId":"dt1"})"));
    const ScriptVerify v = ScriptVerifyService().getByScriptId("ghost");
    QVERIFY(v.exist());
    QCOMPARE(v.verify_id, QString("dt1"));
    QVERIFY(!orm::existById<FlowScript>("ghost"));
}

void TestStep::addScriptStoresDetailRows()
{
    // The body's id, createDate and ordinal are ignored: the service makes its own 32-character
    // code and creation date and appends the step at 200.
    const FlowScript step = FlowScriptService().addScript(parse(R"({
        "id":"from-extension","createDate":"2000-01-01","flowId":"flow-1","name":"字段","ordinal":5,
        "tableHeads":[{"sourceCode":"a","colIndex":2,"flowId":"other","scriptId":"other"}],
        "collectParams":[{"colIndex":"1","colValue":"v"},3],
        "analysisFields":[{"name":"n","fieldCode":"fc"}],
        "verifyMode":"dictionaries","verifyId":"missing"})"));
    QVERIFY(step.code != "from-extension");
    QCOMPARE(step.code.size(), 32);
    QVERIFY(step.create_date != "2000-01-01");
    QCOMPARE(step.ordinal, 200);
    QCOMPARE(stored(step.code).name, QString("字段"));

    // The head's own flowId and scriptId are replaced by the step's ids, so it is counted under
    // both.
    QCOMPARE(countRows("ScriptParam", "script_code", step.code), 1);
    QCOMPARE(countRows("ScriptParam", "flow_code", FLOW), 1);
    // The bare number 3 in collectParams is skipped, leaving a single row.
    QCOMPARE(countRows("CollectParam", "script_code", step.code), 1);
    QCOMPARE(countRows("AnalyzableField", "script_code", step.code), 1);
    QCOMPARE(countRows("ScriptVerify", "script_id", step.code), 0); // no such dictionary
}

void TestStep::addScriptDictIdWins()
{
    DictType dict;
    dict.code = "dt1";
    dict.name = "性别";
    QVERIFY(SQLiteHelper::add(dict));
    VerifyRule rule;
    rule.code = "r1";
    rule.name = "数字";
    QVERIFY(SQLiteHelper::add(rule));

    // A given dictId overrides the rules mode, making this a dictionary check on dt1.
    const FlowScript step = FlowScriptService().addScript(
        parse(R"({"flowId":"flow-1","verifyMode":"rules","verifyId":"r1","dictId":"dt1"})"));
    const ScriptVerify v = ScriptVerifyService().getByScriptId(step.code);
    QCOMPARE(v.verify_type, QString("dictionaries"));
    QCOMPARE(v.verify_id, QString("dt1"));
}

// A step that could not be stored leaves no detail rows under its id.
void TestStep::failedStepGetsNoDetailRows()
{
    DictType dict;
    dict.code = "dt1";
    dict.name = "性别";
    QVERIFY(SQLiteHelper::add(dict));
    // A stored step, used as the insert target in the second pass.
    const QString target = addStep("A");
    QVERIFY(runSql("CREATE TRIGGER no_boom BEFORE INSERT ON FlowScript WHEN NEW.name = 'boom' "
                   "BEGIN SELECT RAISE(ABORT, 'boom'); END"));

    // Runs once with no target and once inserting before A, covering both the append and the
    // insert-before path.
    for (const QString& before : {QString(), target}) {
        QJsonObject body = parse(R"({"flowId":"flow-1","name":"boom","tableHeads":[{"sourceCode":"a"}],
            "collectParams":[{"colValue":"v"}],"analysisFields":[{"fieldCode":"fc"}],"dictId":"dt1"})");
        if (!before.isNull())
            body.insert("insertBeforeId", before);
        // The trigger refuses any step named boom; the returned step still carries the code the
        // service chose, which the checks below use.
        const FlowScript step = FlowScriptService().addScript(body);
        QVERIFY(!orm::existById<FlowScript>(step.code));
        QCOMPARE(countRows("ScriptParam", "script_code", step.code), 0);
        QCOMPARE(countRows("CollectParam", "script_code", step.code), 0);
        QCOMPARE(countRows("AnalyzableField", "script_code", step.code), 0);
        QCOMPARE(countRows("ScriptVerify", "script_id", step.code), 0);
    }
    // The failed inserts left A and its ordinal untouched.
    QCOMPARE(order(), QStringList({"A:200"}));
}

QTEST_GUILESS_MAIN(TestStep)
#include "tst_step.moc"
