/*
 * Opens and prepares the SQLite database. unusableReason probes a file on its own named
 * connection: it reads the catalogue, then makes a table and rolls it back. init points the
 * mapping layer at the file, reads the existing table names once, creates each missing entity
 * table and then adds the lookup indexes. GetQSqlDatabase hands out the calling thread's open
 * connection or throws. isTableExists looks a name up in the catalogue and then closes that
 * connection.
 */
#include "model/SQLiteHelper.h"

#include "app/util/AppPaths.h"
#include "app/util/MessagePresenter.h"
#include "model/AnalyzableField.h"
#include "model/Api.h"
#include "model/CollectParam.h"
#include "model/Dict.h"
#include "model/DictType.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowParamMapping.h"
#include "model/FlowScript.h"
#include "model/FlowTag.h"
#include "model/FlowTask.h"
#include "model/Handbook.h"
#include "model/InstallPath.h"
#include "model/ParsingField.h"
#include "model/Project.h"
#include "model/Scene.h"
#include "model/SceneFlow.h"
#include "model/ScriptParam.h"
#include "model/ScriptVerify.h"
#include "model/SubstringConf.h"
#include "model/SystemConfig.h"
#include "model/VerifyRule.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <stdexcept>

namespace
{
// The connection of the start-up check, apart from the mapping layer's.
const char* const CHECK_CONNECTION = "velmora-db-check";
// How long the check waits for another program's lock on the file.
const char* const CHECK_OPTIONS = "QSQLITE_BUSY_TIMEOUT=5000";

// Prefers the driver's own text, then Qt's combined text, then a fixed phrase, so a logged reason
// is never empty.
QString sqliteMessage(const QSqlError& e)
{
    if (!e.databaseText().isEmpty())
        return e.databaseText();
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

// Indexes for the lookups that would otherwise scan a whole table: a flow's
// steps (and their greatest ordinal). An index changes no table; one that
// exists already is left as it is.
const char* const LOOKUP_INDEXES[] = {
    "CREATE INDEX IF NOT EXISTS \"FlowScript_flow_code_ordinal\" ON \"FlowScript\" (\"flow_code\", \"ordinal\")",
};

void createLookupIndexes()
{
    QSqlDatabase db = orm::Database::connection();
    if (!db.isOpen())
        return; // every table creation has failed and been logged already
    // Each statement runs on its own query; a failed one is logged and the rest still run.
    for (const char* sql : LOOKUP_INDEXES) {
        QSqlQuery q(db);
        if (!q.exec(QLatin1String(sql)))
            spdlog::error("SQLiteHelper::init() 索引创建失败 {}: {}", sql, sqliteMessage(q.lastError()).toStdString());
    }
}

// Runs the statement; "" or SQLite's message.
QString run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // Forward-only keeps no rows cached while stepping through them.
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return sqliteMessage(q.lastError());
    // Reads every row so the statement runs to its end before the query is dropped; the rows
    // themselves are discarded.
    while (q.next()) {
    }
    return QString();
}
}

QString SQLiteHelper::defaultDatabasePath()
{
    // Joins the data folder and DB_FILE_NAME with a forward slash, which Qt accepts on every
    // platform.
    return AppPaths::dataDir() + QLatin1Char('/') + DB_FILE_NAME;
}

void SQLiteHelper::init()
{
    init(defaultDatabasePath());
}

