#include "service/SceneService.h"

#include "model/SQLiteHelper.h"

bool SceneService::list(QList<Scene>& scenes)
{
    scenes.clear();
    QList<Scene> rows;
    orm::ignore(orm::executeQuery(QStringLiteral("select * from scene"), {}, rows), "empty");
    scenes.append(rows);
    return true;
}

bool SceneService::findByName(Scene& scene, const QString& name)
{
    QList<Scene> rows;
    orm::ignore(orm::fetchByQuery(orm::Query().equals(QStringLiteral("name"), name), rows), "empty");
    if (rows.isEmpty())
        return false;
    const Scene& first = rows.first();
    scene.code = first.code;
    scene.name = first.name;
    scene.description = first.description;
    scene.create_date = first.create_date;
    return true;
}
