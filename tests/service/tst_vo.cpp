// View objects: exact key sets of their JSON, and the step views that
// FlowScriptService::listByFlow builds from the database.

#include "TestSupport.h"

#include "model/Entities.h"
#include "model/SQLiteHelper.h"
#include "model/json/QxJsonUtil.h"
#include "service/CellDataVo.h"
#include "service/DictTypeVo.h"
#include "service/FlowDetailVo.h"
#include "service/FlowScriptService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QtTest>

namespace
{
// Sorting lets key sets be compared without depending on the order the object reports.
QStringList sortedKeys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Keys that a step view's JSON takes from the step itself.
const QStringList STEP_KEYS{"id", "name", "description", "createDate", "flowId", "mappingScriptId",
                            "mappingScriptName", "xpath", "iframeXpath", "objectType", "scriptType", "method",
                            "plainScript", "keyField", "showField", "tableField", "fileField", "needDelayCapture",
                            "delayCaptureTime", "extension", "saveAsScreenshot", "startRow", "ordinal",
                            "delayTimeAfterTableOperation", "defaultValue", "dateFormat", "enterType"};
// Keys the view adds; the first four are arrays and the rest are strings, and stepViewKeys relies
// on that order when it takes mid(4).
const QStringList VIEW_KEYS{"tableHeads", "collectParams", "analysisFields", "dictValues", "mappingAnalyField",
                            "type", "verifyMode", "verifyId", "verifyName", "dictId", "verifyRule"};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// Invalid text, or text that is not an object, gives an empty object.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}
}

class TestVo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void flowDetailOfEmptyFlow();
    void stepViewKeys_data();
    void stepViewKeys();
    void stepViewDropsTwoMembers();
    void dictTypeVo();
    void cellDataReader_data();
    void cellDataReader();

    void listByFlowFields_data();
    void listByFlowFields();
    void listByFlowChecks();

private:
    TestSupport::TempHome home;
    int dbNumber = 0;
};

void TestVo::initTestCase()
{
    SQLiteHelper::init(home.path() + QStringLiteral("/template.sqlite"));
    orm::Database::closeConnection();
}

void TestVo::init()
{
    const QString path = home.path() + QStringLiteral("/db%1.sqlite").arg(++dbNumber);
    QVERIFY(QFile::copy(home.path() + QStringLiteral("/template.sqlite"), path));
    SQLiteHelper::init(path);
    QSqlQuery q(orm::Database::connection());
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous = OFF")));
}

void TestVo::flowDetailOfEmptyFlow()
{
    FlowDetailVo detail;
    QVERIFY(!detail.basicInfo.exist());
    QVERIFY(!detail.flowTag.exist());
    const QJsonObject j = detail.toJson();
    // A default detail still writes all three keys, and its scripts list is an empty array.
    QCOMPARE(sortedKeys(j), QStringList({"basicInfo", "flowTag", "scripts"}));
    QCOMPARE(j.value("scripts").toArray(), QJsonArray());
    const QJsonObject tag = j.value("flowTag").toObject();
    // The default tag's id is the one-character U+0001 string, the same value as the "no-id
    // marker" row of the verification tests.
    QCOMPARE(tag.value("id").toString(), QString(QChar(0x0001)));
    QCOMPARE(tag.value("xpath").toString(), QString(""));
    // basicInfo serialises with exactly the keys of a default Flow's own JSON.
    QCOMPARE(sortedKeys(j.value("basicInfo").toObject()), sortedKeys(dao::model::Flow().toJson()));

    // Each detail in the list becomes one array element, so two copies give 2.
    QList<FlowDetailVo> list{detail, detail};
    QCOMPARE(QxJsonUtil::toJsonArray(list).size(), 2);
}

// "value" appears only when the variant holds a string.
void TestVo::stepViewKeys_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("hasValue");
    QTest::newRow("invalid") << QVariant() << false;
    QTest::newRow("string") << QVariant(QString("v")) << true;
    QTest::newRow("empty string") << QVariant(QString("")) << true;
    QTest::newRow("int") << QVariant(3) << false;
    // A byte array, which QVariant can turn into text, still adds no "value" key; only a variant
    // holding a QString does.
    QTest::newRow("string list") << QVariant(QStringList({"a"})) << false;
    QTest::newRow("byte array") << QVariant(QByteArray("b")) << false;
}

