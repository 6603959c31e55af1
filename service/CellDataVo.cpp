/*
 * Fills a cell view from one JSON cell object sent by the extension, reading each key through the
 * shared lenient JSON readers.
 */
#include "service/CellDataVo.h"

#include "model/json/JsonRead.h"

void CellDataVo::fromJson(const QJsonObject& json)
{
    code = JsonRead::string(json, QStringLiteral("code"));
    value = JsonRead::string(json, QStringLiteral("value"));
    colIndex = JsonRead::integer(json, QStringLiteral("colIndex"));
    scriptId = JsonRead::string(json, QStringLiteral("scriptId"));
    scriptName = JsonRead::string(json, QStringLiteral("scriptName"));
}
