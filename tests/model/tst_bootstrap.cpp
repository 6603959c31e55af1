// Database bootstrap: folder, file, the 23 tables with their exact columns,
// the log lines, and what later starts do.

#include "TestSupport.h"

#include "app/util/AppPaths.h"
#include "model/Entities.h"
#include "model/SQLiteHelper.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QtTest>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

namespace
{
using Columns = QList<QPair<QString, QString>>; // name, declared type

// The tables a new database must hold, in creation order, with their columns.
QList<QPair<QString, Columns>> expectedTables()
{
    // Each table gets code first, then its own columns, then name, description and create_date.
    // Scene has no own columns and so has 4 columns; FlowTag has 4 of its own and so has 8.
    auto t = [](const QString& name, const QStringList& own) {
        Columns c{{"code", "TEXT"}};
        for (const QString& column : own) {
            const QStringList p = column.split(':');
            // The suffix after ':' picks the type: S gives TEXT, B gives SMALLINT, and any other
            // suffix (here I) gives INTEGER.
            c.append({p[0], p[1] == "S" ? "TEXT" : p[1] == "B" ? "SMALLINT" : "INTEGER"});
        }
        c.append(qMakePair(QStringLiteral("name"), QStringLiteral("TEXT")));
        c.append(qMakePair(QStringLiteral("description"), QStringLiteral("TEXT")));
        c.append(qMakePair(QStringLiteral("create_date"), QStringLiteral("TEXT")));
        return qMakePair(name, c);
    };
    // The order of this list is compared with the rowid order in sqlite_master and with the order
    // of the log lines.
    return {
        t("Flow", {"system_title:S", "system_url:S", "system_icon:S", "type:S", "source_flow_code:S", "browser_type:S",
                   "scene_code:S", "execution_cycle:S", "ip:S", "is_open_browser:B", "storage_mode:S", "storage_path:S",
                   "frenquency:S", "enter_type:S", "is_reversion:B"}),
        t("FlowTask", {"enter_flow_id:S", "collect_flow_id:S", "keyword:S", "status:S", "result:S", "start_page_id:S",
                       "enter_task_id:S"}),
        t("FlowScript",
          {"flow_code:S", "source_script_code:S", "source_script_name:S", "locator_path:S", "iframe_locator_path:S",
           "object_type:S", "op_type:S", "method:S", "plain_script:S", "is_key_field:B", "is_show_field:B",
           "is_table_field:B", "is_file_field:B", "need_delay_capture:B", "delay_capture_time:I", "extension:S",
           "is_save_as_screenshot:B", "start_row:S", "ordinal:I", "delay_time_after_table_operation:S",
           "default_value:S", "date_format:S", "enter_type:I"}),
        t("FlowParamMapping", {"flow_code:S", "flow_name:S", "browser_type:S", "sheet_name:S", "script_param_mapping:S",
                               "type:S"}),
        t("FlowInst", {"flow_code:S", "flow_name:S", "status:S", "flow_type:S", "start_page_id:S", "end_date:S",
                       "browser_type:S", "system_url:S", "system_title:S"}),
        t("FlowTag", {"flow_code:S", "iframe_xpath:S", "locator_path:S", "expectation:S"}),
        t("ScriptParam", {"flow_code:S", "script_code:S", "type:S", "col_index:S", "source_code:S", "source_name:S"}),
        t("CollectParam", {"flow_code:S", "script_code:S", "col_index:S", "col_value:S"}),
        t("ScriptVerify", {"script_id:S", "verify_id:S", "verify_type:S"}),
        t("AnalyzableField", {"script_code:S", "field_Code:S"}),
        t("Scene", {}),
        t("EnterCollectFlow", {"enter_flow_id:S", "collect_flow_id:S", "ordinal:I"}),
        t("Project", {"applyer:S", "url:S", "system_title:S", "type:S", "browser_type:S", "flow_id:S", "flow_name:S",
                      "send_status:S"}),
        t("Dict", {"value:S", "dict_type_id:S"}),
        t("DictType", {"dict_type_code:S"}),
        t("VerifyRule", {"expression:S", "rule_code:S"}),
        t("SceneFlow", {"sceneCode:S", "flowCode:S", "ordinal:I"}),
        t("ParsingField", {"expression:S"}),
        t("SubstringConf", {"parsingFielId:S", "startStr:S", "endStr:S"}),
        t("InstallPath", {"path:S"}),
        t("Api", {"url:S"}),
        t("Handbook", {"system_title:S", "system_url:S"}),
        t("SystemConfig", {"key:S", "value:S"}),
    };
}

// This runs the sqlite3 command-line tool. A non-zero exit yields a marker that matches no
// expected value, so a failure shows up as a mismatch. Output is trimmed so that split('\n') gets
// no trailing empty entry.
QString sqlite3(const QString& db, const QString& sql)
{
    QByteArray out;
    const int rc = TestSupport::run(QStringLiteral("sqlite3"), {db, sql}, &out);
    return rc == 0 ? QString::fromUtf8(out).trimmed() : QStringLiteral("<sqlite3 failed>");
}

// Captures the default logger's lines while alive.
class LogCapture
{
public:
    // Lines are formatted as level then message, e.g. "info …". The level is set to trace so
    // nothing is filtered out before the comparisons.
    LogCapture()
    {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(stream);
        sink->set_pattern("%l %v");
        old = spdlog::default_logger();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", sink));
        spdlog::set_level(spdlog::level::trace);
    }
    // The previous default logger is put back so that later slots log as before.
    ~LogCapture() { spdlog::set_default_logger(old); }
    // SkipEmptyParts drops the empty piece after the final newline.
    QStringList lines() const { return QString::fromStdString(stream.str()).split('\n', Qt::SkipEmptyParts); }

private:
    std::ostringstream stream;
    std::shared_ptr<spdlog::logger> old;
};
}

