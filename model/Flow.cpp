/*
 * Registers the fifteen own fields of dao::model::Flow as columns: the thirteen QString fields as
 * text, and is_open_browser and is_reversion as boolean.
 */
#include "model/Flow.h"

namespace dao::model
{
Flow::Flow() = default;

Flow::~Flow() = default;

void Flow::ormRegister(orm::Table<Flow>& t)
{
    t.text(QStringLiteral("system_title"), &Flow::system_title);
    t.text(QStringLiteral("system_url"), &Flow::system_url);
    t.text(QStringLiteral("system_icon"), &Flow::system_icon);
    // The type column holds one of the FlowTypeConst strings, and enter_type below holds one of
    // the EnterTypeConst strings.
    t.text(QStringLiteral("type"), &Flow::type);
    t.text(QStringLiteral("source_flow_code"), &Flow::source_flow_code);
    t.text(QStringLiteral("browser_type"), &Flow::browser_type);
    t.text(QStringLiteral("scene_code"), &Flow::scene_code);
    t.text(QStringLiteral("execution_cycle"), &Flow::execution_cycle);
    t.text(QStringLiteral("ip"), &Flow::ip);
    t.boolean(QStringLiteral("is_open_browser"), &Flow::is_open_browser);
    t.text(QStringLiteral("storage_mode"), &Flow::storage_mode);
    t.text(QStringLiteral("storage_path"), &Flow::storage_path);
    // The column name is spelled frenquency, like the field; any other string here would map the
    // field to a different column.
    t.text(QStringLiteral("frenquency"), &Flow::frenquency);
    t.text(QStringLiteral("enter_type"), &Flow::enter_type);
    t.boolean(QStringLiteral("is_reversion"), &Flow::is_reversion);
}
}
