// The mapping layer and the generic entity access on a real SQLite file.

#include "TestSupport.h"

#include "app/util/AppPaths.h"
#include "model/Entities.h"
#include "model/SQLiteHelper.h"

#include <QEventLoop>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include "SpdlogCapture.h"

#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <thread>

using dao::model::Flow;

namespace
{
// A step with every column type filled with edge values: Chinese text, an empty string next to a
// null one, a newline and both quote kinds, a negative int, the largest int and a JSON-looking
// text.
FlowScript fullStep(const QString& code)
{
    FlowScript s;
    s.code = code;
    s.name = "姓名";
    s.description = "";
    s.create_date = "2024-01-02 03:04:05.006";
    s.flow_code = "f1";
    s.source_script_code = QString(); // stays null
    s.source_script_name = "src";
    s.locator_path = "//input[@id='x']";
    s.iframe_locator_path = "";
    s.object_type = "input";
    s.op_type = "element";
    s.method = "click";
    // A newline and both quote characters must pass through the write and the read unchanged.
    s.plain_script = "a\nb\"c'd";
    s.is_key_field = true;
    s.is_show_field = false;
    s.is_table_field = true;
    s.is_file_field = false;
    s.need_delay_capture = true;
    s.delay_capture_time = -7;
    s.extension = "{\"k\":1}";
    s.is_save_as_screenshot = true;
    s.start_row = "3";
    // The largest int must survive storage and reading without loss.
    s.ordinal = 2147483647;
    s.delay_time_after_table_operation = "5";
    s.default_value = "默认";
    s.date_format = "yyyy-MM-dd";
    s.enter_type = 1;
    return s;
}

// Compares every registered column of two entities, null and "" told apart.
template <class T>
void compareAll(const T& a, const T& b)
{
    // Goes through the columns registered for T; read(entity, i) gives column i as a QVariant.
    const auto& t = orm::table<T>();
    for (int i = 0; i < int(t.columns().size()); ++i) {
        const QVariant va = t.read(a, i), vb = t.read(b, i);
        // A null and an empty QString compare equal as QVariants, so isNull is checked on its own
        // to tell them apart.
        QVERIFY2(va == vb && va.isNull() == vb.isNull(), qPrintable(t.columns()[i].name));
    }
}

QString rawValue(const QString& sql)
{
    QSqlQuery q(orm::Database::connection());
    if (!q.exec(sql) || !q.next())
        return "<none>";
    return q.value(0).isNull() ? "<null>" : q.value(0).toString();
}

// The type defaults to "collect", which the query tests filter on.
Flow flow(const QString& code, const QString& name, const QString& type = "collect")
{
    Flow f;
    f.code = code;
    f.name = name;
    f.type = type;
    return f;
}
}

// Tests the entity mapping and the generic access functions on a real SQLite file, one fresh copy
// of a bootstrapped database per test.
class TstOrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaults();
    void existTable_data();
    void existTable();
    void copyKeepsEveryMember();
    void flowsHelpers();
    void valueSets();
    void streamRoundTrip();

    void roundTripEveryColumnType();
    void nullAndEmptyStoredApart();
    void getOnMissingOrDefaultLeavesEntity();
    void getFailsWhenReadFails();
    void duplicateInsertKeepsFirst();
    void insertWithoutCodeFails();
    void updateWritesEveryColumn();
    void updateNamedColumns();
    void saveInsertsThenUpdates();
    void deleteById();
    void writesOnMissingRows();
    void queries();
    void queryValuesAreBound();
    void unknownColumnIsRefused();
    void keyColumnIsQuoted();
    void rawQueryMapsByName();
    void tableInOtherColumnOrder();
    void readFromSecondThread();
    void scopeKeepsOldRowsWhenInsertFails();
    void scopeCommitsAll();
    void scopeLeftWithoutCommitRollsBack();
    void nestedScopeWithoutCommitFailsOuter();
    void failedCommitIsRolledBack();
    void boxesInsideScopeAreReported();
    void writesInsideNestedLoopOfScopeAreRefused();
    void refusalWatchCountsRefusedWrites();
    void keptStatementsHoldNothing();

private:
    TestSupport::TempHome home;
    QString pristine; // a freshly bootstrapped database, copied for every test
    // Numbers the per-test copies.
    int count = 0;
};

void TstOrm::initTestCase()
{
    // Expected failures would flood the output; tests that check log lines capture them for
    // themselves.
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("quiet", std::make_shared<spdlog::sinks::null_sink_mt>()));
    // Creates the schema at the default path once; that file becomes the template every test
    // copies.
    SQLiteHelper::init();
    pristine = home.path() + "/pristine.db";
    QVERIFY(QFile::copy(AppPaths::databasePath(), pristine));
}

void TstOrm::init()
{
    // Creating 23 tables costs 23 disk syncs; a copy of the file does not.
    const QString path = home.path() + QStringLiteral("/test-%1.db").arg(++count);
    // The third test, for example, works on test-3.db, so no test sees another's rows or schema
    // changes.
    QVERIFY(QFile::copy(pristine, path));
    orm::Database::setDatabasePath(path);
}

