/*
 * Tests FlowParamMappingService against a real SQLite file in a temporary HOME. initTestCase makes
 * the home and opens the database once, and init empties the four tables the tests touch so that
 * no rows carry over from one test to the next. Mappings are written through save and saveForRun
 * and read back through getScriptParamMappingByFlow and getScriptMap, while allRows reads the
 * table directly so that counts show whether a save inserted a row or updated one. The data-driven
 * test stores a combined flow with two linked member flows, deletes rows by hand, and then checks
 * both the outcome and which step keys survive.
 */
#include "FlowLinks.h"
#include "TestSupport.h"

#include "model/Flow.h"
#include "model/FlowParamMapping.h"
#include "model/FlowScript.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowParamMappingService.h"
#include "service/FlowService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Run parameter mappings: one row per flow and kind, updated in place.
class TestParamMapping : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    FlowParamMappingService service;

    // Kept only in memory and never added to the Flow table; save copies its code, name and
    // browser_type into the mapping row.
    static dao::model::Flow flow()
    {
        dao::model::Flow f;
        f.code = "F1";
        f.name = "查询流程";
        f.browser_type = "qax";
        return f;
    }

    // Reads every mapping row of any flow and kind without going through the service, so the tests
    // can count inserts.
    static QList<FlowParamMapping> allRows()
    {
        QList<FlowParamMapping> rows;
        orm::ignore(orm::fetchAll(rows), "asserted");
        return rows;
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    void init()
    {
        QSqlQuery q(orm::Database::connection());
        // Emptying the tables keeps the single connection from initTestCase while giving each test
        // empty tables; the names are inserted as double-quoted SQL identifiers.
        for (const char* table : {"FlowParamMapping", "Flow", "FlowScript", "EnterCollectFlow"})
            QVERIFY(q.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table))));
    }

    void cleanupTestCase()
    {
        // The connection is closed while the temporary HOME still exists, and only then is the
        // home removed.
        orm::Database::closeConnection();
        home.reset();
    }

    void firstSaveInsertsThenUpdatesInPlace()
    {
        dao::model::Flow f = flow();
        // No row exists yet for F1 and "file", so this save inserts one, and the returned row
        // reports exist().
        const FlowParamMapping first = service.save(f, QJsonObject{{"s1", "姓名"}}, "Sheet1", "file");
        QVERIFY(first.exist());
        QCOMPARE(allRows().size(), 1);
        FlowParamMapping stored = service.getScriptParamMappingByFlow("F1", "file");
        QCOMPARE(stored.code, first.code);
        QCOMPARE(stored.flow_code, QString("F1"));
        QCOMPARE(stored.flow_name, QString("查询流程"));
        QCOMPARE(stored.browser_type, QString("qax"));
        QCOMPARE(stored.sheet_name, QString("Sheet1"));
        QCOMPARE(stored.type, QString("file"));
        // Compact, characters rather than escapes.
        QCOMPARE(stored.script_param_mapping, QString("{\"s1\":\"姓名\"}"));

        // The second save changes name and browser_type, but the checks below show both stay as
        // first stored; code and create_date are kept too, while sheet_name and the mapping follow
        // the new call.
        f.name = "renamed";
        f.browser_type = "360";
        const FlowParamMapping second = service.save(f, QJsonObject{{"s2", "证件号"}}, "Sheet2", "file");
        QCOMPARE(second.code, first.code);
        const QList<FlowParamMapping> rows = allRows();
        QCOMPARE(rows.size(), 1);
        stored = rows.first();
        QCOMPARE(stored.code, first.code);
        QCOMPARE(stored.create_date, first.create_date);
        QCOMPARE(stored.flow_name, QString("查询流程"));
        QCOMPARE(stored.browser_type, QString("qax"));
        QCOMPARE(stored.sheet_name, QString("Sheet2"));
        // The old key s1 is gone, so a save replaces the stored mapping rather than merging into
        // it.
        QCOMPARE(service.getScriptMap("F1", "file"), QJsonObject({{"s2", "证件号"}}));
    }

    // The kind is part of the key: the two F1 "input" saves share one row holding the last
    // mapping, and F1 "file" and F2 "input" each get their own row, which makes three.
    void kindsKeptApart()
    {
        const dao::model::Flow f = flow();
        service.save(f, QJsonObject{{"a", "1"}}, "", "input");
        service.save(f, QJsonObject{{"b", "2"}}, "S", "file");
        service.save(f, QJsonObject{{"a", "3"}}, "", "input");
        dao::model::Flow other = flow();
        other.code = "F2";
        service.save(other, QJsonObject{{"c", "4"}}, "", "input");

        QCOMPARE(allRows().size(), 3);
        QCOMPARE(service.getScriptMap("F1", "input"), QJsonObject({{"a", "3"}}));
        QCOMPARE(service.getScriptMap("F1", "file"), QJsonObject({{"b", "2"}}));
        QCOMPARE(service.getScriptMap("F2", "input"), QJsonObject({{"c", "4"}}));
        // With no F2 "file" row the lookup returns an empty result and does not fall back to F2's
        // "input" row.
        QVERIFY(!service.getScriptParamMappingByFlow("F2", "file").exist());
    }

    // An empty kind takes the flow's first row of any kind and overwrites its kind.
    void emptyKindMatchesFirstRow()
    {
        const dao::model::Flow f = flow();
        const FlowParamMapping input = service.save(f, QJsonObject{{"a", "1"}}, "", "input");
        service.save(f, QJsonObject{{"b", "2"}}, "S", "file");
        // The empty kind finds the "input" row, the first one saved for F1.
        QCOMPARE(service.getScriptParamMappingByFlow("F1", "").code, input.code);

        // This save updates the "input" row and sets its type to "", so "input" no longer matches
        // anything while the "file" row remains, leaving two rows.
        const FlowParamMapping saved = service.save(f, QJsonObject{{"z", "9"}}, "", "");
        QCOMPARE(saved.code, input.code);
        QCOMPARE(allRows().size(), 2);
        QVERIFY(!service.getScriptParamMappingByFlow("F1", "input").exist());
        QCOMPARE(service.getScriptParamMappingByFlow("F1", "").type, QString(""));
    }

    void storedTexts()
    {
        const dao::model::Flow f = flow();
        // An empty object is stored as the text "{}".
        service.save(f, QJsonObject(), "", "input");
        QCOMPARE(service.getScriptParamMappingByFlow("F1", "input").script_param_mapping, QString("{}"));
        QCOMPARE(service.getScriptMap("nobody", "input"), QJsonObject());

        FlowParamMapping row = service.getScriptParamMappingByFlow("F1", "input");
        // Each text is written straight into the row with orm::update; invalid JSON, a JSON array
        // and empty text are all read back as an empty object.
        for (const QString& text : {QString("not json"), QString("[1,2]"), QString("")}) {
            row.script_param_mapping = text;
            QVERIFY(orm::update(row));
            QCOMPARE(service.getScriptMap("F1", "input"), QJsonObject());
        }
    }

    // The write a run dialog makes before it starts a run checks, inside its
    // own transaction, what the run names: the flow, for a combined flow a
    // member left to run, and each step with the flow it belongs to. A step
    // of a flow deleted meanwhile (its row gone, its steps and links left in
    // place) is gone with it, also when no page was told.
    void runSaveChecksWhatTheRunNames_data()
    {
        // Code of the flow the run is for.
        QTest::addColumn<QString>("runFlow");
        // Flow codes whose rows are deleted, or "step:" followed by a step code to delete that
        // step.
        QTest::addColumn<QStringList>("deleted");
        // The expected RunSave value, carried as an int.
        QTest::addColumn<int>("outcome");
        // The step keys expected to remain in the mapping, in sorted key order.
        QTest::addColumn<QStringList>("kept");
        using R = FlowParamMappingService::RunSave;
        const QStringList none;
        // With nothing deleted, both members' steps a1 and c1 stay.
        QTest::newRow("all stored") << "K" << none << int(R::Stored) << QStringList{"a1", "c1"};
        QTest::newRow("a member deleted") << "K" << QStringList{"A"} << int(R::Stored) << QStringList{"c1"};
        QTest::newRow("a step deleted") << "K" << QStringList{"step:a1"} << int(R::Stored) << QStringList{"c1"};
        // When no member is left to run, nothing is stored and the result is MembersGone.
        QTest::newRow("every member deleted") << "K" << QStringList{"A", "C"} << int(R::MembersGone) << none;
        QTest::newRow("the combined flow deleted") << "K" << QStringList{"K"} << int(R::FlowGone) << none;
        // A run of enter flow A with flow C deleted is still stored, keeping only A's step a1.
        QTest::newRow("an enter flow's feeding flow deleted") << "A" << QStringList{"C"} << int(R::Stored)
                                                            << QStringList{"a1"};
    }

    void runSaveChecksWhatTheRunNames()
    {
        QFETCH(QString, runFlow);
        QFETCH(QStringList, deleted);
        QFETCH(int, outcome);
        QFETCH(QStringList, kept);
        const auto addFlow = [](const QString& code, const QString& type) {
            dao::model::Flow f;
            f.code = code;
            f.name = QStringLiteral("流程") + code;
            f.type = type;
            QVERIFY(SQLiteHelper::add(f));
        };
        const auto addStep = [](const QString& flowCode, const QString& code) {
            FlowScript step;
            step.code = code;
            step.flow_code = flowCode;
            step.is_key_field = true;
            QVERIFY(SQLiteHelper::add(step));
        };
        addFlow("K", FlowTypeConst::COMBINE);
        addFlow("A", FlowTypeConst::ENTER);
        addFlow("C", FlowTypeConst::ENTER);
        addStep("A", "a1");
        addStep("C", "c1");
        TestSupport::storeFlowLinks("K", {"A", "C"});
        // The run's flow is read before the deletions, as a dialog opened earlier would hold it.
        const dao::model::Flow run = FlowService().get(runFlow);
        QSqlQuery q(orm::Database::connection());
        for (const QString& gone : deleted) {
            // Raw SQL removes only the named row, so a deleted flow's steps and links stay behind.
            if (gone.startsWith("step:"))
                QVERIFY(q.exec(QStringLiteral("DELETE FROM FlowScript WHERE code = '%1'").arg(gone.mid(5))));
            else
                QVERIFY(q.exec(QStringLiteral("DELETE FROM Flow WHERE code = '%1'").arg(gone)));
        }

        QJsonObject mapping{{"a1", "姓名"}, {"c1", "电话"}};
        // The call trims the mapping it is given: afterwards mapping holds only the keys that were
        // kept.
        QCOMPARE(int(service.saveForRun(run, mapping, "S", "file")), outcome);
        if (outcome == int(FlowParamMappingService::RunSave::Stored)) {
            QCOMPARE(mapping.keys(), kept);
            QCOMPARE(service.getScriptMap(runFlow, "file").keys(), kept);
        } else {
            // Any outcome other than Stored leaves the table without a single row.
            QVERIFY(allRows().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestParamMapping)
#include "tst_parammapping.moc"
