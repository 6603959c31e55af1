#pragma once

#include "model/Entity.h"

// A business scene that groups flows; only the base columns.
class Scene : public Entity
{
public:
    static constexpr const char* ORM_NAME = "Scene";
    static constexpr int ORM_VERSION = 0;
    static void ormRegister(orm::Table<Scene>& t);

    Scene();
    Scene(const Scene&) = default;
    Scene& operator=(const Scene&) = default;
    ~Scene() override;
};