void TstOrm::defaults()
{
    Flow f;
    // The default code is the one-character no-id marker, not an empty string.
    QCOMPARE(f.code.size(), 1);
    QCOMPARE(f.code.at(0), QChar(0x0001));
    // String members default to null, not to "".
    QVERIFY(f.name.isNull() && f.description.isNull() && f.create_date.isNull() && f.system_title.isNull());
    QVERIFY(!f.is_reversion && !f.is_open_browser);
    QVERIFY(!f.exist());

    FlowScript s;
    QVERIFY(!s.is_key_field && !s.is_show_field && !s.is_table_field && !s.is_file_field && !s.need_delay_capture
            && !s.is_save_as_screenshot);
    QCOMPARE(s.delay_capture_time, 0);
    QCOMPARE(s.ordinal, 0);
    QCOMPARE(s.enter_type, 0);
    // Entities with an ordinal start it at 0 as well.
    QCOMPARE(EnterCollectFlow().ordinal, 0);
    QCOMPARE(SceneFlow().ordinal, 0);

    // Deleting through the base destroys the whole entity.
    Entity* e = new FlowScript(fullStep("x"));
    delete e;
}

void TstOrm::existTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("exists");
    // Null, empty and the marker count as having no id; any other text, even "0" or a single
    // space, counts as an id.
    QTest::newRow("null") << QString() << false;
    QTest::newRow("empty") << QString("") << false;
    QTest::newRow("no id") << QString(QChar(0x0001)) << false;
    QTest::newRow("zero") << QString("0") << true;
    QTest::newRow("space") << QString(" ") << true;
    QTest::newRow("uuid") << QString("0123456789abcdef0123456789abcdef") << true;
}

void TstOrm::existTable()
{
    QFETCH(QString, code);
    QFETCH(bool, exists);
    Scene s;
    s.code = code;
    QCOMPARE(s.exist(), exists);
}

void TstOrm::copyKeepsEveryMember()
{
    const FlowScript a = fullStep("c1");
    FlowScript b(a);
    // Both the copy constructor and assignment must carry every registered column, nulls included.
    compareAll(a, b);
    FlowScript c;
    c = a;
    compareAll(a, c);
    // FlowScript registers 27 columns, each checked by compareAll above.
    QCOMPARE(int(orm::table<FlowScript>().columns().size()), 27);
}

void TstOrm::flowsHelpers()
{
    QList<Flow> list{flow("a", "A"), flow("b", "B"), flow("a", "A2")};
    // Only the first match is removed: from a, b, a the result is b and the second a, named A2.
    QVERIFY(Flows::removeById(list, "a"));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[1].name, QString("A2"));
    QList<Flow> empty;
    // False when nothing was removed.
    QVERIFY(!Flows::removeById(empty, "a"));
    QVERIFY(empty.isEmpty());

    QVERIFY(Flows::containId(list, "b"));
    // Ids match case-sensitively, and so do names below.
    QVERIFY(!Flows::containId(list, "B"));
    QList<Flow> named{flow("x", "Flow")};
    QVERIFY(!Flows::containName(named, "flow"));
    QVERIFY(Flows::containName(named, "Flow"));

    QList<Flow> target{flow("t", "T")};
    // Only items whose code is not already present are appended, the first of duplicates winning:
    // t keeps "T", n is added as "first" and the second n is skipped.
    QVERIFY(Flows::merge(target, {flow("n", "first"), flow("t", "dup"), flow("n", "second")}));
    QCOMPARE(target.size(), 2);
    QCOMPARE(target[0].name, QString("T"));
    QCOMPARE(target[1].name, QString("first"));
    // Merging nothing is still reported as success and changes nothing.
    QVERIFY(Flows::merge(target, {}));
    QCOMPARE(target.size(), 2);
}

void TstOrm::valueSets()
{
    QCOMPARE(FlowTypeConst::COLLECT, QString("collect"));
    QCOMPARE(FlowTypeConst::COLLECT_TODO, QString("collectTodo"));
    QCOMPARE(FlowTypeConst::COMBINE, QString("combine"));
    // Values match exactly: case and surrounding spaces matter.
    QVERIFY(QString("Collect") != FlowTypeConst::COLLECT && QString(" collect") != FlowTypeConst::COLLECT);
    QCOMPARE(FlowStatusConst::RUNNING, QString("running"));
    QCOMPARE(FlowStatusConst::STOP, QString("stop"));
    QCOMPARE(StorageModeConst::TODO_LIST, QString("todoList"));
    QCOMPARE(StorageModeConst::LOCAL_FILE, QString("localFile"));
    // Both sets share one value for a file.
    QCOMPARE(EnterTypeConst::FILE, ParamMappingTypeConst::FILE);
    QCOMPARE(ParamMappingTypeConst::INPUT, QString("input"));
    QCOMPARE(VerifyTypeConst::DICT, QString("dictionaries"));
    QCOMPARE(VerifyTypeConst::RULE, QString("rules"));
    QCOMPARE(ProjectStatusConst::TODO, QString("todo"));
    QCOMPARE(ProjectStatusConst::COMPLETED, QString("completed"));
    QCOMPARE(SystemConfig::FIELD_NAME_KEY, QString("key"));
    QCOMPARE(SystemConfig::FIELD_NAME_VALUE, QString("value"));
    QCOMPARE(SystemConfig::KEY_USER_ID, QString("user.id"));
}

void TstOrm::streamRoundTrip()
{
    const FlowScript a = fullStep("s1");
    QByteArray bytes;
    {
        // Scoped so the writing stream is gone before the bytes are read.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << a;
    }
    FlowScript b;
    QDataStream in(bytes);
    in >> b;
    compareAll(a, b);
}

