#include "ui/shell/SceneMgmt.h"

#include "app/AppContext.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/shell/BotWindow.h"

SceneMgmt::SceneMgmt(QObject* parent) : QObject(parent)
{
}

void SceneMgmt::loadAllScenesAndFlows()
{
    if (!theAppContext || !theAppContext->botWindow || !theAppContext->sceneService)
        return;
    QList<Scene> scenes;
    theAppContext->sceneService->list(scenes);
    for (const Scene& scene : scenes)
        theAppContext->botWindow->addSceneItem(scene.code, scene.name);
    FlowService flowService;
    for (const Scene& scene : scenes) {
        QList<dao::model::Flow> flows;
        flowService.listByScene(scene.code, flows);
        for (const dao::model::Flow& flow : flows)
            theAppContext->botWindow->addFlowItem(scene.code, flow.code, flow.name);
    }
}
