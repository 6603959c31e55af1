/*
 * Registers FlowTask's seven own fields, all QString, as text columns, so the two flow ids, the
 * task id, status and result are all stored as text.
 */
#include "model/FlowTask.h"

FlowTask::FlowTask() = default;

FlowTask::~FlowTask() = default;

void FlowTask::ormRegister(orm::Table<FlowTask>& t)
{
    t.text(QStringLiteral("enter_flow_id"), &FlowTask::enter_flow_id);
    t.text(QStringLiteral("collect_flow_id"), &FlowTask::collect_flow_id);
    t.text(QStringLiteral("keyword"), &FlowTask::keyword);
    t.text(QStringLiteral("status"), &FlowTask::status);
    t.text(QStringLiteral("result"), &FlowTask::result);
    t.text(QStringLiteral("start_page_id"), &FlowTask::start_page_id);
    t.text(QStringLiteral("enter_task_id"), &FlowTask::enter_task_id);
}
