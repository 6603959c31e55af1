#include "model/orm/Orm.h"

#include "app/util/MessagePresenter.h"

#include <QAtomicInteger>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>

#include <memory>

#include <spdlog/spdlog.h>

namespace orm
{
namespace detail
{
// A statement kept prepared on one connection; `inUse` while a holder runs it.
struct CachedStatement
{
    QSqlQuery query;
    bool prepared = false;
    bool inUse = false;
};
}

namespace
{
using detail::CachedStatement;
// A bound value larger than this is not kept with its statement.
const qint64 BIG_BOUND_VALUE_BYTES = 1024 * 1024;

QMutex pathMutex;
QString configuredPath;
QAtomicInteger<int> pathGeneration(0);
QAtomicInteger<quint64> connectionCounter(0);

QString currentPath()
{
    QMutexLocker lock(&pathMutex);
    return configuredPath;
}

// How many distinct statement texts one connection keeps prepared. The texts
// come from the program's own code (values are always bound), so a few dozen
// are in use; beyond the bound a statement is prepared for each run.
constexpr int MAX_CACHED_STATEMENTS = 256;

// What one thread keeps: its connection, its prepared statements and its open
// scope. Deleted by QThreadStorage when the thread ends, which removes the
// connection.
struct ThreadState
{
    QString name;
    QSqlDatabase db;
    int generation = -1;
    int depth = 0;       // open orm::Transaction scopes
    int scopeLoopLevel = 0; // event-loop depth at which the outermost scope began
    bool failed = false; // a write (or the begin) inside the scope failed
    QString lastError;
    QString openError; // why the connection could not be opened ("" when it could)
    QHash<QString, std::shared_ptr<CachedStatement>> statements;

    ~ThreadState() { drop(); }

    // Prepared statements go before their connection closes.
    void forgetStatements()
    {
        for (const auto& cached : statements)
            cached->query.finish();
        statements.clear();
    }

    void drop()
    {
        forgetStatements();
        if (name.isEmpty())
            return;
        if (db.isOpen())
            db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        name.clear();
    }
};

QThreadStorage<ThreadState*> threadStates;

// The innermost live RefusalWatch of this thread (they form a stack).
thread_local RefusalWatch* innermostWatch = nullptr;

// Why a write (or a scope) made inside a nested event loop is refused.
const QString NESTED_LOOP_REFUSAL =
    QStringLiteral("write refused: a transaction is open outside this nested event loop");

// How many event loops run on this thread, one inside another: the main
// loop, then every box, dialog exec(), menu exec() or QEventLoop started
// from inside it.
int currentLoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// A scope is open on this thread and this code runs inside an event loop
// that was started after it was opened.
bool insideNestedLoopOfScope(const ThreadState& st)
{
    return st.depth > 0 && currentLoopLevel() > st.scopeLoopLevel;
}

ThreadState& state()
{
    if (!threadStates.hasLocalData())
        threadStates.setLocalData(new ThreadState);
    return *threadStates.localData();
}

QString errorText(const QSqlError& e)
{
    // SQLite's own message when there is one; Qt's wrapper text adds nothing.
    if (!e.databaseText().isEmpty())
        return e.databaseText();
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
}

// The statement's kind: its first word (INSERT, UPDATE, SELECT, ...).
QString kindOf(const QString& sql)
{
    const QString trimmed = sql.trimmed();
    const int space = trimmed.indexOf(QLatin1Char(' '));
    return (space < 0 ? trimmed : trimmed.left(space)).toUpper();
}
}

// ---- Database -----------------------------------------------------------------

void Database::setDatabasePath(const QString& path)
{
    QMutexLocker lock(&pathMutex);
    configuredPath = path;
    pathGeneration.fetchAndAddOrdered(1);
}

QString Database::databasePath()
{
    return currentPath();
}

QSqlDatabase Database::connection()
{
    ThreadState& st = state();
    const int gen = pathGeneration.loadAcquire();
    if (st.name.isEmpty() || st.generation != gen) {
        st.drop();
        st.generation = gen;
        st.name = QStringLiteral("velmora-orm-%1").arg(connectionCounter.fetchAndAddOrdered(1));
        st.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), st.name);
        st.db.setDatabaseName(currentPath());
    }
    if (!st.db.isOpen()) {
        if (st.db.open()) {
            st.openError.clear();
        } else {
            st.openError = QStringLiteral("cannot open the database %1: %2")
                               .arg(st.db.databaseName(), errorText(st.db.lastError()));
            st.lastError = st.openError;
        }
    }
    return st.db;
}