void TstOrm::roundTripEveryColumnType()
{
    const FlowScript a = fullStep("s1");
    // The copy is written, so the const original stays the expected value.
    FlowScript copy = a;
    QVERIFY(SQLiteHelper::add(copy));
    FlowScript b;
    b.code = "s1";
    // get looks the row up by code and fills every other member.
    QVERIFY(SQLiteHelper::get(b));
    compareAll(a, b);

    // Bools are stored as 0/1.
    QCOMPARE(rawValue("SELECT is_key_field FROM FlowScript"), QString("1"));
    QCOMPARE(rawValue("SELECT is_show_field FROM FlowScript"), QString("0"));
    QCOMPARE(rawValue("SELECT typeof(is_key_field) FROM FlowScript"), QString("integer"));
}

void TstOrm::nullAndEmptyStoredApart()
{
    Flow f = flow("n1", QString());
    f.system_title = "";
    f.system_url = QString();
    QVERIFY(SQLiteHelper::add(f));
    QCOMPARE(rawValue("SELECT name FROM Flow"), QString("<null>"));
    QCOMPARE(rawValue("SELECT system_url FROM Flow"), QString("<null>"));
    // "" is stored as an empty text value, distinct from the NULL in name and system_url.
    QCOMPARE(rawValue("SELECT typeof(system_title) FROM Flow"), QString("text"));

    Flow g;
    g.code = "n1";
    // get overwrites this with the stored NULL: a value set before the read does not survive.
    g.name = "set before";
    QVERIFY(SQLiteHelper::get(g));
    QVERIFY(g.name.isNull());
    QVERIFY(g.system_url.isNull());
    QVERIFY(!g.system_title.isNull() && g.system_title.isEmpty());

    // A NULL bool or int column reads as false / 0.
    QSqlQuery q(orm::Database::connection());
    // A raw insert leaves every column but code NULL.
    QVERIFY(q.exec("INSERT INTO FlowScript (code) VALUES ('bare')"));
    FlowScript s;
    s.code = "bare";
    // Non-default values, so the test sees that the NULL columns overwrite them with 0 and false.
    s.ordinal = 9;
    s.is_key_field = true;
    QVERIFY(SQLiteHelper::get(s));
    QCOMPARE(s.ordinal, 0);
    QVERIFY(!s.is_key_field);
}

void TstOrm::getOnMissingOrDefaultLeavesEntity()
{
    Flow stored = flow("f1", "stored");
    QVERIFY(SQLiteHelper::add(stored));

    Flow missing = flow("nope", "mine");
    // With no row, get returns false and leaves every member as the caller set it.
    QVERIFY(!SQLiteHelper::get(missing));
    QCOMPARE(missing.name, QString("mine"));

    Flow fresh;
    // An entity still holding the no-id marker is not read at all and stays default.
    QVERIFY(!SQLiteHelper::get(fresh));
    QCOMPARE(fresh.code, Entity::noId());
    QVERIFY(fresh.name.isNull());
}

void TstOrm::getFailsWhenReadFails()
{
    // The row exists but the table lacks a registered column, so the full read
    // fails: `get` must say so and leave the entity untouched.
    QSqlQuery q(orm::Database::connection());
    QVERIFY(q.exec("DROP TABLE Flow"));
    QVERIFY(q.exec("CREATE TABLE Flow (code TEXT NOT NULL PRIMARY KEY, name TEXT)"));
    QVERIFY(q.exec("INSERT INTO Flow (code, name) VALUES ('f1', 'stored')"));
    // The row is found, so the failure below comes from reading its columns, not from the lookup.
    QVERIFY(orm::existById<Flow>("f1"));

    Flow f = flow("f1", "caller's");
    f.system_url = "kept";
    QVERIFY(!SQLiteHelper::get(f));
    QCOMPARE(f.name, QString("caller's"));
    QCOMPARE(f.system_url, QString("kept"));
}

void TstOrm::duplicateInsertKeepsFirst()
{
    Flow first = flow("dup", "first");
    Flow second = flow("dup", "second");
    QVERIFY(SQLiteHelper::add(first));
    // The second insert hits the primary key; the first row stays as it was.
    QVERIFY(!SQLiteHelper::add(second));
    Flow read;
    read.code = "dup";
    QVERIFY(SQLiteHelper::get(read));
    QCOMPARE(read.name, QString("first"));
    // The failed write left no transaction open: the next write commits alone.
    Flow other = flow("other", "x");
    QVERIFY(SQLiteHelper::add(other));
    QVERIFY(!orm::Database::connection().rollback()); // nothing open to roll back
}

void TstOrm::insertWithoutCodeFails()
{
    Flow f = flow(QString(), "no code");
    // A null code is refused, and the reason is kept for lastError.
    QVERIFY(!SQLiteHelper::add(f));
    QVERIFY(!orm::lastError().isEmpty());
}

void TstOrm::updateWritesEveryColumn()
{
    FlowScript s = fullStep("s1");
    QVERIFY(SQLiteHelper::add(s));

    FlowScript partial;
    partial.code = "s1";
    partial.name = "only name";
    // update writes every registered column, so members left unset in partial overwrite the stored
    // values.
    QVERIFY(SQLiteHelper::update(partial));
    FlowScript read;
    read.code = "s1";
    QVERIFY(SQLiteHelper::get(read));
    // The stored row now equals partial, nulls and zeros included.
    compareAll(partial, read);
    QVERIFY(read.locator_path.isNull());
    QCOMPARE(read.ordinal, 0);
}

