/*
 * Converts a flow tag to and from JSON with four keys beyond Entity's. locator_path travels as
 * xpath and expectation as expectedValue, while iframe_xpath becomes iframeXpath.
 */
#include "model/FlowTag.h"

#include "model/json/JsonRead.h"

QJsonObject FlowTag::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("flowId"), flow_code);
    json.insert(QStringLiteral("iframeXpath"), iframe_xpath);
    json.insert(QStringLiteral("xpath"), locator_path);
    json.insert(QStringLiteral("expectedValue"), expectation);
    return json;
}

void FlowTag::fromJson(const QJsonObject& json)
{
    // Each key below that is missing or not a string leaves its field a null string, not its
    // previous value.
    Entity::fromJson(json);
    flow_code = JsonRead::string(json, QStringLiteral("flowId"));
    iframe_xpath = JsonRead::string(json, QStringLiteral("iframeXpath"));
    locator_path = JsonRead::string(json, QStringLiteral("xpath"));
    expectation = JsonRead::string(json, QStringLiteral("expectedValue"));
}
