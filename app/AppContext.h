/*
 * Declares the application context that the global theAppContext points to. It is a set of public
 * pointers to windows, dialogs, managers and services, each null until the constructor fills it.
 * The static init and uninit create and destroy the one instance.
 */
#pragma once

class BotWindow;
class SceneCreateDialog;
class FlowCreateDialog;
class CombineFlowCreateDialog;
class FlowSelectDialog;
class HelpInfoDialog;
class TaskAgentDialog;
class HandbookUploadDialog;
class SceneMgmt;
class FlowMgmt;
class SceneService;
class EnterCollectFlowService;
class SystemConfigService;

// The application context: the long-lived windows, managers and services
// through which the user interface reaches itself.
class AppContext
{
public:
    static void init();
    static void uninit();

    AppContext();
    virtual ~AppContext();

    BotWindow* botWindow = nullptr;
    SceneCreateDialog* sceneCreateDialog = nullptr;
    FlowCreateDialog* flowCreateDialog = nullptr;
    CombineFlowCreateDialog* combineFlowCreateDialog = nullptr;
    FlowSelectDialog* flowSelectDialog = nullptr;
    HelpInfoDialog* helpInfoDialog = nullptr;
    TaskAgentDialog* taskAgentDialog = nullptr;
    HandbookUploadDialog* handbookUploadDialog = nullptr;
    SceneMgmt* sceneMgmt = nullptr;
    FlowMgmt* flowMgmt = nullptr;
    SceneService* sceneService = nullptr;
    EnterCollectFlowService* enterCollectFlowService = nullptr;
    SystemConfigService* systemConfigService = nullptr;
};

// Null before AppContext::init and again after uninit.
extern AppContext* theAppContext;
