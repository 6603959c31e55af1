/*
 * Stores and looks up remembered browser paths by name. Each save adds a row with a new id, so
 * several rows can share one name, and getByName takes the first row listed.
 */
#include "service/InstallPathService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"

bool InstallPathService::save(const QString& name, const QString& path)
{
    InstallPath installPath;
    installPath.code = StringUtil::createUuid();
    installPath.name = name;
    installPath.path = path;
    installPath.create_date = DateUtil::now();
    return SQLiteHelper::add(installPath);
}

InstallPath InstallPathService::getByName(const QString& name)
{
    const QList<InstallPath> rows = listByName(name);
    return rows.isEmpty() ? InstallPath() : rows.first();
}

QList<InstallPath> InstallPathService::listByName(const QString& name)
{
    QList<InstallPath> rows;
    // The name must match exactly. An empty result is ignored rather than reported.
    orm::ignore(orm::fetchByQuery(orm::Query().equals(QStringLiteral("name"), name), rows), "empty");
    return rows;
}
