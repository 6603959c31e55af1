/*
 * Registers the link's two flow id fields as text columns and its ordinal as an integer column,
 * its only non-text field.
 */
#include "model/EnterCollectFlow.h"

EnterCollectFlow::EnterCollectFlow() = default;

EnterCollectFlow::~EnterCollectFlow() = default;

void EnterCollectFlow::ormRegister(orm::Table<EnterCollectFlow>& t)
{
    t.text(QStringLiteral("enter_flow_id"), &EnterCollectFlow::enter_flow_id);
    t.text(QStringLiteral("collect_flow_id"), &EnterCollectFlow::collect_flow_id);
    t.integer(QStringLiteral("ordinal"), &EnterCollectFlow::ordinal);
}