void Database::closeConnection()
{
    ThreadState& st = state();
    if (st.depth == 0 && st.db.isOpen()) {
        st.forgetStatements();
        st.db.close();
    }
}

QStringList Database::tables()
{
    return connection().tables(QSql::Tables);
}

QString lastError()
{
    return state().lastError;
}

// ---- Transaction -----------------------------------------------------------------

Transaction::Transaction()
{
    ThreadState& st = state();
    if (insideNestedLoopOfScope(st)) {
        // Joining would hand this scope's writes to one it cannot see end.
        refused = true;
        st.lastError = NESTED_LOOP_REFUSAL;
        detail::logFailure(QStringLiteral("BEGIN"), QStringLiteral("(scope)"), st.lastError);
        detail::noteRefusal();
        return;
    }
    if (st.depth == 0) {
        outermost = true;
        st.scopeLoopLevel = currentLoopLevel();
        QSqlDatabase db = Database::connection();
        begun = db.isOpen() && db.transaction();
        st.failed = !begun;
        if (!begun) {
            if (db.isOpen())
                st.lastError = errorText(db.lastError());
            detail::logFailure(QStringLiteral("BEGIN"), QStringLiteral("(scope)"),
                               db.isOpen() ? st.lastError : QStringLiteral("the database is not open"));
            detail::noteRefusal();
        }
    }
    ++st.depth;
    MessagePresenter::writeScopeOpened();
}

Transaction::~Transaction()
{
    if (!done)
        rollback();
}

bool Transaction::openOnThisThread()
{
    return state().depth > 0;
}

bool Transaction::isOk() const
{
    const ThreadState& st = state();
    return !done && !refused && !st.failed;
}

bool Transaction::commit()
{
    if (done)
        return false;
    done = true;
    if (refused)
        return false; // nothing was joined, nothing to end
    MessagePresenter::writeScopeClosed();
    ThreadState& st = state();
    --st.depth;
    if (!outermost)
        return !st.failed;
    QSqlDatabase db = st.db;
    if (!begun)
        return false;
    if (st.failed) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        st.lastError = errorText(db.lastError());
        detail::logFailure(QStringLiteral("COMMIT"), QStringLiteral("(scope)"), st.lastError);
        detail::noteRefusal();
        db.rollback();
        return false;
    }
    return true;
}

void Transaction::rollback()
{
    if (done)
        return;
    done = true;
    if (refused)
        return; // the scope outside is not this one's to end
    MessagePresenter::writeScopeClosed();
    ThreadState& st = state();
    --st.depth;
    if (!outermost) {
        // The outermost scope decides; it must not commit a half.
        st.failed = true;
        return;
    }
    if (begun)
        st.db.rollback();
}

// ---- RefusalWatch -----------------------------------------------------------------

RefusalWatch::RefusalWatch() : previous(innermostWatch), loopLevel(currentLoopLevel())
{
    innermostWatch = this;
}

RefusalWatch::~RefusalWatch()
{
    innermostWatch = previous;
}

// ---- internals ---------------------------------------------------------------------

