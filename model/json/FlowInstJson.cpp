/*
 * Writes a flow instance as JSON: Entity's keys, then nine camel-case keys, with flow_code going
 * out as flowId and start_page_id as startPageId.
 */
#include "model/FlowInst.h"

QJsonObject FlowInst::toJson() const
{
    QJsonObject json = Entity::toJson();
    json.insert(QStringLiteral("flowId"), flow_code);
    json.insert(QStringLiteral("flowName"), flow_name);
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("flowType"), flow_type);
    json.insert(QStringLiteral("startPageId"), start_page_id);
    json.insert(QStringLiteral("endDate"), end_date);
    json.insert(QStringLiteral("browserType"), browser_type);
    json.insert(QStringLiteral("systemUrl"), system_url);
    json.insert(QStringLiteral("systemTitle"), system_title);
    return json;
}
