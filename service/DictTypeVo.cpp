/*
 * Builds a dictionary view from a DictType copy and writes it as the base JSON plus its code and
 * entries.
 */
#include "service/DictTypeVo.h"

#include "model/json/QxJsonUtil.h"

DictTypeVo::DictTypeVo(const DictType& type) : DictType(type) {}

QJsonObject DictTypeVo::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("dictTypeCode"), dict_type_code);
    json.insert(QStringLiteral("values"), QxJsonUtil::toJsonArray(values));
    return json;
}