namespace detail
{
void setError(const QString& text)
{
    state().lastError = text;
}

void noteRefusal()
{
    const int level = currentLoopLevel();
    for (RefusalWatch* watch = innermostWatch; watch; watch = watch->previous) {
        if (watch->loopLevel == level)
            ++watch->count;
    }
}

void logFailure(const QString& kind, const QString& table, const QString& message)
{
    spdlog::error("database: {} on {} failed: {}", kind.toStdString(), table.toStdString(), message.toStdString());
}

QVariant bindable(const QVariant& v)
{
    if (v.type() == QVariant::Bool)
        return QVariant(int(v.toBool() ? 1 : 0));
    return v;
}

Statement::Statement(const QString& text) : sql(text)
{
    ThreadState& st = state();
    QSqlDatabase db = Database::connection();
    if (db.isOpen()) {
        auto found = st.statements.find(sql);
        if (found != st.statements.end()) {
            if (!found.value()->inUse)
                cached = found.value();
        } else if (st.statements.size() < MAX_CACHED_STATEMENTS) {
            cached = std::make_shared<CachedStatement>();
            cached->query = QSqlQuery(db);
            st.statements.insert(sql, cached);
        }
    }
    if (cached) {
        cached->inUse = true;
        q = &cached->query;
    } else {
        // Already running further up this thread's stack (or not cached):
        // a statement of its own.
        own.reset(new QSqlQuery(db));
        q = own.get();
    }
}

Statement::~Statement()
{
    // Releases the result (and SQLite's read snapshot); the statement stays
    // prepared for the next run.
    q->finish();
    if (cached) {
        // A kept statement keeps its bound values until its next run: one
        // that bound a big text (a 30 MB description, as UTF-16) is made
        // afresh instead of holding it.
        const QVariantList bound = q->boundValues().values();
        for (const QVariant& value : bound) {
            const qint64 size = value.type() == QVariant::String      ? 2 * qint64(value.toString().size())
                                : value.type() == QVariant::ByteArray ? qint64(value.toByteArray().size())
                                                                      : 0;
            if (size > BIG_BOUND_VALUE_BYTES) {
                cached->query = QSqlQuery(Database::connection());
                cached->prepared = false;
                break;
            }
        }
        cached->inUse = false;
    }
}

bool Statement::exec(const QVariantList& values, const QString& table)
{
    QSqlQuery& query = *q;
    if (!query.driver() || !query.driver()->isOpen()) {
        const QString& openError = state().openError;
        setError(openError.isEmpty() ? QStringLiteral("the database is not open") : openError);
        logFailure(kindOf(sql), table, lastError());
        return false;
    }
    if (!cached || !cached->prepared) {
        query.setForwardOnly(true);
        if (!query.prepare(sql)) {
            setError(errorText(query.lastError()));
            logFailure(kindOf(sql), table, lastError());
            return false;
        }
        if (cached)
            cached->prepared = true;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        setError(errorText(query.lastError()));
        logFailure(kindOf(sql), table, lastError());
        return false;
    }
    return true;
}

bool write(const QString& sql, const QVariantList& values, const QString& table)
{
    ThreadState& st = state();
    QSqlDatabase db = Database::connection();
    if (insideNestedLoopOfScope(st)) {
        // Refused, not joined; the scope outside goes on as it was.
        setError(NESTED_LOOP_REFUSAL);
        logFailure(kindOf(sql), table, NESTED_LOOP_REFUSAL);
        noteRefusal();
        return false;
    }
    if (st.depth > 0) {
        // Inside a scope: the scope commits or rolls back. After a failure
        // the scope's later writes are not run (and not logged again).
        bool ok = false;
        if (!st.failed)
            ok = Statement(sql).exec(values, table);
        if (!ok) {
            st.failed = true;
            noteRefusal();
        }
        return ok;
    }
    if (!db.isOpen()) {
        Statement(sql).exec(values, table); // fails, with the reason logged
        noteRefusal();
        return false;
    }
    if (!db.transaction()) {
        st.lastError = errorText(db.lastError());
        logFailure(kindOf(sql), table, st.lastError);
        noteRefusal();
        return false;
    }
    const bool ok = Statement(sql).exec(values, table);
    if (!db.commit()) {
        st.lastError = errorText(db.lastError());
        if (ok)
            logFailure(kindOf(sql), table, st.lastError);
        noteRefusal();
        db.rollback();
        return false;
    }
    if (!ok)
        noteRefusal();
    return ok;
}

bool buildQuery(const Query& query, const std::function<QString(const QString&)>& quoteColumn,
                QString& clause, QVariantList& values)
{
    QStringList where;
    for (const auto& c : query.conditions) {
        const QString col = quoteColumn(c.column);
        if (col.isEmpty()) {
            setError(QStringLiteral("unknown column %1").arg(c.column));
            return false;
        }
        switch (c.op) {
        case Query::Op::Equal:
            where << col + QStringLiteral(" = ?");
            break;
        case Query::Op::NotEqual:
            where << col + QStringLiteral(" != ?");
            break;
        case Query::Op::Like:
            where << col + QStringLiteral(" LIKE ?");
            break;
        }
        values << bindable(c.value);
    }
    QStringList order;
    for (const auto& o : query.orders) {
        const QString col = quoteColumn(o.column);
        if (col.isEmpty()) {
            setError(QStringLiteral("unknown column %1").arg(o.column));
            return false;
        }
        order << col + (o.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    if (!where.isEmpty())
        clause += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!order.isEmpty())
        clause += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return true;
}
}
}
