/*
 * Turns collect parameters sent as JSON into stored CollectParam rows tied to a flow and a step,
 * and reads them back by either code.
 */
#include "service/CollectParamService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "model/json/JsonRead.h"
#include "model/orm/Orm.h"

CollectParam CollectParamService::add(QString flowCode, QString scriptCode, const QJsonObject& json)
{
    using JsonRead::string;
    CollectParam param;
    param.name = string(json, QStringLiteral("name"));
    param.description = string(json, QStringLiteral("description"));
    // colIndex is read as text, so the column index is stored as a string.
    param.col_index = string(json, QStringLiteral("colIndex"));
    param.col_value = string(json, QStringLiteral("colValue"));
    param.code = StringUtil::createUuid();
    param.create_date = DateUtil::now();
    param.script_code = scriptCode;
    param.flow_code = flowCode;
    // The insert's outcome is discarded: the built parameter is returned whether or not a row was
    // stored.
    orm::ignore(orm::insert(param), "logged");
    return param;
}

void CollectParamService::batchAdd(QString flowCode, QString scriptCode, const QJsonArray& params)
{
    for (int i = 0; i < params.size(); ++i) {
        // Non-object elements are skipped; the others are stored in array order.
        if (params.at(i).isObject())
            add(flowCode, scriptCode, params.at(i).toObject());
    }
}

QList<CollectParam> CollectParamService::listByScriptId(const QString& scriptCode)
{
    return orm::fetchByQuery<CollectParam>(orm::Query().equals(QStringLiteral("script_code"), scriptCode));
}

QList<CollectParam> CollectParamService::listByFlow(const QString& flowCode)
{
    return orm::fetchByQuery<CollectParam>(orm::Query().equals(QStringLiteral("flow_code"), flowCode));
}
