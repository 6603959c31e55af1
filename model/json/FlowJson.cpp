/*
 * Converts a flow to and from the extension's JSON. toJson starts from Entity's keys and adds
 * fifteen more. fromJson reads the same keys back through JsonRead, so a key of the wrong JSON
 * type gives an empty string or false rather than an error.
 */
#include "model/Flow.h"

#include "model/json/JsonRead.h"

namespace dao::model
{
QJsonObject Flow::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("systemTitle"), system_title);
    json.insert(QStringLiteral("systemUrl"), system_url);
    json.insert(QStringLiteral("systemIcon"), system_icon);
    json.insert(QStringLiteral("type"), type);
    // source_flow_code goes out as collectFlowId and scene_code as sceneId; fromJson reads the
    // same names, so the two must change together.
    json.insert(QStringLiteral("collectFlowId"), source_flow_code);
    json.insert(QStringLiteral("browserType"), browser_type);
    json.insert(QStringLiteral("sceneId"), scene_code);
    json.insert(QStringLiteral("executionCycle"), execution_cycle);
    json.insert(QStringLiteral("ip"), ip);
    json.insert(QStringLiteral("openBrowser"), is_open_browser);
    json.insert(QStringLiteral("storageMode"), storage_mode);
    json.insert(QStringLiteral("storagePath"), storage_path);
    // Key and field share the spelling frenquency, and fromJson expects exactly that key.
    json.insert(QStringLiteral("frenquency"), frenquency);
    json.insert(QStringLiteral("enterType"), enter_type);
    json.insert(QStringLiteral("isReversion"), is_reversion);
    return json;
}

void Flow::fromJson(const QJsonObject& json)
{
    using namespace JsonRead;
    // Base fields come first; every field below is then overwritten, even when its key is absent.
    Entity::fromJson(json);
    system_title = string(json, QStringLiteral("systemTitle"));
    system_url = string(json, QStringLiteral("systemUrl"));
    system_icon = string(json, QStringLiteral("systemIcon"));
    type = string(json, QStringLiteral("type"));
    source_flow_code = string(json, QStringLiteral("collectFlowId"));
    browser_type = string(json, QStringLiteral("browserType"));
    scene_code = string(json, QStringLiteral("sceneId"));
    execution_cycle = string(json, QStringLiteral("executionCycle"));
    ip = string(json, QStringLiteral("ip"));
    // A value such as "yes" or 1 sets is_open_browser to false; only a JSON true sets it.
    is_open_browser = boolean(json, QStringLiteral("openBrowser"));
    storage_mode = string(json, QStringLiteral("storageMode"));
    storage_path = string(json, QStringLiteral("storagePath"));
    frenquency = string(json, QStringLiteral("frenquency"));
    enter_type = string(json, QStringLiteral("enterType"));
    is_reversion = boolean(json, QStringLiteral("isReversion"));
}
}
