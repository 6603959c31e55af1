/*
 * Maps a ScriptParam to and from a JSON object: first the Entity fields, then its own six, under
 * camelCase keys that differ from the member names (flow_code goes as flowId, script_code as
 * scriptId).
 */
#include "model/ScriptParam.h"

#include "model/json/JsonRead.h"

QJsonObject ScriptParam::toJson() const
{
    // Starting from the base object puts the Entity keys and these keys in one object.
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("flowId"), flow_code);
    json.insert(QStringLiteral("scriptId"), script_code);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("colIndex"), col_index); // the stored text
    json.insert(QStringLiteral("sourceCode"), source_code);
    json.insert(QStringLiteral("sourceName"), source_name);
    return json;
}

void ScriptParam::fromJson(const QJsonObject& json)
{
    using namespace JsonRead;
    Entity::fromJson(json);
    flow_code = string(json, QStringLiteral("flowId"));
    script_code = string(json, QStringLiteral("scriptId"));
    type = string(json, QStringLiteral("type"));
    // Comes in as a JSON number and is kept as its decimal text.
    col_index = QString::number(integer(json, QStringLiteral("colIndex")));
    source_code = string(json, QStringLiteral("sourceCode"));
    source_name = string(json, QStringLiteral("sourceName"));
}
