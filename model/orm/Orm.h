#pragma once

#include "model/orm/Table.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

// The program's mapping between entity classes and SQLite tables, over Qt SQL
// (QSQLITE). An entity class describes its table in orm::Table (Table.h); the
// calls below read and write whole entities by that description.
//
// Rules every call keeps:
// - Values always travel as bound parameters; the only names written into a
//   statement are registered table and column names, always quoted.
// - A null QString is stored as NULL and read back null, "" stays "", a bool is
//   stored as 0/1, NULL reads back as false / 0.
// - Each thread has its own connection to the one database file, opened on
//   first use and removed when the thread ends.
// - Every write (insert, update, delete, save) is its own transaction: begin,
//   one statement, commit; it succeeds when the statement reported no error and
//   the commit succeeded. A failed commit is rolled back, so no transaction is
//   left open for later writes to join. Inside an orm::Transaction scope the
//   writes join the scope instead (see below).
// - A failed statement (or begin/commit) is logged once, as an error naming
//   the statement's kind, its table and SQLite's message (never the values).
//   Nothing shows a box or throws; the result is the report, and
//   orm::lastError() holds the text of this thread's last failure.
// - The results of reads and writes must be used ([[nodiscard]]): a caller
//   acts on them, or passes them to orm::ignore with one word saying why it
//   need not.
//
// Typical use:
//     QList<FlowScript> steps;
//     orm::fetchByQuery(orm::Query().equals("flow_code", flowId)
//                                   .orderBy("ordinal").orderBy("create_date"), steps);
//     step.ordinal = 400;
//     orm::update(step, {"ordinal"});
namespace orm
{
// ---- connection ----------------------------------------------------------

class Database
{
public:
    // The database file used by every thread from now on. A thread whose
    // connection points elsewhere reopens it on its next use.
    static void setDatabasePath(const QString& path);
    static QString databasePath();

    // This thread's connection, opened on first use. It may be closed when the
    // file cannot be opened; callers test isOpen().
    static QSqlDatabase connection();

    // Closes this thread's connection; the next call reopens it. Does nothing
    // while an orm::Transaction scope is open on this thread.
    static void closeConnection();

    // Names of the user tables (no views, no system tables).
    static QStringList tables();
};

// Text of this thread's last failure ("" when none yet).
QString lastError();

// For a result that the caller deliberately does not act on; `why` says in
// one word why that is right (e.g. "logged": the failure is in the log and
// nothing else depends on it; "optional": a missing row is a normal case).
inline void ignore(bool result, const char* why)
{
    (void)result;
    (void)why;
}

// ---- multi-row scope -------------------------------------------------------

// RAII scope for the few places that must change several rows together, such
// as deleting a parent's rows and inserting the new ones:
//
//     orm::Transaction tx;
//     for (auto& old : oldLinks) orm::deleteById(old);
//     for (auto& link : newLinks) orm::insert(link);
//     if (!tx.commit()) { /* nothing changed: the old rows are still there */ }
//
// While the scope is open, every write of this thread runs inside it instead
// of committing on its own; except a write made while a nested event loop
// runs (a box, a dialog's or a menu's exec(), any QEventLoop) that started
// after the scope was opened: that write would otherwise join a scope whose
// fate its sender never learns, so it is refused (false, and one log line
// "write refused: a transaction is open outside this nested event loop"). A
// scope made inside such a loop is refused the same way: its writes fail, its
// commit() returns false, and the open scope outside is left as it was. commit() commits only when every write inside
// succeeded; otherwise (or when the commit fails) it rolls back and returns
// false. A scope left without commit() rolls back. Nested scopes join the
// outermost one: an inner scope that is left without commit() makes the outer
// commit fail. A scope belongs to the thread that made it.
class Transaction
{
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // True when the scope's transaction is open and no write in it failed.
    bool isOk() const;
    [[nodiscard]] bool commit();
    void rollback();

    // Whether a scope is open (made and not yet committed or rolled back) on
    // the calling thread. No box, dialog exec() or file dialog may be started
    // then: the message presenter is told of every scope and refuses them.
    static bool openOnThisThread();

private:
    bool outermost = false;
    bool begun = false;
    bool done = false;
    bool refused = false; // made inside a nested event loop of an open scope
};

namespace detail
{
// A write of this thread did not happen: counted by the live RefusalWatches.
void noteRefusal();
}

// Counts, while it lives, the writes of this thread that did not happen: a
// statement, begin or commit the database refused, or a write refused inside
// a nested event loop (see Transaction). Code that answers another program
// for a piece of work holds one, so that a refused write is told, never
// acknowledged. Watches nest; a refusal counts for every watch made at the
// event-loop depth where it happens, so the work served inside another's
// nested loop is not blamed on the other.
class RefusalWatch
{
public:
    RefusalWatch();
    ~RefusalWatch();
    RefusalWatch(const RefusalWatch&) = delete;
    RefusalWatch& operator=(const RefusalWatch&) = delete;

