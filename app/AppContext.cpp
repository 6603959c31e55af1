/*
 * Builds and tears down the single AppContext that theAppContext points to. init constructs the
 * three services, the two management windows, the main window with five dialogs parented to it,
 * and two unparented dialogs, then starts the task agent dialog's server selection. uninit deletes
 * the context and resets the global pointer. The widgets are released with deleteLater, so they
 * are destroyed when the event loop next handles deferred deletions, while the three services are
 * deleted at once.
 */
#include "app/AppContext.h"

#include "service/EnterCollectFlowService.h"
#include "service/SceneService.h"
#include "service/SystemConfigService.h"
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/FlowSelectDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/SceneCreateDialog.h"
#include "ui/shell/SceneMgmt.h"

AppContext* theAppContext = nullptr;

void AppContext::init()
{
    theAppContext = new AppContext;
    // On a worker: the window and the ports never wait on the assistant server.
    theAppContext->taskAgentDialog->startServerSelect();
}

void AppContext::uninit()
{
    if (theAppContext) {
        delete theAppContext;
        // Nulled so that a second uninit does nothing and code that checks theAppContext sees that
        // it is gone.
        theAppContext = nullptr;
    }
}

AppContext::AppContext()
{
    sceneService = new SceneService;
    enterCollectFlowService = new EnterCollectFlowService;
    systemConfigService = new SystemConfigService;
    sceneMgmt = new SceneMgmt(nullptr);
    flowMgmt = new FlowMgmt(nullptr);
    botWindow = new BotWindow(nullptr);
    // botWindow must already exist here, because it is the Qt parent of this dialog and the next
    // four.
    sceneCreateDialog = new SceneCreateDialog(botWindow);
    flowCreateDialog = new FlowCreateDialog(botWindow);
    combineFlowCreateDialog = new CombineFlowCreateDialog(botWindow);
    flowSelectDialog = new FlowSelectDialog(botWindow);
    helpInfoDialog = new HelpInfoDialog(botWindow);
    // These two dialogs have no parent, so the destructor has to schedule each of them itself.
    taskAgentDialog = new TaskAgentDialog(nullptr);
    handbookUploadDialog = new HandbookUploadDialog(nullptr);
}

AppContext::~AppContext()
{
    // The five dialogs parented by the main window go with it.
    botWindow->deleteLater();
    sceneMgmt->deleteLater();
    flowMgmt->deleteLater();
    taskAgentDialog->deleteLater();
    handbookUploadDialog->deleteLater();
    // The services are not QObjects scheduled for later, so they are freed at once, before the
    // deferred widget deletions run.
    delete sceneService;
    delete enterCollectFlowService;
    delete systemConfigService;
}
