#pragma once

#include "model/Entity.h"

// One task (work item) made from collected rows; `name` is the task's name.
class Project : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Project";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<Project>& t);

    Project();
    Project(const Project&) = default;
    Project& operator=(const Project&) = default;
    ~Project() override;

    QString applyer;
    QString url;
    QString system_title;
    QString type;
    QString browser_type;
    QString flow_id;
    QString flow_name;
    QString send_status;
};