    // How many writes were refused since the watch was made.
    int refused() const { return count; }

private:
    friend void detail::noteRefusal();
    RefusalWatch* previous = nullptr;
    int loopLevel = 0;
    int count = 0;
};

// ---- queries ---------------------------------------------------------------

// Conditions (joined by AND) and ordering of a fetch. Column names must be
// registered columns of the fetched class; values are bound. LIKE takes the
// pattern as given (the caller adds "%"; "%" and "_" inside act as wildcards).
class Query
{
public:
    enum class Op { Equal, NotEqual, Like };

    Query& equals(const QString& column, const QVariant& value) { return add(column, Op::Equal, value); }
    Query& notEquals(const QString& column, const QVariant& value) { return add(column, Op::NotEqual, value); }
    Query& like(const QString& column, const QString& pattern) { return add(column, Op::Like, pattern); }
    Query& orderBy(const QString& column, bool ascending = true)
    {
        orders.push_back({column, ascending});
        return *this;
    }

    struct Condition
    {
        QString column;
        Op op;
        QVariant value;
    };
    struct Order
    {
        QString column;
        bool ascending;
    };
    std::vector<Condition> conditions;
    std::vector<Order> orders;

private:
    Query& add(const QString& column, Op op, const QVariant& value)
    {
        conditions.push_back({column, op, value});
        return *this;
    }
};

// ---- internals shared by the templates (Orm.cpp) ----------------------------
namespace detail
{
void setError(const QString& text);
// The one log line of a failed statement: its kind, its table, the message.
void logFailure(const QString& kind, const QString& table, const QString& message);
struct CachedStatement;

// One run of a statement on this thread's connection. A statement text is
// prepared once per connection and kept (forward-only) for later runs; the
// holder releases the result when it goes, so no read stays open. A text
// that is already running further up the stack gets a statement of its own.
class Statement
{
public:
    explicit Statement(const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the values and runs; false and lastError() on failure. `table`
    // names the table in the log line of a failure.
    bool exec(const QVariantList& values, const QString& table);
    QSqlQuery& query() { return *q; }

private:
    QString sql;
    std::shared_ptr<CachedStatement> cached;
    std::unique_ptr<QSqlQuery> own;
    QSqlQuery* q = nullptr;
};
// The write sequence described above.
bool write(const QString& sql, const QVariantList& values, const QString& table);
// WHERE/ORDER BY text for a query; false when it names an unknown column.
bool buildQuery(const Query& query, const std::function<QString(const QString&)>& quoteColumn,
                QString& clause, QVariantList& values);
QVariant bindable(const QVariant& v);

template <class T>
QString quoteColumnOf(const QString& column)
{
    const auto& t = table<T>();
    const int i = t.indexOf(column);
    return i < 0 ? QString() : t.columns()[i].quoted;
}

template <class T>
bool readRows(const QString& sql, const QVariantList& values, QList<T>& out)
{
    const auto& t = table<T>();
    Statement statement(sql);
    if (!statement.exec(values, t.name()))
        return false;
    QSqlQuery& q = statement.query();
    const int n = int(t.columns().size());
    while (q.next()) {
        T e;
        for (int i = 0; i < n; ++i)
            t.write(e, i, q.value(i));
        out.append(e);
    }
    return true;
}

template <class T>
QVariantList allValues(const T& entity)
{
    const auto& t = table<T>();
    QVariantList v;
    const int n = int(t.columns().size());
    v.reserve(n);
    for (int i = 0; i < n; ++i)
        v << t.read(entity, i);
    return v;
}
}

// ---- operations --------------------------------------------------------------

// CREATE TABLE for T (code TEXT NOT NULL PRIMARY KEY, then the columns).
template <class T>
[[nodiscard]] bool createTable()
{
    static_assert(hasTable<T>(), "this class is registered without a table");
    return detail::Statement(table<T>().createSql).exec({}, table<T>().name());
}

// Whether a row with this code exists; a failed check counts as "no".
template <class T>
[[nodiscard]] bool existById(const QString& code)
{
    detail::Statement statement(table<T>().existSql);
    return statement.exec({code}, table<T>().name()) && statement.query().next();
}

template <class T>
[[nodiscard]] bool exist(const T& entity)
{
    return existById<T>(entity.code);
}

// Reads the row whose code is entity.code into the entity. False when there is
// no such row or the read failed; the entity is then left as it was.
template <class T>
[[nodiscard]] bool fetchById(T& entity)
{
    QList<T> rows;
    if (!detail::readRows(table<T>().byIdSql, {entity.code}, rows) || rows.isEmpty())
        return false;
    entity = rows.first();
    return true;
}

// Every row, in the table's natural (insertion) order. `out` is cleared first.
template <class T>
[[nodiscard]] bool fetchAll(QList<T>& out)
{
    out.clear();
    return detail::readRows(table<T>().selectSql, {}, out);
}

// The rows that meet the query, in its order (natural order when it has none).
// `out` is cleared first.
template <class T>
[[nodiscard]] bool fetchByQuery(const Query& query, QList<T>& out)
{
    out.clear();
    QString clause;
    QVariantList values;
    if (!detail::buildQuery(query, &detail::quoteColumnOf<T>, clause, values)) {
        detail::logFailure(QStringLiteral("SELECT"), table<T>().name(), lastError());
        return false;
    }
    return detail::readRows(table<T>().selectSql + clause, values, out);
}

template <class T>
[[nodiscard]] QList<T> fetchByQuery(const Query& query)
{
    QList<T> out;
    ignore(fetchByQuery(query, out), "empty"); // a failed read gives no rows (and is logged)
    return out;
}

// Runs a statement written by the caller (values bound, never spliced) and
// maps each result column to the registered column of the same name (case
// ignored); result columns without a match are skipped, unmatched members keep
// their defaults. `out` is cleared first.
template <class T>
[[nodiscard]] bool executeQuery(const QString& sql, const QVariantList& values, QList<T>& out)
{
    out.clear();
    const auto& t = table<T>();
    detail::Statement statement(sql);
    if (!statement.exec(values, t.name()))
        return false;
    QSqlQuery& q = statement.query();
    const QSqlRecord rec = q.record();
    std::vector<std::pair<int, int>> map; // result column -> registered column
    for (int i = 0; i < rec.count(); ++i) {
        const int c = t.indexOf(rec.fieldName(i));
        if (c >= 0)
            map.emplace_back(i, c);
    }
    while (q.next()) {
        T e;
        for (const auto& m : map)
            t.write(e, m.second, q.value(m.first));
        out.append(e);
    }
    return true;
}

// Stores the entity as a new row; fails (and changes nothing) when the code is
// taken or null.
template <class T>
[[nodiscard]] bool insert(const T& entity)
{
    return detail::write(table<T>().insertSql, detail::allValues(entity), table<T>().name());
}

// Writes every column into the row whose code is entity.code. A code without a
// row changes nothing and is not an error.
template <class T>
[[nodiscard]] bool update(const T& entity)
{
    const auto& t = table<T>();
    QVariantList v;
    const int n = int(t.columns().size());
    for (int i = 1; i < n; ++i)
        v << t.read(entity, i);
    v << t.read(entity, 0);
    return detail::write(t.updateSql, v, t.name());
}

// Writes only the named columns (registered names; `code` cannot be among
// them); every other column keeps its stored value. False for an unknown name.
template <class T>
[[nodiscard]] bool update(const T& entity, const QStringList& columns)
{
    const auto& t = table<T>();
    QStringList sets;
    QVariantList v;
    for (const QString& name : columns) {
        const int i = t.indexOf(name);
        if (i <= 0) {
            detail::setError(QStringLiteral("unknown column %1 of %2").arg(name, t.name()));
            detail::logFailure(QStringLiteral("UPDATE"), t.name(), lastError());
            detail::noteRefusal();
            return false;
        }
        sets << t.columns()[i].quoted + QStringLiteral(" = ?");
        v << t.read(entity, i);
    }
    if (sets.isEmpty())
        return true;
    v << t.read(entity, 0);
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(t.quotedName(), sets.join(QStringLiteral(", ")), t.columns()[0].quoted);
    return detail::write(sql, v, t.name());
}

// Update when a row with the code exists, insert otherwise; one transaction.
template <class T>
[[nodiscard]] bool save(const T& entity)
{
    Transaction tx;
    const bool ok = existById<T>(entity.code) ? update(entity) : insert(entity);
    return ok && tx.commit();
}

// Deletes the row whose code is entity.code. A code without a row changes
// nothing and is not an error.
template <class T>
[[nodiscard]] bool deleteById(const T& entity)
{
    return detail::write(table<T>().deleteSql, {entity.code}, table<T>().name());
}
}
