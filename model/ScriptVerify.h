#pragma once

#include "model/Entity.h"

// The check attached to a step (at most one per step).
class ScriptVerify : public Entity
{
public:
    static constexpr const char* ORM_NAME = "ScriptVerify";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<ScriptVerify>& t);

    ScriptVerify();
    ScriptVerify(const ScriptVerify&) = default;
    ScriptVerify& operator=(const ScriptVerify&) = default;
    ~ScriptVerify() override;

    QString script_id;
    QString verify_id;
    QString verify_type;
};
