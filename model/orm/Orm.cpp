#include "model/orm/Orm.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QThreadStorage>

namespace orm
{
namespace
{
QMutex pathMutex;
QString configuredPath;
QAtomicInteger<int> pathGeneration(0);
QAtomicInteger<quint64> connectionCounter(0);

QString currentPath()
{
    QMutexLocker lock(&pathMutex);
    return configuredPath;
}

// What one thread keeps: its connection and its open scope. Deleted by
// QThreadStorage when the thread ends, which removes the connection.
struct ThreadState
{
    QString name;
    QSqlDatabase db;
    int generation = -1;
    int depth = 0;       // open orm::Transaction scopes
    bool failed = false; // a write (or the begin) inside the scope failed
    QString lastError;

    ~ThreadState() { drop(); }

    void drop()
    {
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

ThreadState& state()
{
    if (!threadStates.hasLocalData())
        threadStates.setLocalData(new ThreadState);
    return *threadStates.localData();
}

QString errorText(const QSqlError& e)
{
    return e.text().isEmpty() ? QStringLiteral("unknown database error") : e.text();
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
    if (!st.db.isOpen() && !st.db.open())
        st.lastError = QStringLiteral("cannot open the database %1: %2")
                           .arg(st.db.databaseName(), errorText(st.db.lastError()));
    return st.db;
}

void Database::closeConnection()
{
    ThreadState& st = state();
    if (st.depth == 0 && st.db.isOpen())
        st.db.close();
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
    if (st.depth == 0) {
        outermost = true;
        QSqlDatabase db = Database::connection();
        begun = db.isOpen() && db.transaction();
        st.failed = !begun;
        if (!begun && db.isOpen())
            st.lastError = errorText(db.lastError());
    }
    ++st.depth;
}

Transaction::~Transaction()
{
    if (!done)
        rollback();
}

bool Transaction::isOk() const
{
    const ThreadState& st = state();
    return !done && !st.failed;
}

bool Transaction::commit()
{
    if (done)
        return false;
    done = true;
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

// ---- internals ---------------------------------------------------------------------

namespace detail
{
void setError(const QString& text)
{
    state().lastError = text;
}

QVariant bindable(const QVariant& v)
{
    if (v.type() == QVariant::Bool)
        return QVariant(int(v.toBool() ? 1 : 0));
    return v;
}

bool exec(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (!query.driver() || !query.driver()->isOpen()) {
        setError(QStringLiteral("the database is not open"));
        return false;
    }
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        setError(errorText(query.lastError()));
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec()) {
        setError(errorText(query.lastError()));
        return false;
    }
    return true;
}

bool write(const QString& sql, const QVariantList& values)
{
    ThreadState& st = state();
    QSqlDatabase db = Database::connection();
    if (st.depth > 0) {
        // Inside a scope: the scope commits or rolls back.
        bool ok = false;
        if (db.isOpen() && !st.failed) {
            QSqlQuery q(db);
            ok = exec(q, sql, values);
        }
        if (!ok)
            st.failed = true;
        return ok;
    }
    if (!db.isOpen())
        return false;
    if (!db.transaction()) {
        st.lastError = errorText(db.lastError());
        return false;
    }
    bool ok;
    {
        QSqlQuery q(db);
        ok = exec(q, sql, values);
    }
    if (!db.commit()) {
        st.lastError = errorText(db.lastError());
        db.rollback();
        return false;
    }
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
