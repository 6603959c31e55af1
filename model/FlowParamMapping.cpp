/*
 * Registers FlowParamMapping's six own fields, all QString, as text columns; script_param_mapping
 * is kept as a single text value.
 */
#include "model/FlowParamMapping.h"

FlowParamMapping::FlowParamMapping() = default;

FlowParamMapping::~FlowParamMapping() = default;

void FlowParamMapping::ormRegister(orm::Table<FlowParamMapping>& t)
{
    t.text(QStringLiteral("flow_code"), &FlowParamMapping::flow_code);
    t.text(QStringLiteral("flow_name"), &FlowParamMapping::flow_name);
    t.text(QStringLiteral("browser_type"), &FlowParamMapping::browser_type);
    t.text(QStringLiteral("sheet_name"), &FlowParamMapping::sheet_name);
    t.text(QStringLiteral("script_param_mapping"), &FlowParamMapping::script_param_mapping);
    t.text(QStringLiteral("type"), &FlowParamMapping::type);
}
