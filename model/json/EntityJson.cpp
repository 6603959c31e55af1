/*
 * Converts the base entity fields to and from JSON, sending code as "id" and create_date as
 * "createDate"; subclasses call these first and then add their own keys.
 */
#include "model/Entity.h"

#include "model/json/JsonRead.h"

QJsonObject Entity::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), code);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("description"), description);
    json.insert(QStringLiteral("createDate"), create_date);
    return json;
}

void Entity::fromJson(const QJsonObject& json)
{
    // A missing or non-string key clears the field to a null string rather than keeping its old
    // value.
    code = JsonRead::string(json, QStringLiteral("id"));
    name = JsonRead::string(json, QStringLiteral("name"));
    description = JsonRead::string(json, QStringLiteral("description"));
    create_date = JsonRead::string(json, QStringLiteral("createDate"));
}
