// JSON forms of the entities: wire keys, lenient reading and round trips.

#include "model/Entities.h"
#include "model/json/JsonRead.h"
#include "model/json/QxJsonUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace
{
// Text that is not a JSON object gives an empty object, which the readers treat as every key
// missing.
QJsonObject parse(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Sorted so the comparison with an expected list does not depend on key order.
QStringList sortedKeys(const QJsonObject& o)
{
    QStringList k = o.keys();
    k.sort();
    return k;
}

// Adds the four keys every entity writes and sorts, to match sortedKeys.
QStringList withBase(QStringList own)
{
    own << "id" << "name" << "description" << "createDate";
    own.sort();
    return own;
}
}

// Checks each entity's JSON form: which keys it writes, how lenient its reader is with wrongly
// typed or missing values, and that write, text and read give back the same object.
class TestJson : public QObject
{
    Q_OBJECT

private slots:
    void lenientRead_data();
    void lenientRead();
    void stepReader_data();
    void stepReader();
    void readerAssignsEveryMember();
    void flowRoundTrip();
    void writerKeySets_data();
    void writerKeySets();
    void defaultEntityWritesNoIdMarker();
    void scriptParamColIndex_data();
    void scriptParamColIndex();
    void tagAndRuleReaders();
    void toJsonArrayKeepsOrder();
};

// The three read rules on one value each: string, bool and int.
void TestJson::lenientRead_data()
{
    // The expected string, boolean and integer readings of the key "v" in the same input.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("number");

    // A missing key and a JSON null read the same: empty string, false and 0.
    QTest::newRow("missing") << QByteArray("{}") << QString() << false << 0;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << QString() << false << 0;
    // A numeric string is taken only by the string reader; the integer reader does not parse text
    // and gives 0.
    QTest::newRow("string") << QByteArray(R"({"v":"300"})") << QString("300") << false << 0;
    // The text "true" is no boolean: only a JSON literal counts.
    QTest::newRow("string true") << QByteArray(R"({"v":"true"})") << QString("true") << false << 0;
    QTest::newRow("literal true") << QByteArray(R"({"v":true})") << QString() << true << 0;
    QTest::newRow("literal false") << QByteArray(R"({"v":false})") << QString() << false << 0;
    // The number 1 is no boolean either.
    QTest::newRow("one") << QByteArray(R"({"v":1})") << QString() << false << 1;
    // A double with no fraction is accepted as an int: 300.0 reads as 300.
    QTest::newRow("integral double") << QByteArray(R"({"v":300.0})") << QString() << false << 300;
    QTest::newRow("negative") << QByteArray(R"({"v":-7})") << QString() << false << -7;
    // A fraction gives 0 rather than a truncated 1.
    QTest::newRow("fraction") << QByteArray(R"({"v":1.5})") << QString() << false << 0;
    // A value outside int's range gives 0 instead of wrapping.
    QTest::newRow("too large") << QByteArray(R"({"v":3000000000})") << QString() << false << 0;
    // The largest int itself is still accepted, marking the upper bound.
    QTest::newRow("int max") << QByteArray(R"({"v":2147483647})") << QString() << false << 2147483647;
    // Arrays and objects give the defaults for all three readers.
    QTest::newRow("array") << QByteArray(R"({"v":[1]})") << QString() << false << 0;
    QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << QString() << false << 0;
}

void TestJson::lenientRead()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    QFETCH(bool, flag);
    QFETCH(int, number);
    const QJsonObject o = parse(json);
    QCOMPARE(JsonRead::string(o, "v"), text);
    QCOMPARE(JsonRead::boolean(o, "v"), flag);
    QCOMPARE(JsonRead::integer(o, "v"), number);
}

