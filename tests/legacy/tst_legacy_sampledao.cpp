// The sample data-access module on files of its own in a temporary folder:
// the schema as SQLite reports it, inserts without id, and SQLite's failures
// as std::system_error.

#include "legacy/VelmoraDao.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace
{
// Rows of a query as text, one string per row with "|" between the columns.
std::vector<std::string> rows(const std::string& path, const std::string& sql)
{
    // The file is opened read-write without SQLITE_OPEN_CREATE, so a path with no file gives an
    // empty list instead of leaving an empty database behind.
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before the empty result is returned.
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    // When preparing fails, the loop is skipped, stmt stays null and the empty list is returned;
    // finalizing a null statement does nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                // A SQL NULL arrives as a null pointer and is written as "NULL", while empty text
                // stays empty: id 1, name 'keep', age 0 and memo '' give "1|keep|0|".
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            out.push_back(row);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// sqlite3_open creates a missing file, unlike rows, so exec can seed a fresh database. On failure,
// QCOMPARE and QVERIFY2 return only from this helper, and the calling slot carries on.
void exec(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before sqlite3_free releases it, because QVERIFY2 reads it after the
    // free and the close.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, message.c_str());
}

using Rows = std::vector<std::string>;

// PRAGMA table_info: cid|name|type|notnull|dflt_value|pk
const Rows EXPECTED_SCHEMA = {
    "0|id|INTEGER|1|NULL|1",   "1|name|TEXT|1|''|0", "2|memo|TEXT|1|''|0",
    "3|create_time|TEXT|1|''|0", "4|age|INTEGER|1|0|0", "5|email|TEXT|1|''|0",
};
}

// All slots share one object and one temporary folder, which lasts for the whole run. Files from
// earlier slots stay, so each slot uses file names of its own.
class TestLegacySampleDao : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // The name may include a subfolder, and nothing creates that subfolder here.
    std::string file(const char* name) const { return (dir.path() + QLatin1Char('/') + QLatin1String(name)).toStdString(); }

private slots:
    void schemaOnANewFile()
    {
        const std::string path = file("new.dat");
        VelmoraDao dao(path);
        QVERIFY(!QFileInfo::exists(QString::fromStdString(path))); // building opens nothing
        // The file appears only here, at the first initDb.
        dao.initDb();
        QCOMPARE(rows(path, "PRAGMA table_info(example_user)"), EXPECTED_SCHEMA);
        // sqlite_master also lists indexes, so a single entry means initDb made no index or other
        // object beside the table.
        QCOMPARE(rows(path, "SELECT name FROM sqlite_master"), Rows({"example_user"}));

        // A second run leaves table and rows as they were.
        exec(path, "INSERT INTO example_user (name) VALUES ('keep')");
        // This initDb runs on a file that already has the table and a row.
        dao.initDb();
        QCOMPARE(rows(path, "PRAGMA table_info(example_user)"), EXPECTED_SCHEMA);
        // Only name was given: id 1 comes from the rowid, and age 0 and memo '' come from the
        // column defaults.
        QCOMPARE(rows(path, "SELECT id, name, age, memo FROM example_user"), Rows({"1|keep|0|"}));
    }

    void exampleCountsIdsUp()
    {
        const std::string path = file("example.dat");
        // The dao's own path is never written; example writes to the path it is given.
        VelmoraDao dao(file("unused.dat"));
        dao.example(path);
        QCOMPARE(rows(path, "SELECT * FROM example_user"), Rows({"1|张三|memo1|c|13|e"}));
        dao.example(path);
        dao.example(path);
        // Each call adds one row, and the database numbers the rows 1, 2 and 3.
        QCOMPARE(rows(path, "SELECT id FROM example_user"), Rows({"1", "2", "3"}));
        // DISTINCT over every column but id gives one row, so the three calls differ only in id.
        QCOMPARE(rows(path, "SELECT DISTINCT name, memo, create_time, age, email FROM example_user"),
                 Rows({"张三|memo1|c|13|e"}));

        // insert hands back the id the database chose, never the record's own.
        ExampleUserPo user;
        user.id = 1;
        user.name = "李四";
        // Rows 1 to 3 already exist, so SQLite gives the new row the largest rowid plus one, which
        // is 4, while user.id holds 1.
        QCOMPARE(makeVelmoraDb(path).insert(user), std::int64_t(4));
    }

    void unopenablePathThrows()
    {
        // The folder "no-such-folder" is never created, so SQLite cannot open the file.
        VelmoraDao dao(file("no-such-folder/x.dat"));
        try {
            dao.initDb();
            QFAIL("no exception");
        } catch (const std::system_error& e) {
            QCOMPARE(e.code().value(), SQLITE_CANTOPEN);
            // Error categories are compared by address, so this checks that the code belongs to
            // the sqlite category and not only that its number matches.
            QCOMPARE(&e.code().category(), &sqliteErrorCategory());
            QVERIFY2(std::string(e.what()).find("unable to open") != std::string::npos, e.what());
        }
        // After the failed initDb, the public storage member still reports failure by throwing.
        QVERIFY_EXCEPTION_THROWN(dao.storage.insert(ExampleUserPo()), std::system_error);
    }

    void insertWithoutTableThrowsSqliteError()
    {
        const std::string path = file("empty.dat");
        try {
            (void)makeVelmoraDb(path).insert(ExampleUserPo());
            QFAIL("no exception");
        } catch (const std::system_error& e) {
            QCOMPARE(e.code().value(), SQLITE_ERROR);
            QVERIFY2(std::string(e.what()).find("no such table: example_user") != std::string::npos, e.what());
        }
    }

    // A table of another shape is never dropped.
    void existingTableOfAnotherShape()
    {
        // Missing columns are added with their defaults; rows and extra columns stay.
        const std::string older = file("older.dat");
        // This older table has no memo, create_time, age or email columns, and it has an extra
        // nickname column.
        exec(older, "CREATE TABLE example_user (id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL DEFAULT '', "
                    "nickname TEXT); INSERT INTO example_user (name, nickname) VALUES ('王五', 'w');");
        VelmoraDao(older).initDb();
        // The old row keeps its name and nickname, and the added columns read their defaults:
        // empty memo, age 0 and empty email.
        QCOMPARE(rows(older, "SELECT id, name, nickname, memo, age, email FROM example_user"),
                 Rows({"1|王五|w||0|"}));
        VelmoraDao(older).example(older);
        // example does not set nickname, which allows NULL and has no default, so the new row (id
        // 2) shows NULL there.
        QCOMPARE(rows(older, "SELECT id, name, nickname FROM example_user"), Rows({"1|王五|w", "2|张三|NULL"}));

        // A table whose id is not an INTEGER key, or with a column of another
        // type, is left exactly as it was.
        const std::vector<const char*> others = {
            "CREATE TABLE example_user (id TEXT, name TEXT); INSERT INTO example_user VALUES ('a', 'b');",
            "CREATE TABLE example_user (id INTEGER PRIMARY KEY NOT NULL, name TEXT, age TEXT); "
            "INSERT INTO example_user (name, age) VALUES ('a', 'b');",
        };
        // i picks the file name and decides whether the message text is checked; only the
        // typed-column case (i = 1) checks it.
        for (size_t i = 0; i < others.size(); ++i) {
            const std::string other = file(i ? "othertype.dat" : "other.dat");
            exec(other, others[i]);
            const Rows before = rows(other, "PRAGMA table_info(example_user)");
            try {
                VelmoraDao(other).initDb();
                QFAIL("no exception");
            } catch (const std::system_error& e) {
                // A refused table is reported with SQLITE_SCHEMA.
                QCOMPARE(e.code().value(), SQLITE_SCHEMA);
                if (i)
                    QVERIFY2(std::string(e.what()).find("column age of table example_user is TEXT, not INTEGER")
                                 != std::string::npos,
                             e.what());
            }
            // table_info is unchanged, so no missing column was added before the refusal.
            QCOMPARE(rows(other, "PRAGMA table_info(example_user)"), before);
            QCOMPARE(rows(other, "SELECT * FROM example_user"), Rows({i ? "1|a|b" : "a|b"}));
        }
    }

    // An existing "id" must be the rowid, which an insert without id fills.
    // A table where it is not is refused and left exactly as it was.
    void idMustBeTheRowid_data()
    {
        // Each row of data gives a CREATE statement and whether initDb must accept that table.
        QTest::addColumn<QString>("create");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("key of two columns") << "CREATE TABLE example_user (id INTEGER, name TEXT, PRIMARY KEY(id, name))"
                                            << false;
        // In SQLite, a column constraint written INTEGER PRIMARY KEY DESC does not make the column
        // an alias of the rowid.
        QTest::newRow("INTEGER PRIMARY KEY DESC") << "CREATE TABLE example_user (id INTEGER PRIMARY KEY DESC, name TEXT)"
                                                  << false;
        // A WITHOUT ROWID table has no rowid for id to stand for.
        QTest::newRow("WITHOUT ROWID") << "CREATE TABLE example_user (id INTEGER PRIMARY KEY, name TEXT) WITHOUT ROWID"
                                       << false;
        QTest::newRow("unique beside the key") << "CREATE TABLE example_user (id INTEGER PRIMARY KEY, name TEXT UNIQUE)"
                                               << true;
        // The DESC quirk applies only to the column-constraint form, so a table-level PRIMARY
        // KEY(id DESC) is still the rowid.
        QTest::newRow("key as table constraint, descending")
            << "CREATE TABLE example_user (id INTEGER, name TEXT, PRIMARY KEY(id DESC))" << true;
        // Type names are matched without regard to case.
        QTest::newRow("lower-case type") << "CREATE TABLE example_user (id integer primary key, name TEXT)" << true;
    }

    void idMustBeTheRowid()
    {
        QFETCH(QString, create);
        QFETCH(bool, accepted);
        // The data tag doubles as the file name, so each row of data gets its own database.
        const std::string path = file(QTest::currentDataTag());
        // The seeded id 7 shows whether id is the rowid: an insert without id must then get 8.
        exec(path, create.toStdString() + "; INSERT INTO example_user (id, name) VALUES (7, 'old');");
        // The stored CREATE text is compared because table_info does not show DESC or WITHOUT
        // ROWID.
        const Rows schemaBefore = rows(path, "SELECT sql FROM sqlite_master");
        if (!accepted) {
            try {
                VelmoraDao(path).initDb();
                QFAIL("no exception");
            } catch (const std::system_error& e) {
                QCOMPARE(e.code().value(), SQLITE_SCHEMA);
                QCOMPARE(&e.code().category(), &sqliteErrorCategory());
            }
            QCOMPARE(rows(path, "SELECT sql FROM sqlite_master"), schemaBefore);
            QCOMPARE(rows(path, "SELECT * FROM example_user"), Rows({"7|old"}));
            return;
        }
        VelmoraDao dao(path);
        dao.initDb();
        ExampleUserPo user;
        user.name = "新";
        const std::int64_t id = dao.storage.insert(user);
        // 8 is the largest rowid, 7, plus one.
        QCOMPARE(id, std::int64_t(8));
        QCOMPARE(rows(path, "SELECT id, name FROM example_user ORDER BY id"), Rows({"7|old", "8|新"}));
    }

    // Rows written by other means without some columns get the defaults.
    void columnDefaults()
    {
        const std::string path = file("defaults.dat");
        VelmoraDao(path).initDb();
        // Only email is given: id becomes 1, name, memo and create_time default to '', and age
        // defaults to 0.
        exec(path, "INSERT INTO example_user (email) VALUES ('x@y')");
        QCOMPARE(rows(path, "SELECT id, name, memo, create_time, age, email FROM example_user"),
                 Rows({"1||||0|x@y"}));
    }
};

// The test runs without an application object and with a single test object, so dir stays alive
// across every slot.
QTEST_APPLESS_MAIN(TestLegacySampleDao)
#include "tst_legacy_sampledao.moc"
