#pragma once

#include "model/Entity.h"

// Stored table kept for existing databases; nothing reads or writes it.
class FlowTask : public Entity
{
public:
    static constexpr const char* ORM_NAME = "FlowTask";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<FlowTask>& t);

    FlowTask();
    FlowTask(const FlowTask&) = default;
    FlowTask& operator=(const FlowTask&) = default;
    ~FlowTask() override;

    QString enter_flow_id;
    QString collect_flow_id;
    QString keyword;
    QString status;
    QString result;
    QString start_page_id;
    QString enter_task_id;
};
