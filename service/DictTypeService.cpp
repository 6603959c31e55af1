/*
 * Searches dictionaries by substring filters and assembles each dictionary together with its
 * entries for display.
 */
#include "service/DictTypeService.h"

#include "model/orm/Orm.h"
#include "service/DictService.h"

QList<DictType> DictTypeService::searchDictTypes(const QString& name, const QString& code)
{
    // Filters are bound values; an empty one adds no condition.
    orm::Query query;
    if (!name.isEmpty())
        query.like(QStringLiteral("name"), QLatin1Char('%') + name + QLatin1Char('%'));
    if (!code.isEmpty())
        query.like(QStringLiteral("dict_type_code"), QLatin1Char('%') + code + QLatin1Char('%'));
    return orm::fetchByQuery<DictType>(query);
}

QList<DictTypeVo> DictTypeService::list()
{
    QList<DictType> types;
    orm::ignore(orm::fetchAll(types), "empty");
    QList<DictTypeVo> result;
    // One entry query runs per dictionary.
    DictService dicts;
    for (const DictType& type : types) {
        DictTypeVo vo(type);
        vo.values = dicts.listByDictType(type);
        result.append(vo);
    }
    return result;
}
