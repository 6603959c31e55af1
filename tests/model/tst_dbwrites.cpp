// Writes that fail are never silent: each failed statement is logged once
// with its table and SQLite's message (never the values), and the start-up
// check tells a database file the program can use from one it cannot
// (not a database, not writable, not openable) without changing the file.

#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "model/Entities.h"
#include "model/SQLiteHelper.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using dao::model::Flow;

namespace
{
// A file that cannot be opened yields the marker text rather than empty bytes, so an unreadable
// file never compares equal to an empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// True only if the file opened and every byte was written; opening WriteOnly truncates an existing
// file, so an empty array leaves a zero-length file behind.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Byte 18 of the header is the file format's write version: a value above 2
// makes SQLite treat the file as read-only, whoever opens it.
bool markReadOnly(const QString& path)
{
    QFile file(path);
    // ReadWrite rather than WriteOnly keeps the file from being truncated, so only the one header
    // byte changes.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(18))
        return false;
    return file.write("\x03", 1) == 1;
}

// Only code and name are set; every other member keeps the entity's default.
Flow flow(const QString& code, const QString& name)
{
    Flow f;
    f.code = code;
    f.name = name;
    return f;
}
}

// Each test row works on its own database file under a temporary home, so a trigger or a read-only
// mark made for one row never reaches another.
class TestDbWrites : public QObject
{
    Q_OBJECT

private:
    // Holds every database file this test creates.
    TestSupport::TempHome home;
    // Numbers the database folders so no two calls of freshDatabase share a file.
    int count = 0;

    QString freshDatabase()
    {
        // The first call gives db1/ under the home, the second db2/, and so on.
        const QString path = home.path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++count);
        SQLiteHelper::init(path);
        return path;
    }

