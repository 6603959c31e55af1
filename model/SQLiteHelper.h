#pragma once

#include "model/orm/Orm.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <spdlog/spdlog.h>

// File name of the database in the data folder (one copy per unit that
// includes this header).
static const QString DB_FILE_NAME = QStringLiteral("VelmoraDB.db");

// Database bootstrap and generic access to single entities by their `code`.
// Every operation is static; each write is its own transaction (or joins an
// open orm::Transaction scope of the calling thread). A failed statement is
// logged by the mapping layer (table and SQLite's message); the caller acts
// on the result or says why it need not (orm::ignore).
class SQLiteHelper
{
public:
    SQLiteHelper() {}

    // Prepares the data folder (owner-only), points every thread's connection
    // at ~/.orvin/orvin-velmora/data/VelmoraDB.db and creates the missing
    // tables. Never throws; the caller goes on whatever happened.
    static void init();
    // The same with another database file (tests); its folder is created.
    static void init(const QString& databasePath);

    // Why the database file cannot serve the program ("" when it can): it
    // cannot be opened, is not a database, or cannot be written. Creates the
    // data folder (owner-only) as init() does, and a missing file may be
    // created; an existing file is left as it was.
    static QString unusableReason(const QString& databasePath);
    // The default database file (~/.orvin/orvin-velmora/data/VelmoraDB.db).
    static QString defaultDatabasePath();

    // The calling thread's open connection. When it cannot be opened, shows
    // the critical box "连接书库失败" and throws std::runtime_error
    // ("Database is not open.").
    static QSqlDatabase GetQSqlDatabase();

    // True when a row with the entity's code exists and was read into the
    // entity. False when there is none or the read failed; the entity is then
    // left as it was.
    template <class T>
    [[nodiscard]] static bool get(T& entity)
    {
        return orm::fetchById(entity);
    }

    // Inserts the entity; false when the statement or the commit failed (for
    // example a code that is already taken).
    template <class T>
    [[nodiscard]] static bool add(T& entity)
    {
        return orm::insert(entity);
    }

    // Writes every column into the row with the entity's code.
    template <class T>
    [[nodiscard]] static bool update(T& entity)
    {
        return orm::update(entity);
    }

    // Deletes the row with the entity's code.
    template <class T>
    [[nodiscard]] static bool del(T& entity)
    {
        return orm::deleteById(entity);
    }
};

// Creates T's table unless its name is in `existingTables` (compared
// case-sensitively). True when it was there or was created.
template <class T>
[[nodiscard]] bool createTableIfNotExists(const QStringList& existingTables)
{
    if constexpr (!orm::hasTable<T>()) {
        spdlog::error("SQLiteHelper::createTableIfNotExists() 表类型未注册");
        return false;
    } else {
        const QString name = orm::table<T>().name();
        const std::string shown = name.toStdString();
        if (existingTables.contains(name, Qt::CaseSensitive)) {
            spdlog::info("SQLiteHelper::createTableIfNotExists() 表已存在 {}", shown);
            return true;
        }
        if (!orm::createTable<T>()) {
            spdlog::error("SQLiteHelper::createTableIfNotExists() 表创建失败 {}", shown);
            return false;
        }
        spdlog::info("SQLiteHelper::createTableIfNotExists() 表创建成功 {}", shown);
        return true;
    }
}

// Whether a table of that name exists (bound name, catalogue lookup). Closes the
// connection afterwards. Throws as GetQSqlDatabase does.
bool isTableExists(const QString& tableName);
