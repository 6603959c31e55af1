/*
 * Maps a VerifyRule to and from a JSON object: first the Entity fields, then expression and
 * rule_code, the latter under the key ruleCode.
 */
#include "model/VerifyRule.h"

#include "model/json/JsonRead.h"

QJsonObject VerifyRule::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("expression"), expression);
    json.insert(QStringLiteral("ruleCode"), rule_code);
    return json;
}

void VerifyRule::fromJson(const QJsonObject& json)
{
    Entity::fromJson(json);
    expression = JsonRead::string(json, QStringLiteral("expression"));
    rule_code = JsonRead::string(json, QStringLiteral("ruleCode"));
}