private slots:
    // Each kind of failure: exactly one log line, naming the statement's kind,
    // the table and SQLite's message; the value written is not in it.
    void failedStatementsAreLoggedOnce_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected"); // in the one line
        // Both "duplicate" and "scope" insert code F1, which the test has already stored, so the
        // insert hits the primary key.
        QTest::newRow("duplicate code") << "duplicate" << "INSERT on Flow failed: UNIQUE constraint failed";
        // Updates F1 with the secret as its name, the one case in which the trigger created below
        // raises 'refused'.
        QTest::newRow("refused by a trigger") << "trigger" << "UPDATE on Flow failed: refused";
        // The header is changed while no connection is open, so the failing insert meets a file
        // already marked read-only.
        QTest::newRow("read-only file") << "readonly" << "INSERT on Flow failed: attempt to write a readonly database";
        QTest::newRow("unknown column") << "column" << "UPDATE on Flow failed: unknown column";
        // Inside a transaction scope: the first failure is logged, and the statements after it in
        // the scope must add no second line.
        QTest::newRow("failed scope") << "scope" << "INSERT on Flow failed: UNIQUE constraint failed";
    }

    void failedStatementsAreLoggedOnce()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        const QString path = freshDatabase();
        // The value each failing statement tries to write; the log line must not contain it.
        const QString secret = QStringLiteral("身份证110101199001011234");
        // Gives the duplicate, trigger and scope rows an existing row to collide with or update.
        QVERIFY(orm::insert(flow("F1", "old")));
        {
            QSqlQuery q(orm::Database::connection());
            // The trigger's WHEN clause fires only for the secret name, so no other update in this
            // row is refused by it.
            QVERIFY(q.exec("CREATE TRIGGER refuse BEFORE UPDATE ON Flow WHEN NEW.name = '" + secret
                           + "' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        if (failure == QLatin1String("readonly")) {
            orm::Database::closeConnection();
            QVERIFY(markReadOnly(path));
        }

        // Capturing starts after the setup statements, so only lines from the failing statement
        // are counted.
        TestSupport::SpdlogCapture log(spdlog::level::err);
        // F1 collides with the stored row; F2 is free, so for the other kinds the failure must
        // come from elsewhere.
        Flow f = flow(failure == QLatin1String("duplicate") || failure == QLatin1String("scope") ? "F1" : "F2", secret);
        if (failure == QLatin1String("trigger")) {
            f.code = "F1";
            QVERIFY(!SQLiteHelper::update(f));
        } else if (failure == QLatin1String("column")) {
            QVERIFY(!orm::update(f, {QStringLiteral("no_such_column")}));
        } else if (failure == QLatin1String("scope")) {
            orm::Transaction tx;
            QVERIFY(!SQLiteHelper::add(f));
            QVERIFY(!orm::insert(flow("F3", secret))); // not run after the failure: not logged again
            // Commit reports false because a statement in the scope failed.
            QVERIFY(!tx.commit());
        } else {
            QVERIFY(!SQLiteHelper::add(f));
        }
        const QStringList lines = log.lines();
        // Exactly one line: a failure logged both where it happened and again later would make
        // two.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QStringLiteral("database: ") + expected), qPrintable(lines[0]));
        // The secret is both a bound value and part of the trigger's SQL; neither may reach the
        // log.
        QVERIFY2(!lines[0].contains(secret), qPrintable(lines[0]));
        // No connection to this file stays open into the next row.
        orm::Database::closeConnection();
    }

    // A file that is no database: reads fail and are logged too, and the
    // file is not touched.
    void readsOfANonDatabaseAreLogged()
    {
        const QString path = home.path() + QStringLiteral("/text.db");
        // Non-empty junk: an empty file counts as usable (see the start-up check), whereas these
        // bytes make SQLite answer "file is not a database".
        QVERIFY(writeFile(path, QByteArray(4096, 'x')));
        // Only the path is set, with no init, so the first statement to touch the file is the
        // fetch below.
        orm::Database::setDatabasePath(path);
        TestSupport::SpdlogCapture log(spdlog::level::err);
        QList<Flow> flows;
        QVERIFY(!orm::fetchAll(flows));
        QVERIFY(!orm::insert(flow("F1", "n")));
        const QStringList lines = log.lines();
        // One line for the failed read and one for the failed insert.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("SELECT on Flow failed: file is not a database"), qPrintable(lines[0]));
        // Only the tail is matched, so the statement kind named in the insert's line is left
        // unchecked.
        QVERIFY2(lines[1].contains("on Flow failed: file is not a database"), qPrintable(lines[1]));
        // Byte for byte the file must be as written.
        QCOMPARE(contentOf(path), QByteArray(4096, 'x'));
        orm::Database::closeConnection();
    }

    void startUpCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // "" for a usable file
        // The path does not exist yet.
        QTest::newRow("new file") << "new" << "";
        QTest::newRow("existing database") << "database" << "";
        // A zero-length file is usable.
        QTest::newRow("empty file") << "empty" << "";
        QTest::newRow("not a database") << "text" << "file is not a database";
        QTest::newRow("read-only database file") << "readonly" << "attempt to write a readonly database";
        QTest::newRow("read-only by permissions") << "permissions" << "attempt to write a readonly database";
        // The database path itself is a directory.
        QTest::newRow("a folder") << "folder" << "not a file";
        // A plain file stands where the parent folder should be, so nothing below it can be
        // opened.
        QTest::newRow("folder is a file") << "underFile" << "unable to open database file";
    }

    void startUpCheck()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The tag "new file", for example, gives the folder check-new_file.
        const QString dir = home.path() + QStringLiteral("/check-") + QString(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(QDir().mkpath(dir));
        QString path = dir + QStringLiteral("/VelmoraDB.db");
        // These kinds start from a real database holding one row, so there is content the check
        // must leave untouched.
        if (kind == QLatin1String("database") || kind == QLatin1String("readonly") || kind == QLatin1String("permissions")) {
            SQLiteHelper::init(path);
            QVERIFY(orm::insert(flow("F1", "kept")));
            orm::Database::closeConnection();
            // With the connection closed and the path cleared, nothing of orm holds this file
            // while the check runs.
            orm::Database::setDatabasePath(QString());
        }
        if (kind == QLatin1String("readonly"))
            QVERIFY(markReadOnly(path));
        // Kept alive until the end of the test so the permission change lasts through the check.
        std::unique_ptr<TestSupport::Unwritable> unwritable;
        if (kind == QLatin1String("permissions")) {
            unwritable = std::make_unique<TestSupport::Unwritable>(path);
            // An empty error means the permissions were changed.
            QVERIFY2(unwritable->error().isEmpty(), qPrintable(unwritable->error()));
        }
        if (kind == QLatin1String("empty"))
            QVERIFY(writeFile(path, QByteArray()));
        if (kind == QLatin1String("text"))
            QVERIFY(writeFile(path, "name,value\n张三,1\n"));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (kind == QLatin1String("underFile")) {
            QVERIFY(writeFile(dir + QStringLiteral("/plain"), "x"));
            path = dir + QStringLiteral("/plain/VelmoraDB.db");
        }
        // Snapshot taken only for a regular file; the missing, folder and under-a-file cases have
        // no content to keep.
        const QByteArray before = QFileInfo(path).isFile() ? contentOf(path) : QByteArray();

        // Empty for a usable file, otherwise a text containing the reason.
        const QString found = SQLiteHelper::unusableReason(path);
        if (reason.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(reason), qPrintable(found));
        // A new path had no content before the check, so there is nothing to compare it with.
        if (QFileInfo(path).isFile() && kind != QLatin1String("new"))
            QCOMPARE(contentOf(path), before); // the check leaves no trace
        // No rollback journal may be left beside the path.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }
};

QTEST_GUILESS_MAIN(TestDbWrites)
#include "tst_dbwrites.moc"
