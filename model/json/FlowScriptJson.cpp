/*
 * Converts a recorded step to and from the extension's JSON. Both directions use the same
 * twenty-three keys beyond Entity's, several of them renamed, such as locator_path as xpath,
 * op_type as scriptType and source_script_code as mappingScriptId. fromJson overwrites every
 * field, so a missing key resets it to an empty string, false or 0.
 */
#include "model/FlowScript.h"

#include "model/json/JsonRead.h"

QJsonObject FlowScript::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("flowId"), flow_code);
    json.insert(QStringLiteral("mappingScriptId"), source_script_code);
    json.insert(QStringLiteral("mappingScriptName"), source_script_name);
    json.insert(QStringLiteral("xpath"), locator_path);
    json.insert(QStringLiteral("iframeXpath"), iframe_locator_path);
    json.insert(QStringLiteral("objectType"), object_type);
    json.insert(QStringLiteral("scriptType"), op_type);
    json.insert(QStringLiteral("method"), method);
    json.insert(QStringLiteral("plainScript"), plain_script);
    json.insert(QStringLiteral("keyField"), is_key_field);
    json.insert(QStringLiteral("showField"), is_show_field);
    json.insert(QStringLiteral("tableField"), is_table_field);
    json.insert(QStringLiteral("fileField"), is_file_field);
    json.insert(QStringLiteral("needDelayCapture"), need_delay_capture);
    // delayCaptureTime is written as a JSON number and read back through JsonRead::integer.
    json.insert(QStringLiteral("delayCaptureTime"), delay_capture_time);
    json.insert(QStringLiteral("extension"), extension);
    json.insert(QStringLiteral("saveAsScreenshot"), is_save_as_screenshot);
    // startRow is read back only as a JSON string, so a number sent for it comes back empty.
    json.insert(QStringLiteral("startRow"), start_row);
    json.insert(QStringLiteral("ordinal"), ordinal);
    json.insert(QStringLiteral("delayTimeAfterTableOperation"), delay_time_after_table_operation);
    json.insert(QStringLiteral("defaultValue"), default_value);
    json.insert(QStringLiteral("dateFormat"), date_format);
    // A number here, while a flow's "enterType" is a string.
    json.insert(QStringLiteral("enterType"), enter_type);
    return json;
}

void FlowScript::fromJson(const QJsonObject& json)
{
    using namespace JsonRead;
    Entity::fromJson(json);
    // Each key here must match the one written in toJson, or the value is lost on the round trip.
    flow_code = string(json, QStringLiteral("flowId"));
    source_script_code = string(json, QStringLiteral("mappingScriptId"));
    source_script_name = string(json, QStringLiteral("mappingScriptName"));
    locator_path = string(json, QStringLiteral("xpath"));
    iframe_locator_path = string(json, QStringLiteral("iframeXpath"));
    object_type = string(json, QStringLiteral("objectType"));
    op_type = string(json, QStringLiteral("scriptType"));
    method = string(json, QStringLiteral("method"));
    plain_script = string(json, QStringLiteral("plainScript"));
    // Each flag is true only when the JSON holds the literal true.
    is_key_field = boolean(json, QStringLiteral("keyField"));
    is_show_field = boolean(json, QStringLiteral("showField"));
    is_table_field = boolean(json, QStringLiteral("tableField"));
    is_file_field = boolean(json, QStringLiteral("fileField"));
    need_delay_capture = boolean(json, QStringLiteral("needDelayCapture"));
    // A fractional or oversized delay, such as 1.5 or 3e9, reads as 0.
    delay_capture_time = integer(json, QStringLiteral("delayCaptureTime"));
    extension = string(json, QStringLiteral("extension"));
    is_save_as_screenshot = boolean(json, QStringLiteral("saveAsScreenshot"));
    start_row = string(json, QStringLiteral("startRow"));
    // ordinal 3.0 reads as 3, while the string "3" reads as 0.
    ordinal = integer(json, QStringLiteral("ordinal"));
    delay_time_after_table_operation = string(json, QStringLiteral("delayTimeAfterTableOperation"));
    default_value = string(json, QStringLiteral("defaultValue"));
    date_format = string(json, QStringLiteral("dateFormat"));
    // A string enterType such as "1", the form a flow uses, gives 0 here.
    enter_type = integer(json, QStringLiteral("enterType"));
}
