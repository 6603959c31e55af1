#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Column registry of one entity class: which table it lives in, which columns
// the table has, in which order, of which SQL type, and which member each
// column maps to. The statements the mapping layer runs are built once from it.
//
// An entity class T takes part by declaring
//     static constexpr const char* ORM_NAME = "Table";   // the table name
//     static void ormRegister(orm::Table<T>& t);           // its own columns
// and, for a class that is registered but has no table,
//     static constexpr bool ORM_HAS_TABLE = false;
// The columns of `Entity` are added around the class's own ones: `code` first
// (TEXT NOT NULL PRIMARY KEY), then the class's columns in registration order,
// then `name`, `description`, `create_date`.
namespace orm
{
enum class ColumnType { Text, Bool, Int };

// The SQL type written into CREATE TABLE: TEXT, SMALLINT (0/1) or INTEGER.
QString sqlType(ColumnType type);

// Back-quoted identifier with inner back-quotes doubled. Every table and
// column name in a statement goes through this (`key` is an SQL keyword).
// Back-quotes rather than double quotes: SQLite reads a double-quoted name
// that matches no column as a string literal, so a missing column would read
// back as its own name instead of failing.
QString quoteIdentifier(const QString& name);

template <class T>
class Table
{
public:
    struct Column
    {
        QString name;
        QString quoted;
        ColumnType type = ColumnType::Text;
        QString T::*text = nullptr;
        bool T::*flag = nullptr;
        int T::*number = nullptr;
    };

    explicit Table(const QString& name) : tableName(name) {}

    // Registration calls, in column order.
    void text(const QString& column, QString T::*member) { add(column, ColumnType::Text).text = member; }
    void boolean(const QString& column, bool T::*member) { add(column, ColumnType::Bool).flag = member; }
    void integer(const QString& column, int T::*member) { add(column, ColumnType::Int).number = member; }

    const QString& name() const { return tableName; }
    const QString& quotedName() const { return quotedTable; }
    const std::vector<Column>& columns() const { return cols; }

    // Position of a column (SQLite compares names without case); -1 when unknown.
    int indexOf(const QString& column) const
    {
        for (int i = 0; i < int(cols.size()); ++i)
            if (cols[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // The value bound for column i: NULL for a null string, "" stays "",
    // a bool as 0/1.
    QVariant read(const T& entity, int i) const
    {
        const Column& c = cols[i];
        switch (c.type) {
        case ColumnType::Text:
            return QVariant(entity.*(c.text));
        case ColumnType::Bool:
            return QVariant(int(entity.*(c.flag) ? 1 : 0));
        case ColumnType::Int:
            return QVariant(entity.*(c.number));
        }
        return QVariant();
    }

    // Stores a column value read from the database into the entity: NULL
    // becomes a null string, false or 0.
    void write(T& entity, int i, const QVariant& value) const
    {
        const Column& c = cols[i];
        switch (c.type) {
        case ColumnType::Text:
            entity.*(c.text) = value.isNull() ? QString() : value.toString();
            break;
        case ColumnType::Bool:
            entity.*(c.flag) = value.toBool();
            break;
        case ColumnType::Int:
            entity.*(c.number) = value.toInt();
            break;
        }
    }

    // Statement texts, built by finish().
    QString createSql;  // CREATE TABLE
    QString selectSql;  // SELECT all columns FROM table (no condition)
    QString byIdSql;    // selectSql + WHERE code = ?
    QString existSql;   // SELECT 1 ... WHERE code = ? LIMIT 1
    QString insertSql;  // INSERT all columns
    QString updateSql;  // UPDATE every column but code WHERE code = ?
    QString deleteSql;  // DELETE ... WHERE code = ?

    void finish()
    {
        QStringList names, defs, marks, sets;
        for (const Column& c : cols) {
            names << c.quoted;
            marks << QStringLiteral("?");
            if (&c == &cols.front()) {
                defs << c.quoted + QStringLiteral(" TEXT NOT NULL PRIMARY KEY");
            } else {
                defs << c.quoted + QLatin1Char(' ') + sqlType(c.type);
                sets << c.quoted + QStringLiteral(" = ?");
            }
        }
        const QString key = cols.front().quoted;
        createSql = QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedTable, defs.join(QStringLiteral(", ")));
        selectSql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QStringLiteral(", ")), quotedTable);
        byIdSql = selectSql + QStringLiteral(" WHERE %1 = ?").arg(key);
        existSql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(quotedTable, key);
        insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(quotedTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(quotedTable, sets.join(QStringLiteral(", ")), key);
        deleteSql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(quotedTable, key);
    }

private:
    Column& add(const QString& column, ColumnType type)
    {
        Column c;
        c.name = column;
        c.quoted = quoteIdentifier(column);
        c.type = type;
        cols.push_back(c);
        return cols.back();
    }

    QString tableName;
    QString quotedTable = quoteIdentifier(tableName);
    std::vector<Column> cols;
};

namespace detail
{
template <class T, class = void>
struct HasTable
{
    static constexpr bool value = true;
};
template <class T>
struct HasTable<T, std::void_t<decltype(T::ORM_HAS_TABLE)>>
{
    static constexpr bool value = T::ORM_HAS_TABLE;
};
}

// Whether the class gets a table (false for classes registered without one).
template <class T>
constexpr bool hasTable()
{
    return detail::HasTable<T>::value;
}

// The registry of T, built once on first use (thread-safe) and kept until exit.
template <class T>
const Table<T>& table()
{
    static const Table<T> instance = [] {
        Table<T> t(QString::fromLatin1(T::ORM_NAME));
        t.text(QStringLiteral("code"), &T::code);
        T::ormRegister(t);
        t.text(QStringLiteral("name"), &T::name);
        t.text(QStringLiteral("description"), &T::description);
        t.text(QStringLiteral("create_date"), &T::create_date);
        t.finish();
        return t;
    }();
    return instance;
}
}