void TstOrm::updateNamedColumns()
{
    FlowInst inst;
    inst.code = "i1";
    inst.flow_name = "flow";
    inst.status = FlowStatusConst::RUNNING;
    inst.end_date = "";
    QVERIFY(orm::insert(inst));

    FlowInst change;
    change.code = "i1";
    change.status = FlowStatusConst::STOP;
    change.end_date = "2024-01-01";
    // Column names match regardless of case: END_DATE names end_date.
    QVERIFY(orm::update(change, {"status", "END_DATE"}));
    FlowInst read;
    read.code = "i1";
    QVERIFY(orm::fetchById(read));
    QCOMPARE(read.status, FlowStatusConst::STOP);
    QCOMPARE(read.end_date, QString("2024-01-01"));
    QCOMPARE(read.flow_name, QString("flow"));

    // One unknown name refuses the whole call, and the key column cannot be updated.
    QVERIFY(!orm::update(change, {"status", "no_such_column"}));
    QVERIFY(!orm::update(change, {"code"}));
    QVERIFY(orm::fetchById(read));
    // flow_name, never named in an update, is still as inserted.
    QCOMPARE(read.flow_name, QString("flow"));
}

void TstOrm::saveInsertsThenUpdates()
{
    SystemConfig c;
    c.code = "c1";
    c.key = SystemConfig::KEY_USER_ID;
    c.value = "first";
    // save inserts when no row has this code and updates when one does, so a single row holds the
    // second value.
    QVERIFY(orm::save(c));
    c.value = "second";
    QVERIFY(orm::save(c));
    QList<SystemConfig> all;
    QVERIFY(orm::fetchAll(all));
    QCOMPARE(all.size(), 1);
    QCOMPARE(all[0].value, QString("second"));
}

void TstOrm::deleteById()
{
    Flow f = flow("d1", "x");
    QVERIFY(SQLiteHelper::add(f));
    QVERIFY(SQLiteHelper::del(f));
    // After the delete, get finds nothing and exist agrees.
    QVERIFY(!SQLiteHelper::get(f));
    QVERIFY(!orm::exist(f));
}

void TstOrm::writesOnMissingRows()
{
    // A code without a row: nothing changes and no error is reported.
    Flow ghost = flow("ghost", "g");
    // Both report success although no row matched.
    QVERIFY(SQLiteHelper::update(ghost));
    QVERIFY(SQLiteHelper::del(ghost));
    QList<Flow> all;
    QVERIFY(orm::fetchAll(all));
    QVERIFY(all.isEmpty());
}

void TstOrm::queries()
{
    for (const Flow& f : {flow("1", "Alpha one"), flow("2", "beta", "enter"), flow("3", "alpha two", "combine"),
                          flow("4", "A1"), flow("5", "a_1")}) {
        QVERIFY(orm::insert(f));
    }
    auto codes = [](const QList<Flow>& l) {
        QStringList c;
        for (const auto& f : l)
            c << f.code;
        return c;
    };
    // Three rows have the default type "collect".
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().equals("type", "collect"))), QStringList({"1", "4", "5"}));
    // equals compares case-sensitively: "a1" matches neither "A1" nor "a_1".
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().equals("name", "a1"))), QStringList());
    // like ignores ASCII case: %ALPHA% matches "Alpha one" and "alpha two".
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().like("name", "%ALPHA%"))), QStringList({"1", "3"}));
    // Conditions are ANDed: type not combine drops 3, and %a% (any case) matches the names of 1,
    // 2, 4 and 5.
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().notEquals("type", "combine").like("name", "%a%"))),
             QStringList({"1", "2", "4", "5"}));
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().equals("name", "A1").notEquals("code", "4"))), QStringList());
    // "_" in a LIKE argument is a wildcard (no escaping).
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().like("name", "_lpha%"))), QStringList({"1", "3"}));
    // Descending by byte order, where upper case sorts before lower case and "_" before "l": beta,
    // alpha two, a_1, Alpha one, A1.
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().orderBy("name", false))), QStringList({"2", "3", "5", "1", "4"}));

    // Bool conditions bind as 0/1; order by two columns.
    Flow rev = flow("6", "rev");
    rev.is_reversion = true;
    QVERIFY(orm::insert(rev));
    // A bool condition matches the stored 1.
    QCOMPARE(codes(orm::fetchByQuery<Flow>(orm::Query().equals("is_reversion", true))), QStringList({"6"}));

    for (auto [code, ord, date] : {std::make_tuple("s1", 400, "b"), std::make_tuple("s2", 200, "z"),
                                   std::make_tuple("s3", 400, "a")}) {
        FlowScript s;
        s.code = code;
        s.flow_code = "f";
        s.ordinal = ord;
        s.create_date = date;
        QVERIFY(orm::insert(s));
    }
    // Ordered by ordinal and then by create_date: s2 (200) first, and the tie at 400 is broken by
    // date, a (s3) before b (s1).
    const auto steps = orm::fetchByQuery<FlowScript>(orm::Query().equals("flow_code", "f").orderBy("ordinal").orderBy("create_date"));
    QStringList order;
    for (const auto& s : steps)
        order << s.code;
    QCOMPARE(order, QStringList({"s2", "s3", "s1"}));
}

void TstOrm::queryValuesAreBound()
{
    QVERIFY(orm::insert(flow("1", "plain")));
    QList<Flow> out;
    // Quote-laden text is bound as a value and matched literally, so it finds nothing.
    QVERIFY(orm::fetchByQuery(orm::Query().equals("name", "x' OR '1'='1"), out));
    QVERIFY(out.isEmpty());
    QVERIFY(orm::fetchByQuery(orm::Query().like("name", "%'; DROP TABLE Flow; --%"), out));
    QVERIFY(out.isEmpty());
    // The table is still there with its one row.
    QVERIFY(orm::fetchAll(out));
    QCOMPARE(out.size(), 1);
}