void TestVo::stepViewKeys()
{
    QFETCH(QVariant, value);
    QFETCH(bool, hasValue);
    FlowScriptVo vo;
    vo.value = value;
    const QJsonObject j = vo.toJson();
    QStringList expected = STEP_KEYS + VIEW_KEYS;
    if (hasValue)
        expected << "value";
    QCOMPARE(sortedKeys(j), sorted(expected));
    for (const char* arr : {"tableHeads", "collectParams", "analysisFields", "dictValues"})
        QCOMPARE(j.value(arr).toArray(), QJsonArray());
    // The fallback text makes a missing or non-string key fail the compare instead of passing as
    // "".
    for (const QString& k : VIEW_KEYS.mid(4))
        QCOMPARE(j.value(k).toString(QStringLiteral("not a string")), QString(""));
    if (hasValue)
        QCOMPARE(j.value("value").toString(), value.toString());
}

// The view built from a step leaves description and delay_time_after_table_operation empty and
// value invalid even though they are set here; ordinal, is_key_field, enter_type, locator_path (as
// "xpath") and code (as "id") carry over.
void TestVo::stepViewDropsTwoMembers()
{
    FlowScript s;
    s.code = "s1";
    s.name = "n";
    s.description = "desc";
    s.delay_time_after_table_operation = "5";
    s.create_date = "c";
    s.ordinal = 400;
    s.is_key_field = true;
    s.enter_type = 1;
    s.locator_path = "//x";
    const FlowScriptVo vo(s);
    QVERIFY(vo.description.isEmpty());
    QVERIFY(vo.delay_time_after_table_operation.isEmpty());
    QVERIFY(!vo.value.isValid());
    const QJsonObject j = vo.toJson();
    QCOMPARE(j.value("description").toString(), QString(""));
    QCOMPARE(j.value("delayTimeAfterTableOperation").toString(), QString(""));
    QCOMPARE(j.value("ordinal").toInt(), 400);
    QCOMPARE(j.value("keyField").toBool(), true);
    QCOMPARE(j.value("enterType").toInt(), 1);
    QCOMPARE(j.value("xpath").toString(), QString("//x"));
    QCOMPARE(j.value("id").toString(), QString("s1"));

    // With lists filled in, a head's colIndex is written as the string "2" rather than a number,
    // an analysable field as just name and code, and dictValues as plain strings.
    FlowScriptVo full = vo;
    ScriptParam head;
    head.col_index = "2";
    full.tableHeads << head;
    full.analysisFields << AnalyzableFieldVo("名", "c1");
    full.dictValues << "1" << "2";
    CollectParam cp;
    cp.col_value = "v";
    full.collectParams << cp;
    const QJsonObject fj = full.toJson();
    const QJsonValue colIndex = fj.value("tableHeads").toArray().at(0).toObject().value("colIndex");
    QVERIFY(colIndex.isString());
    QCOMPARE(colIndex.toString(), QString("2"));
    QCOMPARE(fj.value("analysisFields").toArray().at(0).toObject(), QJsonObject({{"name", "名"}, {"code", "c1"}}));
    QCOMPARE(fj.value("dictValues").toArray(), QJsonArray({"1", "2"}));
    QCOMPARE(fj.value("collectParams").toArray().at(0).toObject().value("colValue").toString(), QString("v"));
}

void TestVo::dictTypeVo()
{
    DictType t;
    t.code = "dt";
    t.name = "n";
    t.description = "d";
    t.create_date = "c";
    t.dict_type_code = "dtc";
    DictTypeVo vo(t);
    QCOMPARE(vo.dict_type_code, QString("dtc"));
    QVERIFY(vo.values.isEmpty());
    QJsonObject j = vo.toJson();
    // The view adds "values" and "dictTypeCode" to the type's fields, and each entry serialises
    // with "dictTypeId".
    QCOMPARE(sortedKeys(j), QStringList({"createDate", "description", "dictTypeCode", "id", "name", "values"}));
    QCOMPARE(j.value("values").toArray(), QJsonArray());
    Dict d;
    d.value = "1";
    d.dict_type_id = "dtc";
    vo.values << d;
    j = vo.toJson();
    QCOMPARE(sortedKeys(j.value("values").toArray().at(0).toObject()),
             QStringList({"createDate", "description", "dictTypeId", "id", "name", "value"}));
}

