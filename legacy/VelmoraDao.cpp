#include "legacy/VelmoraDao.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace
{
class SqliteCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int code) const override { return sqlite3_errstr(code); }
};

[[noreturn]] void fail(int code, const std::string& message)
{
    throw std::system_error(std::error_code(code, sqliteErrorCategory()), message);
}

struct CloseDb
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct FinalizeStmt
{
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;
using StmtHandle = std::unique_ptr<sqlite3_stmt, FinalizeStmt>;

// Throws the connection's current error, with `code` as the fallback.
[[noreturn]] void failOn(sqlite3* db, int code)
{
    const int extended = db ? sqlite3_errcode(db) : code;
    fail(extended != SQLITE_OK ? extended : code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

// An open connection; closing it is checked when it ends normally.
class Connection
{
public:
    explicit Connection(const std::string& path)
    {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db.reset(raw); // a handle is returned even on failure and must be closed
        if (rc != SQLITE_OK)
            fail(rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
        sqlite3_extended_result_codes(raw, 0);
    }

    sqlite3* get() const { return db.get(); }

    // Closes the file; a failure is thrown (the destructor only releases).
    void close()
    {
        sqlite3* raw = db.release();
        const int rc = sqlite3_close(raw);
        if (rc != SQLITE_OK) {
            const std::string message = sqlite3_errmsg(raw);
            sqlite3_close_v2(raw);
            fail(rc, message);
        }
    }

    StmtHandle prepare(const std::string& sql) const
    {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr);
        StmtHandle stmt(raw);
        if (rc != SQLITE_OK)
            failOn(db.get(), rc);
        return stmt;
    }

    // Runs a statement that returns no rows; it must finish with SQLITE_DONE.
    void execute(const std::string& sql) const
    {
        StmtHandle stmt = prepare(sql);
        step(stmt.get());
    }

    void step(sqlite3_stmt* stmt) const
    {
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_DONE)
            failOn(db.get(), rc == SQLITE_ROW ? SQLITE_MISUSE : rc);
    }

    void bindText(sqlite3_stmt* stmt, int index, const std::string& value) const
    {
        const int rc = sqlite3_bind_text(stmt, index, value.c_str(), int(value.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            failOn(db.get(), rc);
    }

    void bindInt(sqlite3_stmt* stmt, int index, int value) const
    {
        const int rc = sqlite3_bind_int(stmt, index, value);
        if (rc != SQLITE_OK)
            failOn(db.get(), rc);
    }

private:
    DbHandle db;
};

// A transaction that rolls back unless committed.
class TransactionGuard
{
public:
    explicit TransactionGuard(const Connection& c) : connection(c) { connection.execute("BEGIN"); }
    ~TransactionGuard()
    {
        if (!committed)
            sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        connection.execute("COMMIT");
        committed = true;
    }

private:
    const Connection& connection;
    bool committed = false;
};

struct ColumnSpec
{
    const char* name;
    const char* type;
    const char* definition; // everything after the name
};

const char* const TABLE = "example_user";

// The mapping of ExampleUserPo, in field order.
const std::vector<ColumnSpec>& columns()
{
    static const std::vector<ColumnSpec> specs = {
        {"id", "INTEGER", "INTEGER PRIMARY KEY NOT NULL"},
        {"name", "TEXT", "TEXT NOT NULL DEFAULT ''"},
        {"memo", "TEXT", "TEXT NOT NULL DEFAULT ''"},
        {"create_time", "TEXT", "TEXT NOT NULL DEFAULT ''"},
        {"age", "INTEGER", "INTEGER NOT NULL DEFAULT 0"},
        {"email", "TEXT", "TEXT NOT NULL DEFAULT ''"},
    };
    return specs;
}

std::string quoted(const std::string& name)
{
    return "\"" + name + "\"";
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

struct ExistingColumn
{
    std::string type;
    int primaryKey = 0;
};

// Column name -> type and key position, from PRAGMA table_info; empty when
// the table does not exist.
std::map<std::string, ExistingColumn> existingColumns(const Connection& c)
{
    std::map<std::string, ExistingColumn> found;
    StmtHandle stmt = c.prepare(std::string("PRAGMA table_info(") + quoted(TABLE) + ")");
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            failOn(c.get(), rc);
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 2));
        found[name ? name : ""] = {upper(type ? type : ""), sqlite3_column_int(stmt.get(), 5)};
    }
    return found;
}

// Whether "id" is the table's rowid, which an insert without id fills. It is
// when it is the only key column of a rowid table and the key has no index of
// its own: SQLite gives every other key one (a key of several columns, an
// "INTEGER PRIMARY KEY DESC" column, the key of a WITHOUT ROWID table).
bool idIsRowid(const Connection& c, const std::map<std::string, ExistingColumn>& existing)
{
    for (const auto& column : existing)
        if (column.first != "id" && column.second.primaryKey != 0)
            return false;
    StmtHandle stmt = c.prepare(std::string("PRAGMA index_list(") + quoted(TABLE) + ")");
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            failOn(c.get(), rc);
        // seq|name|unique|origin|partial; origin "pk" is the key's own index.
        const auto* origin = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 3));
        if (origin && std::string(origin) == "pk")
            return false;
    }
}
}

