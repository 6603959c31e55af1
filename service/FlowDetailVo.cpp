/*
 * Serialises a flow detail by nesting the flow's, the tag's and each step's own JSON forms under
 * three keys.
 */
#include "service/FlowDetailVo.h"

#include "model/json/QxJsonUtil.h"

QJsonObject FlowDetailVo::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("basicInfo"), basicInfo.toJson());
    json.insert(QStringLiteral("flowTag"), flowTag.toJson());
    json.insert(QStringLiteral("scripts"), QxJsonUtil::toJsonArray(scripts));
    return json;
}
