/*
 * Builds CollectParam's JSON from Entity's keys plus four more, sending flow_code and script_code
 * as flowId and scriptId.
 */
#include "model/CollectParam.h"

QJsonObject CollectParam::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("flowId"), flow_code);
    json.insert(QStringLiteral("scriptId"), script_code);
    json.insert(QStringLiteral("colIndex"), col_index);
    json.insert(QStringLiteral("colValue"), col_value);
    return json;
}