// The step reader applies those rules to its typed members.
void TestJson::stepReader_data()
{
    // Members of FlowScript filled from JSON keys with other names.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("keyField");
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("xpath");

    // Correctly typed values are all taken.
    QTest::newRow("typed") << QByteArray(R"({"keyField":true,"ordinal":300,"delayCaptureTime":2,"xpath":"//a"})")
                           << true << 300 << 2 << QString("//a");
    // The same values as strings: keyField, ordinal and delayCaptureTime fall back to false and 0,
    // while xpath, a string member, still reads.
    QTest::newRow("strings") << QByteArray(R"({"keyField":"true","ordinal":"300","delayCaptureTime":"2","xpath":"//a"})")
                             << false << 0 << 0 << QString("//a");
    // 300.0 is integral and reads as 300; 1.5 is not and gives 0.
    QTest::newRow("double ordinal") << QByteArray(R"({"ordinal":300.0,"delayCaptureTime":1.5})") << false << 300 << 0
                                    << QString();
    // A number is neither a boolean (keyField) nor a string (xpath).
    QTest::newRow("number as xpath") << QByteArray(R"({"keyField":1,"xpath":5})") << false << 0 << 0 << QString();
}

void TestJson::stepReader()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, keyField);
    QFETCH(int, ordinal);
    QFETCH(int, delay);
    QFETCH(QString, xpath);
    FlowScript s;
    s.fromJson(parse(json));
    // Wire keys map to member names: keyField to is_key_field, delayCaptureTime to
    // delay_capture_time, xpath to locator_path.
    QCOMPARE(s.is_key_field, keyField);
    QCOMPARE(s.ordinal, ordinal);
    QCOMPARE(s.delay_capture_time, delay);
    QCOMPARE(s.locator_path, xpath);
}

// No member keeps its previous value, and a missing "id" gives an empty code
// (not the no-id marker).
void TestJson::readerAssignsEveryMember()
{
    // Every member is first set away from its default, so a reader that skips a missing key would
    // leave these values behind.
    FlowScript s;
    s.code = "old";
    s.name = "old";
    s.flow_code = "old";
    s.is_key_field = true;
    s.ordinal = 9;
    s.enter_type = 1;
    s.fromJson(QJsonObject());
    QVERIFY(s.code.isEmpty());
    // exist() is false for an empty code just as for the no-id marker.
    QVERIFY(!s.exist());
    QVERIFY(s.name.isEmpty());
    QVERIFY(s.flow_code.isEmpty());
    QCOMPARE(s.is_key_field, false);
    QCOMPARE(s.ordinal, 0);
    QCOMPARE(s.enter_type, 0);

    // The same holds for Flow, including a bool and a string member.
    dao::model::Flow f;
    f.code = "x";
    f.is_open_browser = true;
    f.storage_mode = "api";
    f.fromJson(QJsonObject());
    QVERIFY(f.code.isEmpty());
    QCOMPARE(f.is_open_browser, false);
    QVERIFY(f.storage_mode.isEmpty());
}

