/*
 * Extends Entity's JSON with value and with dict_type_id sent as dictTypeId.
 */
#include "model/Dict.h"

QJsonObject Dict::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("value"), value);
    json.insert(QStringLiteral("dictTypeId"), dict_type_id);
    return json;
}
