#pragma once

#include "model/FlowTag.h"

#include <QString>

// The page tags of flows (table FlowTag). Holds no state.
class FlowTagService
{
public:
    FlowTagService() {}

    // The first tag of the flow, or a default FlowTag (exist() false).
    FlowTag getByFlowId(QString flowId);
};
