#include "service/SceneService.h"

#include "model/SQLiteHelper.h"
#include "service/FlowService.h"

#include <spdlog/spdlog.h>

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

bool SceneService::deleteWithFlows(const QString& sceneId)
{
    QStringList flowIds;
    {
        orm::Transaction tx;
        // Read inside the scope: a flow the extension added to the scene
        // meanwhile goes with it rather than stay without a scene.
        QList<dao::model::Flow> flows;
        FlowService().listByScene(sceneId, flows);
        Scene scene;
        scene.code = sceneId;
        orm::ignore(SQLiteHelper::del(scene), "scoped"); // the commit reports it
        for (const dao::model::Flow& flow : flows) {
            orm::ignore(SQLiteHelper::del(flow), "scoped");
            flowIds << flow.code;
        }
        // Leaving the scope without a commit rolls every delete back.
        if (!tx.commit()) {
            spdlog::error("SceneService::deleteWithFlows() 删除失败 {} {}", sceneId.toStdString(),
                          orm::lastError().toStdString());
            return false;
        }
    }
    // Told once the scope has ended: the pages may open boxes.
    FlowService::flowsDeleted(flowIds);
    return true;
}