void TestVo::cellDataReader_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("colIndex");
    QTest::addColumn<QString>("scriptId");
    QTest::newRow("typed") << QByteArray(R"({"code":"c","value":"v","colIndex":2,"scriptId":"s","scriptName":"n"})")
                           << "v" << 2 << "s";
    // Values of the wrong JSON type are not converted: number 5 gives "", string "2" gives 0 and
    // true gives "", and the fraction 2.5 gives 0 rather than 2.
    QTest::newRow("wrong types") << QByteArray(R"({"value":5,"colIndex":"2","scriptId":true})") << "" << 0 << "";
    QTest::newRow("fraction") << QByteArray(R"({"colIndex":2.5})") << "" << 0 << "";
}

void TestVo::cellDataReader()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, value);
    QFETCH(int, colIndex);
    QFETCH(QString, scriptId);
    CellDataVo cell;
    // These presets show that fromJson overwrites every field, even when its key is absent, so
    // "old" never survives.
    cell.value = "old";
    cell.colIndex = 9;
    cell.scriptName = "old";
    cell.fromJson(parse(json));
    QCOMPARE(cell.value, value);
    QCOMPARE(cell.colIndex, colIndex);
    QCOMPARE(cell.scriptId, scriptId);
    QVERIFY(cell.scriptName != "old");
}

// An enter step maps onto its first field; other flows list them all.
void TestVo::listByFlowFields_data()
{
    QTest::addColumn<QString>("flowType");
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<int>("listed");
    // For an enter flow, mappingAnalyField takes the first field's fieldCode "f1" and the
    // analysisFields list is left empty; the other flow types leave the mapping empty and list
    // both fields.
    QTest::newRow("enter") << "enter" << "f1" << 0;
    QTest::newRow("collect") << "collect" << "" << 2;
    QTest::newRow("verify") << "verify" << "" << 2;
}

void TestVo::listByFlowFields()
{
    QFETCH(QString, flowType);
    QFETCH(QString, mapping);
    QFETCH(int, listed);
    // The flow row is never stored; listByFlow works from the code and type of the object passed
    // in.
    dao::model::Flow flow;
    flow.code = "flow-1";
    flow.type = flowType;
    // Step "a" sets description and delay, but the view still shows them empty, and its numeric
    // colIndex comes back as the string "2".
    FlowScriptService().addScript(parse(R"({"flowId":"flow-1","name":"a","description":"d",
        "delayTimeAfterTableOperation":"9","analysisFields":[{"name":"一","fieldCode":"f1"},{"name":"二","fieldCode":"f2"}],
        "tableHeads":[{"colIndex":2}],"collectParams":[{"colValue":"v"}]})"));
    // Step "b" has no fields, so it gets neither a mapping nor a field list, whatever the flow
    // type.
    FlowScriptService().addScript(parse(R"({"flowId":"flow-1","name":"b"})"));

    const QList<FlowScriptVo> vos = FlowScriptService().listByFlow(flow);
    QCOMPARE(vos.size(), 2);
    QCOMPARE(vos[0].name, QString("a"));
    QCOMPARE(vos[0].type, flowType);
    QCOMPARE(vos[0].mappingAnalyField, mapping);
    QCOMPARE(vos[0].analysisFields.size(), listed);
    QCOMPARE(vos[0].tableHeads.size(), 1);
    QCOMPARE(vos[0].collectParams.size(), 1);
    QVERIFY(vos[1].mappingAnalyField.isEmpty());
    QVERIFY(vos[1].analysisFields.isEmpty());

    FlowDetailVo detail;
    detail.basicInfo = flow;
    detail.scripts = vos;
    // The first step, reached through the detail's JSON, has no "value" key because its variant
    // was never set.
    const QJsonObject step = detail.toJson().value("scripts").toArray().at(0).toObject();
    QVERIFY(!step.contains("value"));
    QCOMPARE(step.value("description").toString(), QString(""));
    QCOMPARE(step.value("delayTimeAfterTableOperation").toString(), QString(""));
    QCOMPARE(step.value("tableHeads").toArray().at(0).toObject().value("colIndex").toString(), QString("2"));

    // A default Flow finds no steps.
    QVERIFY(FlowScriptService().listByFlow(dao::model::Flow()).isEmpty());
}