void TestJson::flowRoundTrip()
{
    dao::model::Flow f;
    f.code = "f1";
    f.name = "流程";
    f.description = "d";
    f.create_date = "2024-01-02 03:04:05.006";
    f.system_title = "t";
    f.system_url = "http://127.0.0.1/";
    f.system_icon = "i";
    f.type = "collect";
    f.source_flow_code = "src";
    f.browser_type = "qax";
    f.scene_code = "s1";
    f.execution_cycle = "c";
    f.ip = "127.0.0.1";
    f.is_open_browser = true;
    f.storage_mode = "localFile";
    f.storage_path = "/tmp/x";
    // The member name is spelled "frenquency" as it stands, and so is the wire key.
    f.frenquency = "15";
    f.enter_type = "file";
    f.is_reversion = true;

    const QJsonObject json = f.toJson();
    // Bools go out as JSON literals, not as 0/1 or text.
    QVERIFY(json.value("openBrowser").isBool());
    QVERIFY(json.value("isReversion").isBool());
    // Stays a JSON string although it holds digits.
    QVERIFY(json.value("frenquency").isString());
    QCOMPARE(json.value("frenquency").toString(), QString("15"));
    // Wire keys differ from member names: source_flow_code is written as collectFlowId, scene_code
    // as sceneId.
    QCOMPARE(json.value("collectFlowId").toString(), QString("src"));
    QCOMPARE(json.value("sceneId").toString(), QString("s1"));

    // Through text, as on the wire.
    dao::model::Flow back;
    // Serialised to compact text and parsed again, as the object would travel.
    back.fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson(QJsonDocument::Compact)).object());
    // Equality of the whole object catches any key the reader drops or maps to the wrong member.
    QCOMPARE(back.toJson(), json);
    QCOMPARE(back.storage_mode, f.storage_mode);
    QCOMPARE(back.storage_path, f.storage_path);
    QCOMPARE(back.frenquency, f.frenquency);
    QCOMPARE(back.enter_type, f.enter_type);
    QCOMPARE(back.is_open_browser, true);
    QCOMPARE(back.is_reversion, true);

    // A step round trip keeps every member too; its "enterType" is a number.
    FlowScript s;
    // Every key of a step is set; startRow and delayTimeAfterTableOperation come as strings, the
    // int members as numbers.
    s.fromJson(parse(R"({"id":"s","flowId":"f","mappingScriptId":"m","mappingScriptName":"mn","xpath":"x",
        "iframeXpath":"ix","objectType":"o","scriptType":"op","method":"me","plainScript":"p","keyField":true,
        "showField":true,"tableField":true,"fileField":true,"needDelayCapture":true,"delayCaptureTime":3,
        "extension":"e","saveAsScreenshot":true,"startRow":"2","ordinal":400,"delayTimeAfterTableOperation":"5",
        "defaultValue":"dv","dateFormat":"yyyy","enterType":1,"name":"n","description":"de","createDate":"c"})"));
    const QJsonObject sj = s.toJson();
    // Qt's JSON keeps every number as a double, so isDouble is how an integer written as a number
    // shows.
    QVERIFY(sj.value("enterType").isDouble());
    QCOMPARE(sj.value("enterType").toInt(), 1);
    FlowScript s2;
    s2.fromJson(sj);
    QCOMPARE(s2.toJson(), sj);
    // Spot checks of two renamed keys: iframeXpath fills iframe_locator_path and scriptType fills
    // op_type.
    QCOMPARE(s2.iframe_locator_path, QString("ix"));
    QCOMPARE(s2.op_type, QString("op"));
}

void TestJson::writerKeySets_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<QStringList>("keys");

    // Each row pairs a default entity's JSON with its full expected key set: the shared base keys
    // plus the entity's own.
    QTest::newRow("Flow") << dao::model::Flow().toJson()
                          << withBase({"systemTitle", "systemUrl", "systemIcon", "type", "collectFlowId", "browserType",
                                       "sceneId", "executionCycle", "ip", "openBrowser", "storageMode", "storagePath",
                                       "frenquency", "enterType", "isReversion"});
    QTest::newRow("FlowScript") << FlowScript().toJson()
                                << withBase({"flowId", "mappingScriptId", "mappingScriptName", "xpath", "iframeXpath",
                                             "objectType", "scriptType", "method", "plainScript", "keyField",
                                             "showField", "tableField", "fileField", "needDelayCapture",
                                             "delayCaptureTime", "extension", "saveAsScreenshot", "startRow", "ordinal",
                                             "delayTimeAfterTableOperation", "defaultValue", "dateFormat", "enterType"});
    QTest::newRow("FlowTag") << FlowTag().toJson() << withBase({"flowId", "iframeXpath", "xpath", "expectedValue"});
    QTest::newRow("VerifyRule") << VerifyRule().toJson() << withBase({"expression", "ruleCode"});
    QTest::newRow("FlowInst") << FlowInst().toJson()
                              << withBase({"flowId", "flowName", "status", "flowType", "startPageId", "endDate",
                                           "browserType", "systemUrl", "systemTitle"});
    QTest::newRow("ScriptParam") << ScriptParam().toJson()
                                 << withBase({"flowId", "scriptId", "type", "colIndex", "sourceCode", "sourceName"});
    QTest::newRow("CollectParam") << CollectParam().toJson() << withBase({"flowId", "scriptId", "colIndex", "colValue"});
    QTest::newRow("Dict") << Dict().toJson() << withBase({"value", "dictTypeId"});
    QTest::newRow("Api") << Api().toJson() << withBase({"url"});
}