const std::error_category& sqliteErrorCategory()
{
    static const SqliteCategory category;
    return category;
}

VelmoraStorage::VelmoraStorage(std::string path) : filePath(std::move(path)) {}

void VelmoraStorage::syncSchema() const
{
    Connection c(filePath);
    {
        TransactionGuard tx(c);
        const std::map<std::string, ExistingColumn> existing = existingColumns(c);
        if (existing.empty()) {
            std::string sql = "CREATE TABLE " + quoted(TABLE) + " (";
            for (size_t i = 0; i < columns().size(); ++i)
                sql += (i ? ", " : "") + quoted(columns()[i].name) + " " + columns()[i].definition;
            c.execute(sql + ")");
        } else {
            // Check everything first, so a table that cannot be brought in
            // line is left exactly as it was.
            std::vector<const ColumnSpec*> missing;
            for (const ColumnSpec& columnSpec : columns()) {
                const auto it = existing.find(columnSpec.name);
                const bool isId = std::string(columnSpec.name) == "id";
                if (it == existing.end()) {
                    if (isId)
                        fail(SQLITE_SCHEMA, "table example_user has no column id");
                    missing.push_back(&columnSpec);
                } else if (it->second.type != columnSpec.type) {
                    fail(SQLITE_SCHEMA, std::string("column ") + columnSpec.name + " of table example_user is "
                                            + it->second.type + ", not " + columnSpec.type);
                } else if (isId && it->second.primaryKey != 1) {
                    fail(SQLITE_SCHEMA, "column id of table example_user is not its primary key");
                }
            }
            if (!idIsRowid(c, existing))
                fail(SQLITE_SCHEMA, "column id of table example_user is not its rowid");
            for (const ColumnSpec* columnSpec : missing)
                c.execute("ALTER TABLE " + quoted(TABLE) + " ADD COLUMN " + quoted(columnSpec->name) + " "
                          + columnSpec->definition);
        }
        tx.commit();
    }
    c.close();
}

std::int64_t VelmoraStorage::insert(const ExampleUserPo& user) const
{
    Connection c(filePath);
    std::int64_t id = 0;
    {
        // The id is left to the database.
        StmtHandle stmt = c.prepare("INSERT INTO " + quoted(TABLE)
                                    + " (\"name\", \"memo\", \"create_time\", \"age\", \"email\") VALUES (?, ?, ?, ?, ?)");
        c.bindText(stmt.get(), 1, user.name);
        c.bindText(stmt.get(), 2, user.memo);
        c.bindText(stmt.get(), 3, user.create_time);
        c.bindInt(stmt.get(), 4, user.age);
        c.bindText(stmt.get(), 5, user.email);
        c.step(stmt.get());
        id = sqlite3_last_insert_rowid(c.get());
    }
    c.close();
    return id;
}

VelmoraStorage makeVelmoraDb(const std::string& path)
{
    return VelmoraStorage(path);
}

VelmoraDao::VelmoraDao(const std::string& path) : storage(makeVelmoraDb(path)) {}

void VelmoraDao::initDb()
{
    storage.syncSchema();
}

void VelmoraDao::example(const std::string& path)
{
    VelmoraDao dao(path);
    dao.initDb();
    ExampleUserPo user;
    user.id = 1;
    user.name = "张三";
    user.memo = "memo1";
    user.create_time = "c";
    user.age = 13;
    user.email = "e";
    (void)dao.storage.insert(user); // the assigned id is not needed here
}
