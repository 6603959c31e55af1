#pragma once

#include "model/Entity.h"

// Stored table kept for existing databases; nothing reads or writes it.
class SceneFlow : public Entity
{
public:
    static constexpr const char* ORM_NAME = "SceneFlow";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<SceneFlow>& t);

    SceneFlow();
    SceneFlow(const SceneFlow&) = default;
    SceneFlow& operator=(const SceneFlow&) = default;
    ~SceneFlow() override;

    QString sceneCode;
    QString flowCode;
    int ordinal = 0;
};
