/*
 * Checks the settings service on a fresh SQLite database for each case. init creates a temporary
 * home and bootstraps the database; cleanup closes the connection and then removes the home, so
 * nothing carries over between cases. Rows are read back with a direct query on the key column,
 * which shows what set and initUserId actually stored. start() imitates a program start by
 * reopening the database before initUserId. The last case holds a transaction open on the test
 * thread while a worker reads, and then rolls it back.
 */
#include "TestSupport.h"

#include "app/util/AppPaths.h"
#include "model/SQLiteHelper.h"
#include "model/SystemConfig.h"
#include "service/SystemConfigService.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

#include <memory>
#include <thread>

// Settings: the user identifier across starts, set/get, and reads from a
// worker thread.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Per-case temporary home; it must outlive the connection, which cleanup closes first.
    std::unique_ptr<TestSupport::TempHome> home;

    // Fetches every row whose key column equals key. The fetch result is ignored, so a failure
    // shows up in the callers' size checks.
    static QList<SystemConfig> rowsOf(const QString& key)
    {
        QList<SystemConfig> rows;
        orm::ignore(orm::fetchByQuery(orm::Query().equals(SystemConfig::FIELD_NAME_KEY, key), rows), "asserted");
        return rows;
    }

    // What a start does: bootstrap the database, then make sure of the id.
    static bool start()
    {
        // Closing first makes init open the file anew, the way a real restart would.
        orm::Database::closeConnection();
        SQLiteHelper::init();
        return SystemConfigService().initUserId();
    }

private slots:
    void init()
    {
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    void cleanup()
    {
        orm::Database::closeConnection();
        home.reset();
    }

    void userIdMadeOnceAcrossStarts()
    {
        QVERIFY(start());
        QList<SystemConfig> rows = rowsOf("user.id");
        QCOMPARE(rows.size(), 1);
        const SystemConfig first = rows.first();
        // The generated id must be exactly 32 lower-case hex digits.
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(first.value).hasMatch());
        QCOMPARE(first.name, QString("user.id"));
        QVERIFY(first.description.isEmpty());
        // The row's own code is 32 characters as well.
        QCOMPARE(first.code.size(), 32);
        QVERIFY(!first.create_date.isEmpty());

        QVERIFY(start()); // the reopened database
        rows = rowsOf("user.id");
        // The second start finds the existing id and adds no row; the value and code stay the
        // same.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value, first.value);
        QCOMPARE(rows.first().code, first.code);

        QString read;
        QVERIFY(SystemConfigService().get(SystemConfig::KEY_USER_ID, read));
        QCOMPARE(read, first.value);
    }

    void setAndGet()
    {
        SystemConfigService service;
        QString value = "kept";
        // A missing key returns false and leaves the output string as it was.
        QVERIFY(!service.get("missing", value));
        QCOMPARE(value, QString("kept"));

        QVERIFY(service.set("k", "v1"));
        // Keeps the row from the first set, so the update can be shown to keep its code, name and
        // creation date.
        const SystemConfig stored = rowsOf("k").first();
        QVERIFY(service.set("k", "v2"));
        // A second key shows that set changes only the row with the matching key.
        QVERIFY(service.set("other", "o"));

        const QList<SystemConfig> rows = rowsOf("k");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value, QString("v2"));
        QCOMPARE(rows.first().code, stored.code);
        QCOMPARE(rows.first().name, stored.name);
        QCOMPARE(rows.first().create_date, stored.create_date);
        QVERIFY(service.get("k", value));
        QCOMPARE(value, QString("v2"));
        QVERIFY(service.get("other", value));
        QCOMPARE(value, QString("o"));

        // Keys are values, never statement text.
        QVERIFY(!service.get("k' OR '1'='1", value));
        // The failed lookup does not overwrite value, which still holds the last successful read.
        QCOMPARE(value, QString("o"));
    }

    // A worker thread reads through a connection of its own: it sees what was
    // committed, not the GUI thread's open change, and finds the setting.
    void readFromWorkerThread()
    {
        SystemConfigService service;
        QVERIFY(service.initUserId());
        QString userId;
        QVERIFY(service.get(SystemConfig::KEY_USER_ID, userId));

        // Opens a transaction on this thread's connection; the set below stays uncommitted while
        // the worker runs.
        orm::Transaction pending;
        QVERIFY(service.set(SystemConfig::KEY_USER_ID, "uncommitted"));

        bool found = false;
        QString seen = "none";
        // Each result starts at the opposite of what is expected, so the checks prove that the
        // worker really ran.
        bool missingFound = true;
        std::thread worker([&] {
            SystemConfigService own;
            found = own.get(SystemConfig::KEY_USER_ID, seen);
            QString unused;
            missingFound = own.get("missing", unused);
        });
        // The worker is joined before the rollback, so it reads while the change is still open.
        worker.join();
        // After the rollback, the read on this thread must show the original id again.
        pending.rollback();

        QVERIFY(found);
        QCOMPARE(seen, userId);
        QVERIFY(!missingFound);

        QString after;
        QVERIFY(service.get(SystemConfig::KEY_USER_ID, after));
        QCOMPARE(after, userId);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
