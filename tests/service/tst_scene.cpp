/*
 * Checks the scene, flow-tag and API services against a real SQLite database in a temporary home.
 * Each case inserts rows directly with orm::insert, reads them back through a service and compares
 * the fields. The whole class shares one database: it is opened once in initTestCase and closed in
 * cleanupTestCase before the home is removed. Because of that, init empties the three tables
 * before every case instead of recreating the file.
 */
#include "TestSupport.h"

#include "model/Api.h"
#include "model/FlowTag.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "service/ApiService.h"
#include "service/FlowTagService.h"
#include "service/SceneService.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

// Scenes, page tags and output interfaces.
class TestScene : public QObject
{
    Q_OBJECT

private:
    // Temporary home that holds the shared database; it is reset only after the connection has
    // been closed.
    std::unique_ptr<TestSupport::TempHome> home;

    // Builds an unsaved scene whose description and date come from the code, e.g. code "2" gives
    // "d-2" and "2024-01-02 10:00:00.000". The code must be a single digit for the date to stay
    // well formed.
    static Scene scene(const QString& code, const QString& name)
    {
        Scene s;
        s.code = code;
        s.name = name;
        s.description = "d-" + code;
        s.create_date = "2024-01-0" + code + " 10:00:00.000";
        return s;
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<TestSupport::TempHome>();
        // Prepares the database once for all cases, after the temporary home exists.
        SQLiteHelper::init();
    }

    void init()
    {
        QSqlQuery q(orm::Database::connection());
        // Clears every table the cases write to, so counts and row order never carry over from an
        // earlier case or data row.
        for (const char* table : {"Scene", "FlowTag", "Api"})
            QVERIFY(q.exec(QString("DELETE FROM %1").arg(table)));
    }

    void cleanupTestCase()
    {
        // The connection is closed before the temporary home is deleted.
        orm::Database::closeConnection();
        home.reset();
    }

    void listScenes()
    {
        SceneService service;
        // Starts with a stale entry to show that list replaces the list's contents instead of
        // appending to them.
        QList<Scene> scenes{scene("9", "stale")};
        QVERIFY(service.list(scenes));
        QVERIFY(scenes.isEmpty());

        // Inserted out of code order, so the check below can tell insertion order from sorting by
        // code.
        QVERIFY(orm::insert(scene("3", "c")));
        QVERIFY(orm::insert(scene("1", "a")));
        QVERIFY(orm::insert(scene("2", "b")));
        QVERIFY(service.list(scenes));
        QCOMPARE(scenes.size(), 3);
        QCOMPARE(scenes.at(0).code, QString("3")); // stored order, not sorted
        QCOMPARE(scenes.at(1).name, QString("a"));
        QCOMPARE(scenes.at(2).description, QString("d-2"));
        QCOMPARE(scenes.at(2).create_date, QString("2024-01-02 10:00:00.000"));
    }

    void findSceneByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code"); // empty: not found

        // This name contains a quote, so the exact match also shows that quotes in names are
        // compared as plain text.
        QTest::newRow("exact") << "Case O'Brien" << "2";
        // The match is case-sensitive.
        QTest::newRow("other case") << "case o'brien" << "";
        // A name shaped like a condition matches nothing.
        QTest::newRow("quote trick") << "x' OR '1'='1" << "";
        // % is not a pattern here, so this does not match the scene named "Case".
        QTest::newRow("wildcard is literal") << "Case%" << "";
        // Two scenes share the name twin; the expected code 3 is the one inserted first.
        QTest::newRow("first of two") << "twin" << "3";
    }

    void findSceneByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, code);
        // The same four scenes are inserted for every data row, because init empties the table in
        // between.
        QVERIFY(orm::insert(scene("1", "Case")));
        QVERIFY(orm::insert(scene("2", "Case O'Brien")));
        QVERIFY(orm::insert(scene("3", "twin")));
        QVERIFY(orm::insert(scene("4", "twin")));

        SceneService service;
        // Prefilled so that a miss can be shown to leave the output as it was.
        Scene out = scene("7", "untouched");
        const bool found = service.findByName(out, name);
        QCOMPARE(found, !code.isEmpty());
        if (found) {
            QCOMPARE(out.code, code);
            QCOMPARE(out.name, name);
            QCOMPARE(out.description, "d-" + code);
        } else {
            QCOMPARE(out.code, QString("7"));
            QCOMPARE(out.name, QString("untouched"));
        }
    }

    void flowTag()
    {
        FlowTagService service;
        // No tag exists yet, so the service returns an empty tag whose exist() is false.
        const FlowTag none = service.getByFlowId("F1");
        QVERIFY(!none.exist());
        QVERIFY(none.flow_code.isEmpty());

        FlowTag tag;
        tag.code = "t1";
        tag.flow_code = "F1";
        tag.iframe_xpath = "//iframe";
        tag.locator_path = "//div[@id='x']";
        // Non-ASCII text checks the round trip through the database.
        tag.expectation = "登录";
        QVERIFY(orm::insert(tag));
        // A second tag for the same flow; getByFlowId must still return the first one inserted,
        // t1.
        FlowTag second = tag;
        second.code = "t2";
        second.expectation = "later";
        QVERIFY(orm::insert(second));

        const FlowTag found = service.getByFlowId("F1");
        QCOMPARE(found.code, QString("t1"));
        QCOMPARE(found.locator_path, tag.locator_path);
        QCOMPARE(found.expectation, QString("登录"));
        QVERIFY(!service.getByFlowId("F2").exist());
    }

    void apis()
    {
        ApiService service;
        // An empty table gives an empty list.
        QVERIFY(service.list().isEmpty());
        // b is inserted before a, so the list must come back in insertion order, not sorted by
        // code.
        for (const char* code : {"b", "a"}) {
            Api api;
            api.code = code;
            api.name = QString("api-") + code;
            api.url = QString("http://127.0.0.1/") + code;
            QVERIFY(orm::insert(api));
        }
        const QList<Api> apis = service.list();
        QCOMPARE(apis.size(), 2);
        QCOMPARE(apis.at(0).code, QString("b"));
        QCOMPARE(apis.at(1).url, QString("http://127.0.0.1/a"));
    }
};

QTEST_GUILESS_MAIN(TestScene)
#include "tst_scene.moc"
