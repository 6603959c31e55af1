/*
 * ormRegister adds nothing, leaving Scene with only the columns Entity supplies.
 */
#include "model/Scene.h"

Scene::Scene() = default;

Scene::~Scene() = default;

void Scene::ormRegister(orm::Table<Scene>& t)
{
    Q_UNUSED(t);
}
