#pragma once

#include "model/Entity.h"

// The parameter choices last used in a flow's run dialog, one row per flow and kind.
class FlowParamMapping : public Entity
{
public:
    static constexpr const char* ORM_NAME = "FlowParamMapping";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<FlowParamMapping>& t);

    FlowParamMapping();
    FlowParamMapping(const FlowParamMapping&) = default;
    FlowParamMapping& operator=(const FlowParamMapping&) = default;
    ~FlowParamMapping() override;

    QString flow_code;
    QString flow_name;
    QString browser_type;
    QString sheet_name;
    QString script_param_mapping;
    QString type;
};