void TestVo::listByFlowChecks()
{
    // Fixture: dictionary dt1 with values "1" and "2", rule r1 and rule r2; r2 is deleted after a
    // step refers to it.
    DictType dict;
    dict.code = "dt1";
    dict.name = "性别";
    QVERIFY(SQLiteHelper::add(dict));
    for (const char* v : {"1", "2"}) {
        Dict d;
        d.code = QString("d") + v;
        d.value = v;
        d.dict_type_id = "dt1";
        QVERIFY(SQLiteHelper::add(d));
    }
    VerifyRule rule;
    rule.code = "r1";
    rule.name = "数字";
    rule.expression = "^\\d+$";
    QVERIFY(SQLiteHelper::add(rule));
    VerifyRule gone;
    gone.code = "r2";
    gone.name = "旧";
    gone.expression = "x";
    QVERIFY(SQLiteHelper::add(gone));

    FlowScriptService service;
    service.addScript(parse(R"({"flowId":"flow-1","name":"none"})"));
    // A dictId without a verifyMode still yields mode "dictionaries", with verifyId equal to the
    // dictId.
    service.addScript(parse(R"({"flowId":"flow-1","name":"dict","dictId":"dt1"})"));
    service.addScript(parse(R"({"flowId":"flow-1","name":"rule","verifyMode":"rules","verifyId":"r1"})"));
    service.addScript(parse(R"({"flowId":"flow-1","name":"gone","verifyMode":"rules","verifyId":"r2"})"));
    // Deleting the rule after the step was added leaves the step's check pointing at an id that no
    // longer exists.
    QVERIFY(SQLiteHelper::del(gone));

    dao::model::Flow flow;
    flow.code = "flow-1";
    flow.type = "verify";
    const QList<FlowScriptVo> vos = service.listByFlow(flow);
    QCOMPARE(vos.size(), 4);

    // A step with no check gets no mode, id, dictionary values or rule.
    QVERIFY(vos[0].verifyMode.isEmpty() && vos[0].verifyId.isEmpty() && vos[0].dictId.isEmpty());
    QVERIFY(vos[0].dictValues.isEmpty() && vos[0].verifyRule.isEmpty());

    QCOMPARE(vos[1].verifyMode, QString("dictionaries"));
    QCOMPARE(vos[1].dictId, QString("dt1"));
    QCOMPARE(vos[1].verifyId, vos[1].dictId);
    QCOMPARE(vos[1].dictValues, QList<QString>({"1", "2"}));
    QVERIFY(vos[1].verifyRule.isEmpty());

    QCOMPARE(vos[2].verifyMode, QString("rules"));
    // For a rule check, verifyRule carries the rule's expression and dictId stays empty.
    QCOMPARE(vos[2].verifyRule, QString("^\\d+$"));
    QVERIFY(vos[2].dictId.isEmpty());

    // The check on the deleted rule keeps its verifyId "r2", but verifyRule is empty because no
    // rule is found.
    QCOMPARE(vos[3].verifyId, QString("r2"));
    QVERIFY(vos[3].verifyRule.isEmpty());

    const QJsonObject j = vos[1].toJson();
    QCOMPARE(j.value("dictValues").toArray(), QJsonArray({"1", "2"}));
    // A dictionary check writes its values as a string array and its verifyRule as an empty
    // string, not as a missing key.
    QCOMPARE(j.value("verifyRule").toString(), QString(""));
}

QTEST_GUILESS_MAIN(TestVo)
#include "tst_vo.moc"
