/*
 * Supplies the SQL type name for each column kind and back-quotes identifiers for the statements
 * the table registry builds.
 */
#include "model/orm/Table.h"

namespace orm
{
QString sqlType(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::Bool:
        return QStringLiteral("SMALLINT");
    case ColumnType::Int:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

QString quoteIdentifier(const QString& name)
{
    QString q = name;
    // Doubling inner back-quotes keeps a`b as one name: `a``b`.
    q.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + q + QLatin1Char('`');
}
}