void TstOrm::unknownColumnIsRefused()
{
    QVERIFY(orm::insert(flow("1", "x")));
    QList<Flow> out{flow("stale", "stale")};
    // A column name that is not a registered column is refused, and the output list is emptied of
    // its stale entry.
    QVERIFY(!orm::fetchByQuery(orm::Query().equals("name = name OR 1", 1), out));
    QVERIFY(out.isEmpty());
    // The same holds for an order column; the table survives.
    QVERIFY(!orm::fetchByQuery(orm::Query().orderBy("name; DROP TABLE Flow"), out));
    QVERIFY(orm::fetchAll(out));
    QCOMPARE(out.size(), 1);
}

void TstOrm::keyColumnIsQuoted()
{
    SystemConfig c;
    c.code = "c";
    c.key = "user.id";
    c.value = "u1";
    QVERIFY(orm::insert(c));
    // Conditions and named updates work on the column called "key".
    const auto rows = orm::fetchByQuery<SystemConfig>(orm::Query().equals(SystemConfig::FIELD_NAME_KEY, "user.id"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value, QString("u1"));
    c.value = "u2";
    QVERIFY(orm::update(c, {SystemConfig::FIELD_NAME_VALUE}));
    QVERIFY(orm::fetchById(c));
    QCOMPARE(c.value, QString("u2"));
}

void TstOrm::rawQueryMapsByName()
{
    FlowScript s = fullStep("s1");
    QVERIFY(orm::insert(s));
    QList<FlowScript> out;
    // Columns are mapped by name, regardless of case (ORDINAL fills ordinal); the extra column is
    // ignored.
    QVERIFY(orm::executeQuery(
        "SELECT ordinal AS ORDINAL, 42 AS extra, name, code FROM FlowScript WHERE flow_code = ?", {"f1"}, out));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out[0].code, QString("s1"));
    QCOMPARE(out[0].ordinal, 2147483647);
    QCOMPARE(out[0].name, QString("姓名"));
    // Members not selected keep their defaults.
    QVERIFY(out[0].locator_path.isNull()); // not selected: default
    QVERIFY(!out[0].is_key_field);
    // Invalid SQL returns false and leaves the output list empty.
    QVERIFY(!orm::executeQuery("SELECT nonsense FROM", {}, out));
    QVERIFY(out.isEmpty());
}

void TstOrm::tableInOtherColumnOrder()
{
    // A database written by another installation, columns reversed.
    QSqlQuery q(orm::Database::connection());
    QVERIFY(q.exec("DROP TABLE FlowTag"));
    // Columns in the reverse of the registered order; the mapping must go by name, not position.
    QVERIFY(q.exec("CREATE TABLE FlowTag (create_date TEXT, description TEXT, name TEXT, expectation TEXT, "
                   "locator_path TEXT, iframe_xpath TEXT, flow_code TEXT, code TEXT NOT NULL PRIMARY KEY)"));
    // Values in table order: 'd' is create_date, 't1' is code.
    QVERIFY(q.exec("INSERT INTO FlowTag VALUES ('d', 'desc', 'n', 'exp', 'loc', 'ifr', 'flow', 't1')"));

    FlowTag t;
    t.code = "t1";
    QVERIFY(SQLiteHelper::get(t));
    QCOMPARE(t.flow_code, QString("flow"));
    QCOMPARE(t.iframe_xpath, QString("ifr"));
    QCOMPARE(t.expectation, QString("exp"));
    QCOMPARE(t.create_date, QString("d"));

    t.locator_path = "loc2";
    QVERIFY(SQLiteHelper::update(t));
    FlowTag t2 = t;
    t2.code = "t2";
    QVERIFY(SQLiteHelper::add(t2));
    // Both the update and the insert wrote their values into the right columns.
    QCOMPARE(rawValue("SELECT locator_path FROM FlowTag WHERE code = 't1'"), QString("loc2"));
    QCOMPARE(rawValue("SELECT flow_code FROM FlowTag WHERE code = 't2'"), QString("flow"));
    QList<FlowTag> all;
    QVERIFY(orm::fetchByQuery(orm::Query().equals("flow_code", "flow"), all));
    QCOMPARE(all.size(), 2);
}

void TstOrm::readFromSecondThread()
{
    SystemConfig c;
    c.code = "c1";
    c.key = SystemConfig::KEY_USER_ID;
    c.value = "me";
    QVERIFY(orm::insert(c));
    // Connections existing before the threads run, to show none are left behind.
    const QStringList before = QSqlDatabase::connectionNames();

    // A plain detached-style worker thread, as the upload worker is.
    QString seen;
    bool ok = false;
    // A plain std::thread; the read must open its own connection there, as one connection is not
    // shared across threads.
    std::thread worker([&] {
        QList<SystemConfig> rows;
        ok = orm::fetchByQuery(orm::Query().equals(SystemConfig::FIELD_NAME_KEY, SystemConfig::KEY_USER_ID), rows);
        if (!rows.isEmpty())
            seen = rows[0].value;
    });
    worker.join();
    QVERIFY(ok);
    QCOMPARE(seen, QString("me"));
    // Its connection went with the thread.
    QCOMPARE(QSqlDatabase::connectionNames(), before);

    // And from a QThread.
    QThread* t = QThread::create([&] {
        FlowScript s = fullStep("from-thread");
        ok = orm::insert(s);
    });
    t->start();
    // Waits at most ten seconds so a hang fails the test instead of blocking it.
    QVERIFY(t->wait(10000));
    delete t;
    QVERIFY(ok);
    QVERIFY(orm::existById<FlowScript>("from-thread"));
    // The QThread's connection is gone too.
    QCOMPARE(QSqlDatabase::connectionNames(), before);
}

