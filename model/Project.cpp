/*
 * Maps Project's eight text fields to columns of the same names; the base Entity columns are not
 * registered here.
 */
#include "model/Project.h"

Project::Project() = default;

Project::~Project() = default;

void Project::ormRegister(orm::Table<Project>& t)
{
    t.text(QStringLiteral("applyer"), &Project::applyer);
    t.text(QStringLiteral("url"), &Project::url);
    t.text(QStringLiteral("system_title"), &Project::system_title);
    t.text(QStringLiteral("type"), &Project::type);
    t.text(QStringLiteral("browser_type"), &Project::browser_type);
    t.text(QStringLiteral("flow_id"), &Project::flow_id);
    t.text(QStringLiteral("flow_name"), &Project::flow_name);
    t.text(QStringLiteral("send_status"), &Project::send_status);
}