// Each slot starts with a TestSupport::TempHome of its own.
class TstBootstrap : public QObject
{
    Q_OBJECT

private slots:
    void firstStartCreatesEveryTable();
    void secondStartCreatesNothing();
    void droppedTableComesBack();
    void tableNamedInOtherCaseIsNotTheEntityTable();
    void unopenableDatabaseFailsEveryTable();
    void isTableExistsAndClosedConnection();
    void getQSqlDatabaseThrowsWhenNotOpen();
};

void TstBootstrap::firstStartCreatesEveryTable()
{
    TestSupport::TempHome home;
    LogCapture log;
    SQLiteHelper::init();

    const QString dataDir = home.path() + "/.orvin/orvin-velmora/data";
    const QString db = dataDir + "/VelmoraDB.db";
    QVERIFY(QFileInfo::exists(db));
    // The folders hold personal data: owner only.
    for (const QString& dir : {home.path() + "/.orvin", dataDir})
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());

    const auto expected = expectedTables();
    QStringList names;
    for (const auto& t : expected)
        names << t.first;
    // ORDER BY rowid follows the order of creation, so both the names and their order are checked.
    QCOMPARE(sqlite3(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid").split('\n'), names);

    for (const auto& t : expected) {
        QStringList want;
        for (int i = 0; i < t.second.size(); ++i) {
            // Only code, the first column, is NOT NULL and the key, and no column has a default:
            // Scene gives "0|code|TEXT|1||1", then "1|name|TEXT|0||0".
            const bool key = i == 0;
            // cid|name|type|notnull|dflt_value|pk
            want << QStringLiteral("%1|%2|%3|%4||%5")
                        .arg(i)
                        .arg(t.second[i].first, t.second[i].second)
                        .arg(key ? 1 : 0)
                        .arg(key ? 1 : 0);
        }
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(t.first)).split('\n'), want);
    }

    // A flow's steps are found (and their greatest ordinal read) through an
    // index, not by scanning every step.
    QCOMPARE(sqlite3(db, "SELECT tbl_name FROM sqlite_master WHERE name='FlowScript_flow_code_ordinal'"),
             QStringLiteral("FlowScript"));
    // The query plan must name the index, so the planner really uses it for this lookup.
    QVERIFY(sqlite3(db, "EXPLAIN QUERY PLAN SELECT MAX(ordinal) FROM FlowScript WHERE flow_code = 'f'")
                .contains("FlowScript_flow_code_ordinal"));

    // The expected log is exactly one init line with the path, then one line per table in creation
    // order; since trace is enabled, any other line fails the comparison.
    QStringList wantLog{"info SQLiteHelper::init() " + db};
    for (const QString& n : names)
        wantLog << "info SQLiteHelper::createTableIfNotExists() 表创建成功 " + n;
    QCOMPARE(log.lines(), wantLog);
}

void TstBootstrap::secondStartCreatesNothing()
{
    TestSupport::TempHome home;
    SQLiteHelper::init();
    const QString db = AppPaths::databasePath();
    const QString schema = sqlite3(db, "SELECT sql FROM sqlite_master");

    LogCapture log;
    SQLiteHelper::init();
    const QStringList lines = log.lines();
    // 24 lines: the init line plus one "exists" line for each of the 23 tables.
    QCOMPARE(lines.size(), 24);
    for (int i = 1; i < lines.size(); ++i)
        QCOMPARE(lines[i], "info SQLiteHelper::createTableIfNotExists() 表已存在 " + expectedTables()[i - 1].first);
    // The stored schema text is unchanged, so the second start altered nothing.
    QCOMPARE(sqlite3(db, "SELECT sql FROM sqlite_master"), schema);
}

