/*
 * Turns a step into the view served with a flow: the constructor copies the step and empties two
 * members, and toJson adds the view's lists and check fields to the step's own JSON form.
 */
#include "service/FlowScriptVo.h"

#include "model/json/QxJsonUtil.h"

#include <QJsonArray>

FlowScriptVo::FlowScriptVo(const FlowScript& step) : FlowScript(step)
{
    // The step views served with a flow leave these two out.
    description = QString();
    delay_time_after_table_operation = QString();
}

QJsonObject FlowScriptVo::toJson() const
{
    // Starts from the step's own form, so each key inserted below replaces any entry of the same
    // name.
    QJsonObject json = FlowScript::toJson();
    json.insert(QStringLiteral("tableHeads"), QxJsonUtil::toJsonArray(tableHeads));
    json.insert(QStringLiteral("collectParams"), QxJsonUtil::toJsonArray(collectParams));
    json.insert(QStringLiteral("analysisFields"), QxJsonUtil::toJsonArray(analysisFields));
    QJsonArray values;
    for (const QString& v : dictValues)
        values.append(v);
    json.insert(QStringLiteral("dictValues"), values);
    json.insert(QStringLiteral("mappingAnalyField"), mappingAnalyField);
    json.insert(QStringLiteral("type"), type);
    json.insert(QStringLiteral("verifyMode"), verifyMode);
    json.insert(QStringLiteral("verifyId"), verifyId);
    json.insert(QStringLiteral("verifyName"), verifyName);
    json.insert(QStringLiteral("dictId"), dictId);
    json.insert(QStringLiteral("verifyRule"), verifyRule);
    // An invalid value, or one holding a number such as 5, leaves "value" out of the JSON
    // entirely.
    if (value.type() == QVariant::String)
        json.insert(QStringLiteral("value"), value.toString());
    return json;
}
