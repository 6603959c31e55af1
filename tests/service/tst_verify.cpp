// Checks of steps, dictionaries and rules: ScriptVerifyService::save and the
// searches and listings of the verification services.

#include "TestSupport.h"

#include "app/util/StringUtil.h"
#include "model/Entities.h"
#include "model/SQLiteHelper.h"
#include "model/json/QxJsonUtil.h"
#include "service/DictService.h"
#include "service/DictTypeService.h"
#include "service/ScriptVerifyService.h"
#include "service/VerifyRuleService.h"

#include <QFile>
#include <QSqlQuery>
#include <QtTest>

namespace
{
// A null typeCode, which is the default, reuses the code as dict_type_code, while an empty
// non-null string would be stored as it is. QVERIFY in a void helper only returns from the helper,
// so the caller keeps running after a failed add.
void addDictType(const QString& code, const QString& name, const QString& typeCode = QString())
{
    DictType t;
    t.code = code;
    t.name = name;
    t.dict_type_code = typeCode.isNull() ? code : typeCode;
    QVERIFY(SQLiteHelper::add(t));
}

// Each entry gets a fresh uuid code, so the same name under two types does not collide.
void addDict(const QString& typeId, const QString& name, const QString& value)
{
    Dict d;
    d.code = StringUtil::createUuid();
    d.name = name;
    d.value = value;
    d.dict_type_id = typeId;
    QVERIFY(SQLiteHelper::add(d));
}

// Rule codes follow the same default as addDictType; the fixed expression is not inspected by
// these tests.
void addRule(const QString& code, const QString& name, const QString& ruleCode = QString())
{
    VerifyRule r;
    r.code = code;
    r.name = name;
    r.rule_code = ruleCode.isNull() ? code : ruleCode;
    r.expression = "^x$";
    QVERIFY(SQLiteHelper::add(r));
}

// Reads the rows straight through the ORM, bypassing the service, so the test sees every stored
// row for the step, duplicates included.
QList<ScriptVerify> checksOf(const QString& step)
{
    return orm::fetchByQuery<ScriptVerify>(orm::Query().equals("script_id", step));
}
}

class TestVerify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void saveStoresNothing_data();
    void saveStoresNothing();
    void saveStoresAndUpdatesInPlace();
    void saveUpdatesOnlyFirstRow();
    void searches_data();
    void searches();
    void dictionaryReads();

private:
    TestSupport::TempHome home;
    int dbNumber = 0;
};

void TestVerify::initTestCase()
{
    SQLiteHelper::init(home.path() + QStringLiteral("/template.sqlite"));
    orm::Database::closeConnection();
}

void TestVerify::init()
{
    const QString path = home.path() + QStringLiteral("/db%1.sqlite").arg(++dbNumber);
    QVERIFY(QFile::copy(home.path() + QStringLiteral("/template.sqlite"), path));
    SQLiteHelper::init(path);
    QSqlQuery q(orm::Database::connection());
    QVERIFY(q.exec(QStringLiteral("PRAGMA synchronous = OFF")));
    // Every test starts with dictionary "dt1", dictionary "dt-noname" with an empty name, and rule
    // "r1".
    addDictType("dt1", "性别");
    addDictType("dt-noname", "");
    addRule("r1", "数字");
}

// Each case first stores a dictionary check, then tries a save that must
// leave it untouched.
void TestVerify::saveStoresNothing_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    // A save is accepted only when the type is exactly "dictionaries" or "rules" (case counts),
    // the id is neither null nor the marker, and the id names an existing row of that same kind; a
    // dictionary with an empty name is refused as well.
    QTest::newRow("empty type") << "" << "r1";
    QTest::newRow("null id") << "rules" << QString();
    QTest::newRow("no-id marker") << "rules" << QString(QChar(0x0001));
    QTest::newRow("wrong case") << "Rules" << "r1";
    QTest::newRow("other type") << "regex" << "r1";
    QTest::newRow("missing dictionary") << "dictionaries" << "nope";
    QTest::newRow("missing rule") << "rules" << "nope";
    QTest::newRow("dictionary without name") << "dictionaries" << "dt-noname";
    QTest::newRow("rule id as dictionary") << "dictionaries" << "r1";
}

