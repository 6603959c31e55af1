/*
 * Adds url to Entity's JSON keys for Api.
 */
#include "model/Api.h"

QJsonObject Api::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("url"), url);
    return json;
}
