// Detail rows of a step: table heads, collect parameters and fields to analyse.

#include "TestSupport.h"

#include "model/Entities.h"
#include "model/SQLiteHelper.h"
#include "service/AnalyzableFieldService.h"
#include "service/CollectParamService.h"
#include "service/ScriptParamService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

namespace
{
// Text that is not valid JSON, or that holds an object instead of an array, comes back as an empty
// array, so a mistyped data row quietly turns into zero rows.
QJsonArray parseArray(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).array();
}
}

// Every test function, and every data row, runs against its own copy of a template database, so
// rows stored by one never reach the next.
class TestStepParams : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void batchAddSkipsNonObjects_data();
    void batchAddSkipsNonObjects();
    void colIndexByKind_data();
    void colIndexByKind();
    void jsonNeverSetsIdsOrOwners();
    void addingTwiceStoresTwice();
    void delByScriptId();
    void listByFlowAndType();
    void convertKeepsOrder();

private:
    // Directory that holds the template file and the numbered per-test copies; dbNumber keeps the
    // copies' names distinct.
    TestSupport::TempHome home;
    int dbNumber = 0;
};

// SQLiteHelper::init runs once on the template path, and the connection is then closed before init
// copies that file for each test.
void TestStepParams::initTestCase()
{
    SQLiteHelper::init(home.path() + QStringLiteral("/template.sqlite"));
    orm::Database::closeConnection();
}

void TestStepParams::init()
{
    // Pre-incrementing gives db1.sqlite, db2.sqlite and so on; QFile::copy fails when the target
    // already exists, and the QVERIFY would report that.
    const QString path = home.path() + QStringLiteral("/db%1.sqlite").arg(++dbNumber);
    QVERIFY(QFile::copy(home.path() + QStringLiteral("/template.sqlite"), path));
    // The services used below work through the connection that this call opens on the fresh copy.
    SQLiteHelper::init(path);
    QSqlQuery q(orm::Database::connection());
    // The files are thrown away after the run, so giving up sync-on-write costs nothing and speeds
    // up the many inserts.
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous = OFF")));
}

void TestStepParams::batchAddSkipsNonObjects_data()
{
    QTest::addColumn<QByteArray>("array");
    QTest::addColumn<int>("rows");
    QTest::newRow("empty") << QByteArray("[]") << 0;
    // Only top-level objects become rows: strings, numbers, booleans, null and even an array that
    // holds an object are skipped, so this row stores nothing.
    QTest::newRow("scalars only") << QByteArray(R"(["a", 1, true, null, [{}]])") << 0;
    QTest::newRow("mixed") << QByteArray(R"([{"name":"a"}, "x", {"name":"b"}])") << 2;
}

void TestStepParams::batchAddSkipsNonObjects()
{
    QFETCH(QByteArray, array);
    QFETCH(int, rows);
    const QJsonArray a = parseArray(array);
    // One array goes to all three services for step "s"; the analysable-field service takes no
    // flow id.
    ScriptParamService().batchAdd("f", "s", a);
    CollectParamService().batchAdd("f", "s", a);
    AnalyzableFieldService().batchAdd("s", a);
    QCOMPARE(ScriptParamService().listByScriptId("s").size(), rows);
    QCOMPARE(CollectParamService().listByScriptId("s").size(), rows);
    QCOMPARE(AnalyzableFieldService().listByScriptId("s").size(), rows);
    if (rows == 2) { // array order is kept
        QCOMPARE(ScriptParamService().listByScriptId("s").at(1).name, QString("b"));
        QCOMPARE(CollectParamService().listByScriptId("s").at(1).name, QString("b"));
        QCOMPARE(AnalyzableFieldService().listByScriptId("s").at(1).name, QString("b"));
    }
}

// A table head keeps a numeric "colIndex" as decimal text; a collect
// parameter keeps only a string one.
void TestStepParams::colIndexByKind_data()
{
    QTest::addColumn<QByteArray>("array");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("collect");
    // A missing key gives "0" for a table head but an empty string for a collect parameter, so the
    // two services do not share a default.
    QTest::newRow("number") << QByteArray(R"([{"colIndex":4}])") << "4" << "";
    QTest::newRow("string") << QByteArray(R"([{"colIndex":"4"}])") << "0" << "4";
    QTest::newRow("missing") << QByteArray(R"([{}])") << "0" << "";
}

void TestStepParams::colIndexByKind()
{
    QFETCH(QByteArray, array);
    QFETCH(QString, head);
    QFETCH(QString, collect);
    ScriptParamService().batchAdd("f", "s", parseArray(array));
    CollectParamService().batchAdd("f", "s", parseArray(array));
    // Each array holds a single object, so first() is the only stored row.
    QCOMPARE(ScriptParamService().listByScriptId("s").first().col_index, head);
    QCOMPARE(CollectParamService().listByScriptId("s").first().col_index, collect);
}