void TestVerify::saveStoresNothing()
{
    QFETCH(QString, type);
    QFETCH(QString, id);
    ScriptVerifyService service;
    // This first save gives step s1 a check, so each failing save below is checked against a row
    // it must not change.
    const ScriptVerify before = service.save("s1", "dictionaries", "dt1");
    QVERIFY(before.exist());

    const ScriptVerify r = service.save("s1", type, id);
    QVERIFY(!r.exist());
    const QList<ScriptVerify> rows = checksOf("s1");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].verify_type, QString("dictionaries"));
    QCOMPARE(rows[0].verify_id, QString("dt1"));

    // For a step that has no check yet, the failing save must not create one.
    QVERIFY(!service.save("s2", type, id).exist());
    QVERIFY(checksOf("s2").isEmpty());
}

void TestVerify::saveStoresAndUpdatesInPlace()
{
    ScriptVerifyService service;
    // Before any save, the lookup returns an entity that does not exist.
    QVERIFY(!service.getByScriptId("s1").exist());
    const ScriptVerify first = service.save("s1", "dictionaries", "dt1");
    QCOMPARE(first.code.size(), 32);
    QVERIFY(!first.create_date.isEmpty());
    QVERIFY(first.name.isEmpty()); // the dictionary's name is not copied

    // The 2 ms sleep means a re-stamped create date would differ, so equal codes and dates show
    // that the second save updates the existing row instead of adding one.
    QTest::qSleep(2);
    const ScriptVerify second = service.save("s1", "rules", "r1");
    QCOMPARE(second.code, first.code);
    QCOMPARE(second.create_date, first.create_date);
    const QList<ScriptVerify> rows = checksOf("s1");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].verify_type, QString("rules"));
    QCOMPARE(rows[0].verify_id, QString("r1"));
    QCOMPARE(service.getByScriptId("s1").code, first.code);
}

// Two checks for one step are inserted directly; the service reads "a" as the step's check, and
// save rewrites only that row, keeping its name, while "b" still points at "r1".
void TestVerify::saveUpdatesOnlyFirstRow()
{
    for (const char* code : {"a", "b"}) {
        ScriptVerify v;
        v.code = code;
        v.name = QString("check-") + code;
        v.script_id = "s1";
        v.verify_type = "rules";
        v.verify_id = "r1";
        QVERIFY(SQLiteHelper::add(v));
    }
    ScriptVerifyService service;
    QCOMPARE(service.getByScriptId("s1").code, QString("a"));
    const ScriptVerify saved = service.save("s1", "dictionaries", "dt1");
    QCOMPARE(saved.code, QString("a"));
    QCOMPARE(saved.name, QString("check-a")); // name kept
    const QList<ScriptVerify> rows = checksOf("s1");
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].verify_id, QString("dt1"));
    QCOMPARE(rows[1].verify_id, QString("r1"));
}

