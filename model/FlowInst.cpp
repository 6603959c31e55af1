/*
 * Registers FlowInst's nine own fields as text columns, dates included, because end_date is a
 * QString like the inherited create_date.
 */
#include "model/FlowInst.h"

FlowInst::FlowInst() = default;

FlowInst::~FlowInst() = default;

void FlowInst::ormRegister(orm::Table<FlowInst>& t)
{
    t.text(QStringLiteral("flow_code"), &FlowInst::flow_code);
    t.text(QStringLiteral("flow_name"), &FlowInst::flow_name);
    // The status column holds one of the FlowStatusConst strings, "running" or "stop".
    t.text(QStringLiteral("status"), &FlowInst::status);
    t.text(QStringLiteral("flow_type"), &FlowInst::flow_type);
    t.text(QStringLiteral("start_page_id"), &FlowInst::start_page_id);
    t.text(QStringLiteral("end_date"), &FlowInst::end_date);
    t.text(QStringLiteral("browser_type"), &FlowInst::browser_type);
    t.text(QStringLiteral("system_url"), &FlowInst::system_url);
    t.text(QStringLiteral("system_title"), &FlowInst::system_title);
}