// Exact key sets; every string of a default entity is written as "" (a JSON
// string, never null).
void TestJson::writerKeySets()
{
    QFETCH(QJsonObject, json);
    QFETCH(QStringList, keys);
    // The exact set: no key missing and none extra.
    QCOMPARE(sortedKeys(json), keys);
    for (const QString& k : json.keys()) {
        const QJsonValue v = json.value(k);
        // Even default members are written as values; no key is left null or absent.
        QVERIFY2(!v.isNull() && !v.isUndefined(), qPrintable(k));
        // "id" is skipped because a default entity writes the no-id marker there.
        if (v.isString() && k != "id")
            QCOMPARE(v.toString(), QString(""));
    }
}

void TestJson::defaultEntityWritesNoIdMarker()
{
    const QJsonObject j = FlowTag().toJson();
    // A default entity's id is the one-character U+0001 marker, written as it is and not as an
    // empty string.
    QCOMPARE(j.value("id").toString(), QString(QChar(0x0001)));
    QCOMPARE(j.value("id").toString().size(), 1);
    // In text, a default bool appears as the literal false and a null string as "".
    const QByteArray text = QJsonDocument(dao::model::Flow().toJson()).toJson(QJsonDocument::Compact);
    QVERIFY(text.contains(R"("openBrowser":false)"));
    QVERIFY(text.contains(R"("name":"")"));
}

void TestJson::scriptParamColIndex_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("stored");
    // An integral number is stored as its text: 4 gives "4", 3.0 gives "3".
    QTest::newRow("number") << QByteArray(R"({"colIndex":4})") << QString("4");
    QTest::newRow("integral double") << QByteArray(R"({"colIndex":3.0})") << QString("3");
    // The reader takes colIndex only as a number, so the string "4", a fraction and a missing key
    // all store "0".
    QTest::newRow("string") << QByteArray(R"({"colIndex":"4"})") << QString("0");
    QTest::newRow("fraction") << QByteArray(R"({"colIndex":4.5})") << QString("0");
    QTest::newRow("missing") << QByteArray("{}") << QString("0");
}

// "colIndex" goes in as a number and comes out as the stored text.
void TestJson::scriptParamColIndex()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, stored);
    ScriptParam p;
    p.fromJson(parse(json));
    QCOMPARE(p.col_index, stored);
    const QJsonValue out = p.toJson().value("colIndex");
    // Written back as a JSON string, not as the number it was read from.
    QVERIFY(out.isString());
    QCOMPARE(out.toString(), stored);
}

void TestJson::tagAndRuleReaders()
{
    FlowTag t;
    // The number 3 under "name" reads as an empty name by the string rule; expectedValue fills
    // expectation.
    t.fromJson(parse(R"({"id":"t1","flowId":"f","iframeXpath":"if","xpath":"//x","expectedValue":"ok","name":3})"));
    QCOMPARE(t.code, QString("t1"));
    QCOMPARE(t.flow_code, QString("f"));
    QCOMPARE(t.iframe_xpath, QString("if"));
    QCOMPARE(t.locator_path, QString("//x"));
    QCOMPARE(t.expectation, QString("ok"));
    QVERIFY(t.name.isEmpty());

    VerifyRule r;
    // The JSON text holds ^\\d+$, which parses to ^\d+$, the same as the C++ literal it is
    // compared with.
    r.fromJson(parse(R"({"id":"r1","expression":"^\\d+$","ruleCode":"R1","createDate":"c"})"));
    QCOMPARE(r.expression, QString("^\\d+$"));
    QCOMPARE(r.rule_code, QString("R1"));
    QCOMPARE(r.create_date, QString("c"));
    QCOMPARE(r.toJson().value("ruleCode").toString(), QString("R1"));
}

void TestJson::toJsonArrayKeepsOrder()
{
    QList<Api> apis;
    // An empty list gives an empty array.
    QCOMPARE(QxJsonUtil::toJsonArray(apis), QJsonArray());
    // Inserted out of alphabetical order, so a writer that sorted would be caught.
    for (const char* u : {"http://b", "http://a", "http://c"}) {
        Api a;
        a.url = u;
        apis << a;
    }
    const QJsonArray arr = QxJsonUtil::toJsonArray(apis);
    QCOMPARE(arr.size(), 3);
    QCOMPARE(arr.at(0).toObject().value("url").toString(), QString("http://b"));
    QCOMPARE(arr.at(1).toObject().value("url").toString(), QString("http://a"));
    QCOMPARE(arr.at(2).toObject().value("url").toString(), QString("http://c"));
}

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
