/*
 * Works on scenes through the scene service in the app context, or through a function-local
 * fallback service when there is none. At start-up all scenes are put in the main window's tree
 * first and their flows after, so each scene's entry exists before its flows are added.
 * createScene turns a null name into an empty one, refuses a name that is already taken, and
 * inserts a fresh UUID code with the current date. Removal reads the tree's selection, asks for
 * confirmation only when the scene has flows, deletes in the service, and changes the tree only
 * after that delete succeeds.
 */
#include "ui/shell/SceneMgmt.h"

#include "app/AppContext.h"
#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "service/FlowService.h"
#include "service/SceneService.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <spdlog/spdlog.h>

namespace
{
// QMessageBox::Close: the box of a scene with flows answers OK or Close.
constexpr int BUTTON_CLOSE = 0x00200000;

BotWindow* mainWindow()
{
    // Null when there is no app context, so every caller bails out before touching the tree.
    return theAppContext ? theAppContext->botWindow : nullptr;
}

QString plainName(const QString& name)
{
    return name.isNull() ? QString(QLatin1String("")) : name;
}

SceneService& sceneService()
{
    // The fallback object is made on first use and lives until the program ends.
    static SceneService own;
    return theAppContext && theAppContext->sceneService ? *theAppContext->sceneService : own;
}

bool findSceneByName(Scene& scene, const QString& name)
{
    return sceneService().findByName(scene, name);
}
}

SceneMgmt::SceneMgmt(QObject* parent) : QObject(parent)
{
}

void SceneMgmt::loadAllScenesAndFlows()
{
    BotWindow* window = mainWindow();
    if (!window)
        return;
    QList<Scene> scenes;
    sceneService().list(scenes);
    for (const Scene& scene : scenes)
        window->createScene(scene.code, scene.name);
    FlowService flowService;
    // A second pass, run only after every scene has its entry.
    for (const Scene& scene : scenes) {
        QList<dao::model::Flow> flows;
        flowService.listByScene(scene.code, flows);
        for (const dao::model::Flow& flow : flows)
            window->createFlow(flow.code, flow.scene_code, flow.name, flow.type);
    }
}

bool SceneMgmt::createScene(QString& sceneId, const QString& typedName, const QString& description)
{
    // A null name would be stored as NULL, which no name lookup finds.
    const QString name = plainName(typedName);
    Scene existing;
    if (findSceneByName(existing, name))
        return false;
    Scene scene;
    scene.code = StringUtil::createUuid();
    scene.name = name;
    scene.description = description;
    scene.create_date = DateUtil::now();
    // On failure the ORM's last error is logged and sceneId keeps its old value.
    if (!SQLiteHelper::add(scene)) {
        spdlog::error("SceneMgmt::createScene() 保存失败 {}", orm::lastError().toStdString());
        return false;
    }
    sceneId = scene.code;
    return true;
}

bool SceneMgmt::getSceneIdAndCreateSceneIfNone(QString& sceneId, const QString& typedName)
{
    const QString name = plainName(typedName);
    Scene existing;
    if (findSceneByName(existing, name)) {
        sceneId = existing.code;
        // Here false means "found, not created", with sceneId set to the existing scene.
        return false;
    }
    // A scene created by name alone gets an empty description.
    return createScene(sceneId, name, QLatin1String(""));
}

bool SceneMgmt::removeSelectedScene()
{
    BotWindow* window = mainWindow();
    if (!window)
        return false;
    BotResourceItem* item = window->getSelectedResourceItem();
    if (!item || item->getType() != BotResourceItem::TYPE_SCENE)
        return false;
    const QString id = item->getId();

    QList<dao::model::Flow> flows;
    FlowService().listByScene(id, flows);

    if (!flows.isEmpty()) {
        MessagePresenter::Request question;
        question.kind = MessagePresenter::Kind::Warning;
        question.title = QStringLiteral("提示");
        question.text = QStringLiteral("当前包含子级流程业务，删除时将连同流程一起删除，是否确认删除?");
        question.buttons = MessagePresenter::Ok | BUTTON_CLOSE;
        question.defaultButton = MessagePresenter::Ok;
        // Any answer other than Ok, including Close, leaves everything in place and still returns
        // true.
        if (MessagePresenter::present(question).button != MessagePresenter::Ok)
            return true;
    }

    // The scene and its flows leave the database together or not at all; the
    // tree follows only a committed delete. The flows' deletes are told like
    // any other: their tabs and entries go, and open pages drop them.
    const bool deleted = sceneService().deleteWithFlows(id);
    if (!deleted) {
        // No parent is given, so the presenter shows the box over the main window while it is
        // shown.
        MessagePresenter::warning(nullptr, QStringLiteral("删除场景"), QStringLiteral("删除失败"),
                                  MessagePresenter::Ok);
        return false;
    }
    // Runs only after a successful delete, so the tree never loses a scene the database still
    // holds.
    window->removeScene(id);
    return true;
}
