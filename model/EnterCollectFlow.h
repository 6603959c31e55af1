/*
 * Declares EnterCollectFlow, an Entity that joins two flows through the text fields enter_flow_id
 * and collect_flow_id, with an int ordinal that is 0 on a new link until it is set.
 */
#pragma once

#include "model/Entity.h"

// One link from a parent flow to a sub-flow.
class EnterCollectFlow : public Entity
{
public:
    static constexpr const char* ORM_NAME = "EnterCollectFlow";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<EnterCollectFlow>& t);

    EnterCollectFlow();
    EnterCollectFlow(const EnterCollectFlow&) = default;
    EnterCollectFlow& operator=(const EnterCollectFlow&) = default;
    ~EnterCollectFlow() override;

    QString enter_flow_id;
    QString collect_flow_id;
    int ordinal = 0;
};