void TestStepParams::jsonNeverSetsIdsOrOwners()
{
    // The id, createDate, flowId and scriptId keys carry decoy values; the owners must come from
    // the "f" and "s" arguments, and the id and date must be generated.
    const QJsonObject o{{"id", "x"}, {"createDate", "2000"}, {"flowId", "other"}, {"scriptId", "other"},
                        {"name", "n"}, {"description", "d"}, {"type", "taskName"}, {"sourceCode", "sc"},
                        {"sourceName", "sn"}, {"colValue", "cv"}, {"fieldCode", "fc"}};
    const ScriptParam p = ScriptParamService().add("f", "s", o);
    const CollectParam c = CollectParamService().add("f", "s", o);
    const AnalyzableField a = AnalyzableFieldService().add("s", o);

    // value(0) returns a default entity on an empty list, so a missing row fails the comparisons
    // instead of crashing.
    const ScriptParam ps = ScriptParamService().listByScriptId("s").value(0);
    QCOMPARE(ps.code, p.code);
    // The code is a generated 32-character string, not the "x" taken from the JSON.
    QCOMPARE(ps.code.size(), 32);
    QVERIFY(ps.create_date != "2000");
    QCOMPARE(ps.flow_code, QString("f"));
    QCOMPARE(ps.type, QString("taskName"));
    QCOMPARE(ps.source_code, QString("sc"));
    QCOMPARE(ps.source_name, QString("sn"));
    QCOMPARE(ps.description, QString("d"));

    const CollectParam cs = CollectParamService().listByScriptId("s").value(0);
    QCOMPARE(cs.code, c.code);
    QVERIFY(cs.code != "x");
    QCOMPARE(cs.flow_code, QString("f"));
    QCOMPARE(cs.col_value, QString("cv"));
    // The flow is taken from the argument "f"; the JSON's "other" finds nothing.
    QCOMPARE(CollectParamService().listByFlow("f").size(), 1);
    QVERIFY(CollectParamService().listByFlow("other").isEmpty());

    const AnalyzableField as = AnalyzableFieldService().listByScriptId("s").value(0);
    QCOMPARE(as.code, a.code);
    QVERIFY(as.create_date != "2000");
    QCOMPARE(as.field_Code, QString("fc"));
    QCOMPARE(as.name, QString("n"));
}

// Nothing is deduplicated: two batches of the same two objects give 4 rows per service.
void TestStepParams::addingTwiceStoresTwice()
{
    const QJsonArray a = parseArray(R"([{"name":"a"},{"name":"b"}])");
    ScriptParamService().batchAdd("f", "s", a);
    ScriptParamService().batchAdd("f", "s", a);
    CollectParamService().batchAdd("f", "s", a);
    CollectParamService().batchAdd("f", "s", a);
    QCOMPARE(ScriptParamService().listByScriptId("s").size(), 4);
    QCOMPARE(CollectParamService().listByScriptId("s").size(), 4);
}

void TestStepParams::delByScriptId()
{
    // delByScriptId returns false when no row matches and true after a deletion, and it removes
    // only the rows of step "s"; step "t" keeps its single row.
    QVERIFY(!ScriptParamService().delByScriptId("s"));
    ScriptParamService().batchAdd("f", "s", parseArray(R"([{"name":"a"},{"name":"b"}])"));
    ScriptParamService().batchAdd("f", "t", parseArray(R"([{"name":"c"}])"));
    QVERIFY(ScriptParamService().delByScriptId("s"));
    QVERIFY(ScriptParamService().listByScriptId("s").isEmpty());
    QCOMPARE(ScriptParamService().listByScriptId("t").size(), 1);
    QVERIFY(!ScriptParamService().delByScriptId("s"));
}

void TestStepParams::listByFlowAndType()
{
    // "b" has no type, and s3 belongs to flow "g", so only "a" and "c" match, in insertion order;
    // the type compare is case-sensitive, so "TASKNAME" finds nothing.
    ScriptParamService().batchAdd("f", "s1", parseArray(R"([{"name":"a","type":"taskName"},{"name":"b"}])"));
    ScriptParamService().batchAdd("f", "s2", parseArray(R"([{"name":"c","type":"taskName"}])"));
    ScriptParamService().batchAdd("g", "s3", parseArray(R"([{"name":"d","type":"taskName"}])"));
    QStringList names;
    for (const ScriptParam& p : ScriptParamService().listByFlowAndType("f", "taskName"))
        names << p.name;
    QCOMPARE(names, QStringList({"a", "c"}));
    QVERIFY(ScriptParamService().listByFlowAndType("f", "TASKNAME").isEmpty());
}

void TestStepParams::convertKeepsOrder()
{
    // convert copies fieldCode into the view's code and keeps stored order, so "b" with "2" stays
    // first rather than being sorted by name or code; an empty list converts to an empty list.
    AnalyzableFieldService().batchAdd("s", parseArray(R"([{"name":"b","fieldCode":"2"},{"name":"a","fieldCode":"1"}])"));
    AnalyzableFieldService service;
    const QList<AnalyzableFieldVo> vos = service.convert(service.listByScriptId("s"));
    QCOMPARE(vos.size(), 2);
    QCOMPARE(vos[0].name, QString("b"));
    QCOMPARE(vos[0].code, QString("2"));
    QCOMPARE(vos[1].code, QString("1"));
    QVERIFY(service.convert({}).isEmpty());
}

QTEST_GUILESS_MAIN(TestStepParams)
#include "tst_stepparams.moc"
