/*
 * Keeps settings as rows found by their key column. getByKey returns the first match, get copies
 * its value, and set either updates that row or inserts a new one with a fresh id, using the key
 * as its name too. initUserId runs get and then set, so it writes only when the key is absent.
 */
#include "service/SystemConfigService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"
#include "model/SystemConfig.h"

namespace
{
// The first row with that key (the key column holds unique keys by use).
bool getByKey(const QString& key, SystemConfig& row)
{
    QList<SystemConfig> rows;
    // A failed query and an empty result both count as "no row", so set then inserts.
    if (!orm::fetchByQuery(orm::Query().equals(SystemConfig::FIELD_NAME_KEY, key), rows))
        return false;
    if (rows.isEmpty())
        return false;
    row = rows.first();
    return true;
}
}

SystemConfigService::~SystemConfigService() {}

bool SystemConfigService::get(const QString& key, QString& value)
{
    SystemConfig row;
    if (!getByKey(key, row))
        return false;
    value = row.value;
    return true;
}

bool SystemConfigService::set(const QString& key, const QString& value)
{
    SystemConfig row;
    if (getByKey(key, row)) {
        row.value = value;
        return orm::update(row);
    }
    row.code = StringUtil::createUuid();
    row.name = key;
    row.description = QLatin1String("");
    row.create_date = DateUtil::now();
    row.key = key;
    row.value = value;
    return orm::insert(row);
}

bool SystemConfigService::initUserId()
{
    QString userId;
    // A stored value counts as present even when it is empty, and is kept.
    if (get(SystemConfig::KEY_USER_ID, userId))
        return true;
    return set(SystemConfig::KEY_USER_ID, StringUtil::createUuid());
}