void TstBootstrap::droppedTableComesBack()
{
    TestSupport::TempHome home;
    SQLiteHelper::init();
    const QString db = AppPaths::databasePath();
    // The table is dropped behind the helper's back through the command-line tool.
    sqlite3(db, "DROP TABLE \"FlowTag\"");

    LogCapture log;
    SQLiteHelper::init();
    const QStringList created = log.lines().filter("表创建成功");
    QCOMPARE(created, QStringList{"info SQLiteHelper::createTableIfNotExists() 表创建成功 FlowTag"});
    // 22 is the other 23 tables minus the dropped one.
    QCOMPARE(log.lines().filter("表已存在").size(), 22);
    // 8 is code, the 4 FlowTag columns, then name, description and create_date.
    QCOMPARE(sqlite3(db, "SELECT count(*) FROM pragma_table_info('FlowTag')"), QStringLiteral("8"));
}

void TstBootstrap::tableNamedInOtherCaseIsNotTheEntityTable()
{
    // SQLite names ignore case, so creating "Scene" next to "scene" fails; the
    // bootstrap still tries it, logs the failure and handles the others.
    TestSupport::TempHome home;
    const QString db = AppPaths::databasePath();
    // The folder is made first so that the command-line tool can create the file before init runs.
    AppPaths::ensurePrivateDir(AppPaths::dataDir());
    sqlite3(db, "CREATE TABLE scene (x TEXT)");

    LogCapture log;
    SQLiteHelper::init();
    // Only Scene fails, because it clashes with the existing lower-case scene.
    QCOMPARE(log.lines().filter("表创建失败"), QStringList{"error SQLiteHelper::createTableIfNotExists() 表创建失败 Scene"});
    // The other 22 tables are still created.
    QCOMPARE(log.lines().filter("表创建成功").size(), 22);
}

void TstBootstrap::unopenableDatabaseFailsEveryTable()
{
    TestSupport::TempHome home;
    // The "file" is a folder: it cannot be opened as a database.
    const QString path = home.path() + "/blocked/db";
    QVERIFY(QDir().mkpath(path));
    LogCapture log;
    SQLiteHelper::init(path);
    // The open fails, so all 23 tables log a failure.
    QCOMPARE(log.lines().filter("error SQLiteHelper::createTableIfNotExists() 表创建失败 ").size(), 23);
    dao::model::Flow f;
    f.code = "x";
    // With no usable database, add and get report failure by returning false instead of throwing.
    QVERIFY(!SQLiteHelper::add(f));
    QVERIFY(!SQLiteHelper::get(f));
}

void TstBootstrap::isTableExistsAndClosedConnection()
{
    TestSupport::TempHome home;
    SQLiteHelper::init();
    QVERIFY(isTableExists("Flow"));
    QVERIFY(!isTableExists("Nope"));
    // A name carrying a quote and an always-true condition must not match any table.
    QVERIFY(!isTableExists("Flow' OR '1'='1"));
    // The connection it closed is opened again by the next use.
    dao::model::Flow f;
    f.code = "after-close";
    // This add must succeed after the isTableExists calls above.
    QVERIFY(SQLiteHelper::add(f));
}

void TstBootstrap::getQSqlDatabaseThrowsWhenNotOpen()
{
    TestSupport::TempHome home;
    const QString path = home.path() + "/dir-not-db";
    QVERIFY(QDir().mkpath(path));
    // The database path points at a folder, so opening it fails.
    orm::Database::setDatabasePath(path);
    TestSupport::MessageAnswerer answers;
    bool thrown = false;
    try {
        SQLiteHelper::GetQSqlDatabase();
    } catch (const std::runtime_error& e) {
        // Only the exact message counts as a pass.
        thrown = QString(e.what()) == "Database is not open.";
    }
    QVERIFY(thrown);
    // The failure must also raise exactly one critical message, with this title and text.
    QCOMPARE(answers.requests.size(), 1);
    QCOMPARE(answers.requests[0].kind, MessagePresenter::Kind::Critical);
    QCOMPARE(answers.requests[0].title, QStringLiteral("错误"));
    QCOMPARE(answers.requests[0].text, QStringLiteral("连接书库失败"));
}

// QTEST_GUILESS_MAIN gives the test a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TstBootstrap)
#include "tst_bootstrap.moc"