QString SQLiteHelper::unusableReason(const QString& databasePath)
{
    // The folder is made first so that open() below can create a missing file inside it.
    AppPaths::ensurePrivateDir(QFileInfo(databasePath).absolutePath());
    const QFileInfo file(databasePath);
    // A folder or other non-file at the path is rejected before SQLite is asked to open it.
    if (file.exists() && !file.isFile())
        return QStringLiteral("not a file");

    QString reason;
    {
        // db lives only inside this block, so no handle to the connection remains when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(CHECK_CONNECTION));
        db.setDatabaseName(databasePath);
        db.setConnectOptions(QLatin1String(CHECK_OPTIONS));
        if (!db.open()) {
            reason = sqliteMessage(db.lastError());
        } else {
            // Reading the catalogue tells a database from any other file;
            // a table made and rolled back tells whether it can be written.
            // Neither leaves a trace in the file.
            reason = run(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
            if (reason.isEmpty())
                reason = run(db, QStringLiteral("BEGIN IMMEDIATE"));
            if (reason.isEmpty()) {
                reason = run(db, QStringLiteral("CREATE TABLE velmora_write_check (x)"));
                // ROLLBACK runs even when CREATE failed, so the transaction never stays open; its
                // message is kept only if CREATE succeeded, so the first failure is the one
                // reported.
                const QString rolledBack = run(db, QStringLiteral("ROLLBACK"));
                if (reason.isEmpty())
                    reason = rolledBack;
            }
            db.close();
        }
    }
    // Dropping the named connection lets the next call add the same name again.
    QSqlDatabase::removeDatabase(QLatin1String(CHECK_CONNECTION));
    if (!reason.isEmpty())
        spdlog::error("SQLiteHelper::unusableReason() {}: {}", databasePath.toStdString(), reason.toStdString());
    return reason;
}

void SQLiteHelper::init(const QString& databasePath)
{
    // Creates the data folder before the mapping layer opens the file in it.
    AppPaths::ensurePrivateDir(QFileInfo(databasePath).absolutePath());
    spdlog::info("SQLiteHelper::init() {}", databasePath.toStdString());

    // The path must be set before tables() below, which reads from this file.
    orm::Database::setDatabasePath(databasePath);
    // The table list is read once, before any creation; each call below checks its own name
    // against this snapshot.
    const QStringList tables = orm::Database::tables();

    // Tables are created one by one; a failure in one is logged and does not stop the next.
    orm::ignore(createTableIfNotExists<dao::model::Flow>(tables), "logged");
    orm::ignore(createTableIfNotExists<FlowTask>(tables), "logged");
    orm::ignore(createTableIfNotExists<FlowScript>(tables), "logged");
    orm::ignore(createTableIfNotExists<FlowParamMapping>(tables), "logged");
    orm::ignore(createTableIfNotExists<FlowInst>(tables), "logged");
    orm::ignore(createTableIfNotExists<FlowTag>(tables), "logged");
    orm::ignore(createTableIfNotExists<ScriptParam>(tables), "logged");
    orm::ignore(createTableIfNotExists<CollectParam>(tables), "logged");
    orm::ignore(createTableIfNotExists<ScriptVerify>(tables), "logged");
    orm::ignore(createTableIfNotExists<AnalyzableField>(tables), "logged");
    orm::ignore(createTableIfNotExists<Scene>(tables), "logged");
    orm::ignore(createTableIfNotExists<EnterCollectFlow>(tables), "logged");
    orm::ignore(createTableIfNotExists<Project>(tables), "logged");
    orm::ignore(createTableIfNotExists<Dict>(tables), "logged");
    orm::ignore(createTableIfNotExists<DictType>(tables), "logged");
    orm::ignore(createTableIfNotExists<VerifyRule>(tables), "logged");
    orm::ignore(createTableIfNotExists<SceneFlow>(tables), "logged");
    orm::ignore(createTableIfNotExists<ParsingField>(tables), "logged");
    orm::ignore(createTableIfNotExists<SubstringConf>(tables), "logged");
    orm::ignore(createTableIfNotExists<InstallPath>(tables), "logged");
    orm::ignore(createTableIfNotExists<Api>(tables), "logged");
    orm::ignore(createTableIfNotExists<Handbook>(tables), "logged");
    orm::ignore(createTableIfNotExists<SystemConfig>(tables), "logged");
    // Indexes come last because they need the FlowScript table; createLookupIndexes returns early
    // when no connection is open.
    createLookupIndexes();
}

QSqlDatabase SQLiteHelper::GetQSqlDatabase()
{
    // Success is judged only by isOpen on what orm::Database::connection() returns.
    QSqlDatabase db = orm::Database::connection();
    if (!db.isOpen()) {
        // The box is shown before the throw, so the user sees the failure even if the caller
        // catches the exception.
        MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("连接书库失败"));
        throw std::runtime_error("Database is not open.");
    }
    return db;
}

bool isTableExists(const QString& tableName)
{
    bool found = false;
    {
        // q and db are destroyed at the end of this block, so no query still uses the connection
        // when it is closed below.
        QSqlDatabase db = SQLiteHelper::GetQSqlDatabase();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"));
        q.addBindValue(tableName);
        // A failed exec and an empty result both give false, so a query error reads as a missing
        // table.
        found = q.exec() && q.next();
    }
    // Closes the calling thread's connection even when the lookup failed.
    orm::Database::closeConnection();
    return found;
}
