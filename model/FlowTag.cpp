/*
 * Registers FlowTag's four own fields as text columns: the flow_code link, the iframe and locator
 * paths, and the expectation.
 */
#include "model/FlowTag.h"

FlowTag::FlowTag() = default;

FlowTag::~FlowTag() = default;

void FlowTag::ormRegister(orm::Table<FlowTag>& t)
{
    t.text(QStringLiteral("flow_code"), &FlowTag::flow_code);
    t.text(QStringLiteral("iframe_xpath"), &FlowTag::iframe_xpath);
    t.text(QStringLiteral("locator_path"), &FlowTag::locator_path);
    t.text(QStringLiteral("expectation"), &FlowTag::expectation);
}