void TstOrm::scopeKeepsOldRowsWhenInsertFails()
{
    // Replace a parent's links: delete the old ones, insert the new ones. One
    // insert fails (a code already taken), so nothing of it may stay.
    auto link = [](const QString& code, const QString& child, int ord, const QString& parent = "parent") {
        EnterCollectFlow l;
        l.code = code;
        l.enter_flow_id = parent;
        l.collect_flow_id = child;
        l.ordinal = ord;
        return l;
    };
    QVERIFY(orm::insert(link("old1", "a", 0)));
    QVERIFY(orm::insert(link("old2", "b", 1)));
    // Belongs to another parent but takes the code the new links will reuse.
    QVERIFY(orm::insert(link("taken", "other", 0, "another parent")));

    {
        orm::Transaction tx;
        QVERIFY(tx.isOk());
        for (const auto& l : orm::fetchByQuery<EnterCollectFlow>(orm::Query().equals("enter_flow_id", "parent")))
            QVERIFY(orm::deleteById(l));
        QVERIFY(orm::insert(link("new1", "c", 0)));
        QVERIFY(!orm::insert(link("taken", "d", 1)));
        // One failed statement marks the whole scope as failed.
        QVERIFY(!tx.isOk());
        // Commit is refused, so leaving the scope undoes the deletes and new1 alike.
        QVERIFY(!tx.commit());
    }
    QStringList codes;
    for (const auto& l : orm::fetchByQuery<EnterCollectFlow>(orm::Query().equals("enter_flow_id", "parent")))
        codes << l.code;
    QCOMPARE(codes, QStringList({"old1", "old2"}));
    // The connection is usable again, writes commit on their own.
    QVERIFY(orm::insert(link("after", "e", 2)));
    QVERIFY(orm::existById<EnterCollectFlow>("after"));
}

void TstOrm::scopeCommitsAll()
{
    {
        orm::Transaction tx;
        QVERIFY(orm::insert(flow("1", "a")));
        QVERIFY(orm::insert(flow("2", "b")));
        // save on a row inserted in the same scope updates it.
        QVERIFY(orm::save(flow("1", "a2")));
        QVERIFY(tx.commit());
        QVERIFY(!tx.commit()); // once only
    }
    Flow f;
    f.code = "1";
    QVERIFY(orm::fetchById(f));
    QCOMPARE(f.name, QString("a2"));
    QVERIFY(orm::existById<Flow>("2"));
}

void TstOrm::scopeLeftWithoutCommitRollsBack()
{
    {
        orm::Transaction tx;
        QVERIFY(orm::insert(flow("1", "a")));
    }
    // Leaving the scope without a commit rolled the insert back.
    QVERIFY(!orm::existById<Flow>("1"));
    // The next write runs in no scope and commits on its own.
    QVERIFY(orm::insert(flow("2", "b")));
    QVERIFY(orm::existById<Flow>("2"));
}

void TstOrm::nestedScopeWithoutCommitFailsOuter()
{
    {
        orm::Transaction outer;
        QVERIFY(orm::insert(flow("1", "a")));
        {
            orm::Transaction inner;
            QVERIFY(orm::insert(flow("2", "b")));
        }
        // An inner scope left uncommitted fails the outer one, so both inserts are lost.
        QVERIFY(!outer.commit());
    }
    QVERIFY(!orm::existById<Flow>("1"));
    QVERIFY(!orm::existById<Flow>("2"));
    {
        orm::Transaction outer;
        QVERIFY(orm::insert(flow("1", "a")));
        {
            orm::Transaction inner;
            QVERIFY(orm::insert(flow("2", "b")));
            // Only when the inner scope commits can the outer commit keep both rows.
            QVERIFY(inner.commit());
        }
        QVERIFY(outer.commit());
    }
    QVERIFY(orm::existById<Flow>("1") && orm::existById<Flow>("2"));
}

void TstOrm::failedCommitIsRolledBack()
{
    // Another connection keeps reading, so the commit cannot take its lock
    // (after SQLite's busy wait) and fails. The write must report false and
    // leave no transaction open that a later write would silently join.
    QVERIFY(orm::insert(flow("seed", "s")));
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", "reader");
        reader.setDatabaseName(orm::Database::databasePath());
        // No busy wait on the reader: it holds its lock and never waits.
        reader.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        QVERIFY(reader.open());
        {
            QSqlQuery hold(reader);
            // The open transaction with an unfinished SELECT keeps the reader's lock on the file.
            QVERIFY(hold.exec("BEGIN"));
            QVERIFY(hold.exec("SELECT code FROM Flow"));
            QVERIFY(hold.next());

            // The insert fails because the commit cannot take the lock it needs.
            QVERIFY(!orm::insert(flow("lost", "l")));
            // Releases the reader's lock before the connection goes.
            hold.finish();
            QSqlQuery(reader).exec("COMMIT");
        }
        reader.close();
    }
    // Called after the reader object has left its scope; QSqlDatabase expects no copies of a
    // connection to remain when it is removed.
    QSqlDatabase::removeDatabase("reader");

    QVERIFY(orm::insert(flow("later", "x")));
    QVERIFY(orm::existById<Flow>("later"));
    // The failed insert left nothing behind, and the later write did not carry it along.
    QVERIFY(!orm::existById<Flow>("lost"));
}

