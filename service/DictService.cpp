/*
 * Reads dictionary entries filtered by dict_type_id, alone or together with an exact name, and
 * derives value lists from them.
 */
#include "service/DictService.h"

#include "model/orm/Orm.h"

QList<Dict> DictService::listByDictTypeId(const QString& dictTypeId)
{
    return orm::fetchByQuery<Dict>(orm::Query().equals(QStringLiteral("dict_type_id"), dictTypeId));
}

QList<Dict> DictService::listByDictType(const DictType& type)
{
    // A dictionary's entries are keyed by its dict_type_code, not by its row code.
    return listByDictTypeId(type.dict_type_code);
}

QList<QString> DictService::listValuesByDictTypeId(const QString& dictTypeId)
{
    QList<QString> values;
    for (const Dict& dict : listByDictTypeId(dictTypeId))
        values.append(dict.value);
    return values;
}

Dict DictService::getDictByDictTypeAndDictName(const QString& dictTypeId, const QString& dictName)
{
    const QList<Dict> rows = orm::fetchByQuery<Dict>(
        orm::Query().equals(QStringLiteral("dict_type_id"), dictTypeId).equals(QStringLiteral("name"), dictName));
    // With several matches only the first is returned.
    return rows.isEmpty() ? Dict() : rows.first();
}
