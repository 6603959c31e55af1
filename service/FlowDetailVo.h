#pragma once

#include "model/Flow.h"
#include "model/FlowTag.h"
#include "service/FlowScriptVo.h"

#include <QJsonObject>
#include <QList>

// A flow with its steps (canonical order) and its page tag; a default tag
// (no id) when the flow has none.
class FlowDetailVo
{
public:
    FlowDetailVo() = default;

    // {"basicInfo": flow form, "flowTag": tag form, "scripts": [step views]}
    QJsonObject toJson() const;

    dao::model::Flow basicInfo;
    QList<FlowScriptVo> scripts;
    FlowTag flowTag;
};