// A blocking box (or any nested event loop) while a scope is open on the
// thread is reported, whatever ends the scope; a box that does not wait, a
// box on another thread and a box after the scope are not.
void TstOrm::boxesInsideScopeAreReported()
{
    QStringList reported;
    // Collects what is reported; the previous handlers are kept to restore at the end.
    const auto previousViolation =
        MessagePresenter::setViolationHandler([&](const QString& what) { reported << what; });
    // Answers every box at once without showing anything, so the test never blocks.
    const auto previousHandler = MessagePresenter::setHandler(
        [](const MessagePresenter::Request&) { return MessagePresenter::Answer(); });

    QVERIFY(!orm::Transaction::openOnThisThread());
    // No scope is open yet: not reported.
    MessagePresenter::warning(nullptr, QStringLiteral("删除"), QStringLiteral("before"));
    {
        orm::Transaction outer;
        QVERIFY(orm::Transaction::openOnThisThread());
        // A waiting box in an open scope: reported.
        MessagePresenter::warning(nullptr, QStringLiteral("删除"), QStringLiteral("in outer"));
        // A box that does not wait: not reported.
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("删除"),
                                 QStringLiteral("not waiting"));
        {
            orm::Transaction inner;
            // The committed inner scope leaves the outer one open.
            QVERIFY(inner.commit());
        }
        // A file dialog counts as a box, reported with an empty text.
        MessagePresenter::getOpenFileName(nullptr, QStringLiteral("打开"), QString(), QString());
        // On another thread no scope of this thread counts: not reported.
        std::thread other([] { MessagePresenter::warning(nullptr, QStringLiteral("删除"), QStringLiteral("other")); });
        other.join();
        // Fails while a scope is open and reports the given name.
        QVERIFY(!MessagePresenter::checkNoWriteScope(QStringLiteral("dialog")));
        QVERIFY(outer.commit());
        MessagePresenter::warning(nullptr, QStringLiteral("删除"), QStringLiteral("after commit"));
    }
    {
        orm::Transaction left; // rolled back when left
    }
    {
        orm::Transaction rolledBack;
        // After an explicit rollback the scope no longer counts, even before the block ends.
        rolledBack.rollback();
        MessagePresenter::warning(nullptr, QStringLiteral("删除"), QStringLiteral("after rollback"));
    }
    QVERIFY(!orm::Transaction::openOnThisThread());
    // With no scope open the check passes and reports nothing.
    QVERIFY(MessagePresenter::checkNoWriteScope(QStringLiteral("dialog")));

    MessagePresenter::setHandler(previousHandler);
    MessagePresenter::setViolationHandler(previousViolation);
    // Exactly these three reports, in this order.
    QCOMPARE(reported, (QStringList{QStringLiteral("box [删除] in outer"), QStringLiteral("box [打开] "),
                                    QStringLiteral("dialog")}));
}

// A write made while an event loop runs that started after a scope was
// opened (a box, a menu, a timer served there) would join that scope and
// share its fate unseen: it is refused and logged, a scope made there is
// refused too, and the scope outside goes on and commits its own rows.
void TstOrm::writesInsideNestedLoopOfScopeAreRefused()
{
    TestSupport::SpdlogCapture log(spdlog::level::err);
    // Each flag starts at the opposite of its expected value, so a lambda that never ran fails the
    // checks below.
    bool nestedInsert = true, nestedScopeOk = true, nestedScopeInsert = true, nestedScopeCommit = true,
         nestedSave = true, nestedOutsideAnyScope = false, scopeInsideNestedLoop = false;
    QString nestedError;
    {
        orm::Transaction outer;
        QVERIFY(orm::insert(flow("outer-1", "a")));
        QEventLoop loop;
        // A zero-delay timer runs the lambda inside loop.exec, a loop started after outer was
        // opened.
        QTimer::singleShot(0, &loop, [&] {
            nestedInsert = orm::insert(flow("nested-1", "b"));
            nestedError = orm::lastError();
            {
                orm::Transaction inner;
                // A scope begun in the nested loop is refused from the start: isOk, the insert and
                // the commit all give false.
                nestedScopeOk = inner.isOk();
                nestedScopeInsert = orm::insert(flow("nested-2", "c"));
                nestedScopeCommit = inner.commit();
            }
            {
                orm::Transaction leftOpen; // refused: leaving it must not spoil the outer scope
                orm::ignore(orm::insert(flow("nested-3", "d")), "asserted");
            }
            // Refused too, so outer-1 keeps the name "a".
            nestedSave = orm::save(flow("outer-1", "changed"));
            loop.quit();
        });
        loop.exec();
        // The outer scope is unharmed by the refusals and commits its own rows.
        QVERIFY(orm::insert(flow("outer-2", "e")));
        QVERIFY(outer.commit());
    }
    QVERIFY(!nestedInsert);
    QCOMPARE(nestedError, QStringLiteral("write refused: a transaction is open outside this nested event loop"));
    QVERIFY(!nestedScopeOk);
    QVERIFY(!nestedScopeInsert);
    QVERIFY(!nestedScopeCommit);
    QVERIFY(!nestedSave);
    QStringList codes;
    for (const Flow& f : orm::fetchByQuery<Flow>(orm::Query().orderBy("code")))
        codes << f.code + "=" + f.name;
    // Only the rows written outside the nested loop were stored.
    QCOMPARE(codes, (QStringList{"outer-1=a", "outer-2=e"}));
    const QStringList lines = log.lines();
    // At least three refused inserts are logged: nested-1, nested-2 and nested-3.
    QVERIFY2(lines.filter("INSERT on Flow failed: write refused: a transaction is open outside this nested event loop")
                     .size() >= 3,
             qPrintable(lines.join('\n')));
    // The two scopes begun in the nested loop are refused at BEGIN.
    QVERIFY(lines.filter("BEGIN on (scope) failed: write refused").size() >= 2);

    // Without an open scope a nested loop changes nothing, and a scope made
    // inside a loop works there as anywhere.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        // With no scope open, a write in a nested loop goes ahead as usual.
        nestedOutsideAnyScope = orm::insert(flow("nested-plain", "f"));
        orm::Transaction tx;
        scopeInsideNestedLoop = orm::insert(flow("nested-scope", "g")) && tx.commit();
        loop.quit();
    });
    loop.exec();
    QVERIFY(nestedOutsideAnyScope);
    QVERIFY(scopeInsideNestedLoop);
    QVERIFY(orm::existById<Flow>("nested-plain") && orm::existById<Flow>("nested-scope"));
    QVERIFY(!orm::Transaction::openOnThisThread());
}