// Fixture: besides the dictionaries "性别" and "" and the rule "数字" of every
// case, dictionaries and rules named "abc", "a_c", "a c", "ABD" with codes
// "k1".."k4" (rules: "r-k1".."r-k4"); each row lists the dictionary names
// found, and the rules found are the same with "数字" for "性别".
void TestVerify::searches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("found");
    // Expected order is insertion order: init's two dictionaries first, then the four added in
    // searches(); empty and null filters both mean no filter, and "%" matches even the empty name.
    const QStringList all{"性别", "", "abc", "a_c", "a c", "ABD"};
    QTest::newRow("no filters") << "" << "" << all;
    QTest::newRow("null filters") << QString() << QString() << all;
    QTest::newRow("underscore is a wildcard") << "a_c" << "" << QStringList({"abc", "a_c", "a c"});
    QTest::newRow("space") << " " << "" << QStringList({"a c"});
    QTest::newRow("ascii case ignored") << "ab" << "" << QStringList({"abc", "ABD"});
    QTest::newRow("percent") << "%" << "" << all;
    // The rule with rule_code "r-k3" is found by "k3", so the code filter does not need to match
    // the whole code.
    QTest::newRow("code filter") << "" << "k3" << QStringList({"a c"});
    QTest::newRow("both joined by and") << "a" << "k4" << QStringList({"ABD"});
    QTest::newRow("both, no match") << "abc" << "k4" << QStringList();
    // The quote and the comment marker are matched as literal text, so this filter finds nothing
    // instead of everything.
    QTest::newRow("quote is plain text") << "' OR 1=1 --" << "" << QStringList();
}

void TestVerify::searches()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QStringList, found);
    const QStringList names{"abc", "a_c", "a c", "ABD"};
    for (int i = 0; i < names.size(); ++i) {
        // Dictionary dN gets type code kN, and rule xN gets rule code r-kN, both named names[N-1].
        addDictType(QString("d%1").arg(i + 1), names[i], QString("k%1").arg(i + 1));
        addRule(QString("x%1").arg(i + 1), names[i], QString("r-k%1").arg(i + 1));
    }
    // The rules fixture has "数字" where the dictionaries have "性别" and "".
    QStringList ruleFound;
    // For example, found = {"性别", "", "abc"} gives ruleFound = {"数字", "abc"}, because the
    // empty-named dictionary has no rule counterpart.
    for (const QString& n : found) {
        if (n == "性别")
            ruleFound << "数字";
        else if (!n.isEmpty())
            ruleFound << n;
    }

    QStringList gotDicts;
    for (const DictType& t : DictTypeService().searchDictTypes(name, code))
        gotDicts << t.name;
    QCOMPARE(gotDicts, found);

    QStringList gotRules;
    for (const VerifyRule& r : VerifyRuleService().searchRules(name, code))
        gotRules << r.name;
    QCOMPARE(gotRules, ruleFound);
}

void TestVerify::dictionaryReads()
{
    // The "other" entry sits under a type id that no dictionary type has; it must not appear in
    // dt1's values or in list().
    addDict("dt1", "男", "1");
    addDict("dt1", "女", "2");
    addDict("other", "男", "9");

    DictService dicts;
    QCOMPARE(dicts.listValuesByDictTypeId("dt1"), QList<QString>({"1", "2"}));
    QVERIFY(dicts.listValuesByDictTypeId("dt-noname").isEmpty());
    QCOMPARE(dicts.getDictByDictTypeAndDictName("dt1", "女").value, QString("2"));
    QVERIFY(!dicts.getDictByDictTypeAndDictName("dt1", "女%").exist()); // exact, not LIKE
    QVERIFY(!dicts.getDictByDictTypeAndDictName("dt1", "").exist());

    // list() returns the two types from init in insertion order, each with its own entries
    // attached; dt-noname has none.
    const QList<DictTypeVo> types = DictTypeService().list();
    QCOMPARE(types.size(), 2);
    QCOMPARE(types[0].code, QString("dt1"));
    QCOMPARE(types[0].values.size(), 2);
    QCOMPARE(types[0].values[1].name, QString("女"));
    QVERIFY(types[1].values.isEmpty());

    // An empty values list is written as an empty array rather than dropped or null.
    const QJsonArray json = QxJsonUtil::toJsonArray(types);
    QCOMPARE(json.at(0).toObject().value("values").toArray().size(), 2);
    QCOMPARE(json.at(1).toObject().value("values").toArray(), QJsonArray());

    QStringList rules;
    for (const VerifyRule& r : VerifyRuleService().list())
        rules << r.code;
    // Only init's "r1" exists in this test.
    QCOMPARE(rules, QStringList({"r1"}));
}

QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