// A watch counts the writes that did not happen while it lives: a refused
// statement, a refused scope's commit, a write refused in a nested loop of a
// scope; not reads, not writes that changed no row, not writes on another
// thread. A refusal counts for the watches of its own loop depth only.
void TstOrm::refusalWatchCountsRefusedWrites()
{
    TestSupport::SpdlogCapture log(spdlog::level::err);
    QVERIFY(orm::insert(flow("1", "a")));
    {
        QSqlQuery q(orm::Database::connection());
        // Refuses every update of Flow, giving the test refusals at will.
        QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON `Flow` BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    orm::RefusalWatch outer;
    QVERIFY(orm::insert(flow("2", "b")));
    // A delete that matches no row succeeds and is not counted.
    QVERIFY(orm::deleteById(flow("missing", "")));
    QVERIFY(!orm::existById<Flow>("missing"));
    // A failure on another thread is not counted by this thread's watch.
    std::thread([] { orm::ignore(orm::insert(flow("1", "duplicate on another thread")), "asserted"); }).join();
    QCOMPARE(outer.refused(), 0);

    // The trigger refuses this update: the first count.
    QVERIFY(!orm::update(flow("1", "x")));
    QCOMPARE(outer.refused(), 1);
    {
        orm::RefusalWatch inner;
        orm::Transaction tx;
        orm::ignore(orm::update(flow("2", "y")), "asserted");
        // Both the refused statement and the refused commit happen while both watches live.
        QVERIFY(!tx.commit());
        QVERIFY(inner.refused() >= 1);
    }
    // The outer watch counts the inner refusals as well.
    QVERIFY(outer.refused() >= 2);

    const int before = outer.refused();
    int inNested = -1;
    {
        orm::Transaction tx;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            orm::RefusalWatch nested;
            orm::ignore(orm::insert(flow("3", "c")), "asserted");
            // The nested watch, at the loop's own depth, sees the refused insert.
            inNested = nested.refused();
            loop.quit();
        });
        loop.exec();
        QVERIFY(tx.commit());
    }
    QCOMPARE(inNested, 1);
    QCOMPARE(outer.refused(), before); // served in a nested loop: not this level's refusal
}

void TstOrm::keptStatementsHoldNothing()
{
    // Statements are kept prepared between runs. A kept read must not hold
    // its result (and SQLite's read lock) after the call: another connection
    // that may not wait writes at once, and the next run sees its row.
    QVERIFY(orm::insert(flow("1", "a")));
    QVERIFY(orm::insert(flow("2", "b")));
    QVERIFY(orm::existById<Flow>("1")); // stops after the first row
    // A kept read that stopped early must not keep the later reads from seeing the current rows.
    QCOMPARE(orm::fetchByQuery<Flow>(orm::Query().orderBy("code")).size(), 2);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
        other.setDatabaseName(orm::Database::databasePath());
        // No busy wait: the write succeeds only if no read lock is still held.
        other.setConnectOptions("QSQLITE_BUSY_TIMEOUT=0");
        QVERIFY(other.open());
        QSqlQuery write(other);
        QVERIFY2(write.exec("INSERT INTO `Flow` (`code`, `name`) VALUES ('3', 'c')"), qPrintable(write.lastError().text()));
        // A kept insert follows a schema change made elsewhere.
        QVERIFY(write.exec("CREATE TRIGGER refuse BEFORE INSERT ON `Flow` BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        write.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase("other");
    // The kept statements see the row written by the other connection.
    QVERIFY(orm::existById<Flow>("3"));
    QCOMPARE(orm::fetchByQuery<Flow>(orm::Query().orderBy("code")).size(), 3);
    // The kept insert meets the new trigger and is refused.
    QVERIFY(!orm::insert(flow("4", "d")));
    QVERIFY(orm::lastError().contains("refused"));
    QSqlQuery drop(orm::Database::connection());
    // With the trigger dropped, the same insert now succeeds.
    QVERIFY(drop.exec("DROP TRIGGER refuse"));
    drop.finish();
    QVERIFY(orm::insert(flow("4", "d")));
}

QTEST_GUILESS_MAIN(TstOrm)
#include "tst_orm.moc"
