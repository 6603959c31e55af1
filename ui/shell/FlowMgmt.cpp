#include "ui/shell/FlowMgmt.h"

#include "app/AppContext.h"
#include "app/util/MessagePresenter.h"
#include "bridge/BrowserLauncher.h"
#include "bridge/BrowserUtil.h"
#include "bridge/WebSocketCommands.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "model/Flows.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowInstService.h"
#include "service/FlowService.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <spdlog/spdlog.h>

const QString FlowMgmt::ERR_NAME_EMPTY = QStringLiteral("请输入流程名称。");
const QString FlowMgmt::ERR_NAME_TAKEN = QStringLiteral("流程名称已存在，请尝试其他流程名称。");
const QString FlowMgmt::ERR_NO_SCENE = QStringLiteral("请选择业务场景。");
const QString FlowMgmt::ERR_SAVE_FAILED = QStringLiteral("保存失败");
const QString FlowMgmt::ERR_DELETE_FAILED = QStringLiteral("删除失败");
const QString FlowMgmt::RUNNING_TITLE = QStringLiteral("提示");
const QString FlowMgmt::RUNNING_TEXT = QStringLiteral("该流程正在运行，请先停止运行后再启动。");
const QString FlowMgmt::FLOW_GONE_TITLE = QStringLiteral("警告");
const QString FlowMgmt::FLOW_GONE_TEXT = QStringLiteral("流程不存在，可能已被删除。");
const QString FlowMgmt::NO_MEMBERS_TITLE = QStringLiteral("警告");
const QString FlowMgmt::NO_MEMBERS_TEXT = QStringLiteral("子任务不存在，无法运行");

namespace
{
BotWindow* mainWindow()
{
    return theAppContext ? theAppContext->botWindow : nullptr;
}

// The selected tree entry when it is a flow entry, else null.
BotResourceItem* selectedFlowItem()
{
    BotWindow* window = mainWindow();
    if (!window)
        return nullptr;
    BotResourceItem* item = window->getSelectedResourceItem();
    if (!item || item->getType() != BotResourceItem::TYPE_FLOW)
        return nullptr;
    return item;
}
}

FlowMgmt::FlowMgmt(QObject* parent) : QObject(parent)
{
}

bool FlowMgmt::refusedWhileRunning(const QString& flowId, QWidget* parent)
{
    if (!FlowInstService().isFlowRunning(flowId))
        return false;
    spdlog::info("FlowMgmt: 流程 {} 正在运行，不再启动", flowId.toStdString());
    MessagePresenter::warning(parent, RUNNING_TITLE, RUNNING_TEXT, MessagePresenter::Ok);
    return true;
}

bool FlowMgmt::refusedWhenGone(const QString& flowId, QWidget* parent)
{
    if (!flowId.isEmpty() && orm::existById<dao::model::Flow>(flowId))
        return false;
    spdlog::warn("FlowMgmt: 流程不存在 {}", flowId.toStdString());
    MessagePresenter::warning(parent, FLOW_GONE_TITLE, FLOW_GONE_TEXT, MessagePresenter::Ok);
    return true;
}

bool FlowMgmt::refusedWithoutMembers(const dao::model::Flow& flow, QWidget* parent)
{
    if (flow.type != FlowTypeConst::COMBINE || FlowService().hasRunnableMember(flow.code))
        return false;
    spdlog::warn("FlowMgmt: 组合流程没有可运行的子流程 {}", flow.code.toStdString());
    MessagePresenter::warning(parent, NO_MEMBERS_TITLE, NO_MEMBERS_TEXT, MessagePresenter::Ok);
    return true;
}

int FlowMgmt::startFlowView(dao::model::Flow flow)
{
    spdlog::info("@FlowMgmt::startFlowView 流程启动");
    if (refusedWhenGone(flow.code) || refusedWhileRunning(flow.code) || refusedWithoutMembers(flow))
        return 0;
    const bool pop = shouldPop(flow.code);
    spdlog::info("是否需要弹启动页：{}：", pop);
    if (!pop) {
        spdlog::info("@0.1 不弹窗直接启动流程：{}", pop);
        FlowService().startFlow(flow.code, QMap<QString, QVariant>(), false);
        return 1;
    }

    spdlog::info("1.启动流程类型：{}", flow.type.toStdString());
    if (flow.type == FlowTypeConst::COLLECT || flow.type == FlowTypeConst::COLLECT_TODO
        || flow.type == FlowTypeConst::VERIFY) {
        spdlog::info("1.1 StartCollectFlowForm");
        // Parentless: the run dialog is a top-level window of its own; it is
        // released once exec() has returned.
        std::unique_ptr<StartCollectFlowForm> form(new StartCollectFlowForm(nullptr));
        form->setWindowTitle(QStringLiteral("直接运行"));
        form->setTips(QStringLiteral("查询条件:"),
                      QStringLiteral("修订时勾选了“关键字段”，则在“字段内容”列输入内容作为采集数据时的查询条件。"));
        form->SetFlow(flow);
        MessagePresenter::checkNoWriteScope(QStringLiteral("run dialog"));
        return form->exec();
    }

    spdlog::info("1.2 StartFlowForm");
    std::unique_ptr<StartFlowForm> form(new StartFlowForm(nullptr));
    form->setWindowTitle(QStringLiteral("直接运行"));
    form->setEnterModIsUploadFile(false);
    form->SetFlow(flow);
    MessagePresenter::checkNoWriteScope(QStringLiteral("run dialog"));
    return form->exec();
}

int FlowMgmt::startFlowViewByUploadFile(dao::model::Flow flow)
{
    spdlog::info("@FlowMgmt::startFlowViewByUploadFile 上传文件启动流程");
    if (refusedWhenGone(flow.code) || refusedWhileRunning(flow.code) || refusedWithoutMembers(flow))
        return 0;
    std::unique_ptr<StartFlowForm> form(new StartFlowForm(nullptr));
    form->setWindowTitle(QStringLiteral("上传文件"));
    form->setEnterModIsUploadFile(true);
    form->SetFlow(flow);
    MessagePresenter::checkNoWriteScope(QStringLiteral("upload dialog"));
    return form->exec();
}

bool FlowMgmt::startSelectedFlow()
{
    spdlog::info("@FlowMgmt::startSelectedFlow");
    BotResourceItem* item = selectedFlowItem();
    if (!item)
        return false;
    dao::model::Flow flow;
    flow.code = item->getId();
    // Without a row the flow carries only its id; the start then says that
    // it is gone and starts nothing.
    if (!SQLiteHelper::get(flow))
        spdlog::warn("FlowMgmt::startSelectedFlow() 流程不存在 {}", flow.code.toStdString());
    startFlowView(flow);
    return true;
}

bool FlowMgmt::shouldPop(const QString& flowId)
{
    FlowService service;
    const dao::model::Flow flow = service.get(flowId);
    if (flow.type == FlowTypeConst::VERIFY)
        return false;
    return service.existKeyField(flowId);
}

QString FlowMgmt::startRevisionMessage(const QString& flowId)
{
    QJsonObject data;
    data.insert(QStringLiteral("flowId"), flowId);
    QJsonObject message;
    message.insert(QStringLiteral("cmd"), START_REVISION);
    message.insert(QStringLiteral("data"), data);
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void FlowMgmt::startRecord(const QString& flowId)
{
    // A deleted flow is not recorded again: nothing opens, nothing is sent.
    if (refusedWhenGone(flowId))
        return;
    const dao::model::Flow flow = FlowService().get(flowId);
    // The browser helpers take the type by reference and may change it.
    QString browserType = flow.browser_type;
    WebSocketMessageProcessor* channel = WebSocketMessageProcessor::getInstance();
    if (BrowserUtil::isBrowserRunning(browserType) && !channel->existValidClient()) {
        // A browser without the extension would ignore the message; the
        // extension is loaded only by a browser that this program starts.
        MessagePresenter::warning(nullptr, QStringLiteral("警告"),
                                  QStringLiteral("浏览器插件未安装，请关闭浏览器后重试"), MessagePresenter::Ok);
        return;
    }
    // Opened (and raised) off the GUI thread's way when the browser has to
    // be looked for; the message waits in the outbox meanwhile.
    BrowserLauncher::instance()->open({flow.system_url}, flow.browser_type);
    channel->sendMessageToAll(startRevisionMessage(flowId));
}

bool FlowMgmt::openFlow(const QString& flowId)
{
    if (BotWindow* window = mainWindow())
        window->openFlow(flowId);
    return true;
}

namespace
{
// The checks before a new flow is written; false with the reason in `err`.
bool checkNewFlow(const dao::model::Flow& flow, QString& err)
{
    if (flow.name.isEmpty()) {
        err = FlowMgmt::ERR_NAME_EMPTY;
        return false;
    }
    dao::model::Flow other;
    if (FlowService().findByName(other, flow.name)) {
        err = FlowMgmt::ERR_NAME_TAKEN;
        return false;
    }
    // A flow without a stored scene would have no row in the tree, neither now
    // nor after a restart, and could not be removed from the window.
    if (flow.scene_code.isEmpty() || !orm::existById<Scene>(flow.scene_code)) {
        err = FlowMgmt::ERR_NO_SCENE;
        return false;
    }
    return true;
}

// The checks before an existing flow is written; as above.
bool checkChangedFlow(const dao::model::Flow& flow, QString& err)
{
    if (flow.name.isEmpty()) {
        err = FlowMgmt::ERR_NAME_EMPTY;
        return false;
    }
    dao::model::Flow other;
    if (FlowService().findByNameNotId(other, flow.name, flow.code)) {
        err = FlowMgmt::ERR_NAME_TAKEN;
        return false;
    }
    return true;
}

void showNewFlow(const dao::model::Flow& flow)
{
    if (BotWindow* window = mainWindow()) {
        window->createFlow(flow.code, flow.scene_code, flow.name, flow.type);
        window->openFlow(flow.code);
    }
}
}

bool FlowMgmt::createFlow(dao::model::Flow& flow, QString& err)
{
    if (!checkNewFlow(flow, err))
        return false;
    if (!SQLiteHelper::add(flow)) {
        spdlog::error("FlowMgmt::createFlow() 保存失败 {} {}", flow.code.toStdString(), orm::lastError().toStdString());
        err = ERR_SAVE_FAILED;
        return false;
    }
    showNewFlow(flow);
    return true;
}

bool FlowMgmt::createFlowWithSubFlows(dao::model::Flow& flow, QString& err, QList<dao::model::Flow>& subFlows)
{
    if (!checkNewFlow(flow, err))
        return false;
    // The row and its links go in together: an enter flow linked to half its
    // list (or to none) would run with the wrong data.
    bool stored = false;
    {
        orm::Transaction tx;
        orm::ignore(SQLiteHelper::add(flow), "scoped"); // the commit reports it
        if (!subFlows.isEmpty())
            FlowService().addSubFlows(flow, subFlows);
        stored = tx.commit();
    }
    if (!stored) {
        spdlog::error("FlowMgmt::createFlowWithSubFlows() 保存失败 {} {}", flow.code.toStdString(),
                      orm::lastError().toStdString());
        err = ERR_SAVE_FAILED;
        return false;
    }
    showNewFlow(flow);
    return true;
}

bool FlowMgmt::updateFlow(dao::model::Flow& flow, QString& err)
{
    if (!checkChangedFlow(flow, err))
        return false;
    if (!SQLiteHelper::update(flow)) {
        spdlog::error("FlowMgmt::updateFlow() 保存失败 {} {}", flow.code.toStdString(), orm::lastError().toStdString());
        err = ERR_SAVE_FAILED;
        return false;
    }
    if (BotWindow* window = mainWindow())
        window->updateFlow(flow.code, flow.name, flow.type);
    return true;
}

bool FlowMgmt::updateFlowWithSubFlows(dao::model::Flow& flow, QString& err, QList<dao::model::Flow>& subFlows)
{
    if (!checkChangedFlow(flow, err))
        return false;
    // The row, the old links out and the listed ones in as one change: a
    // failure keeps the stored row and links, and the tree as it was.
    bool stored = false;
    {
        orm::Transaction tx;
        orm::ignore(SQLiteHelper::update(flow), "scoped"); // the commit reports it
        EnterCollectFlowService().delByParentFlowId(flow.code);
        FlowService().addSubFlows(flow, subFlows);
        stored = tx.commit();
    }
    if (!stored) {
        spdlog::error("FlowMgmt::updateFlowWithSubFlows() 保存失败 {} {}", flow.code.toStdString(),
                      orm::lastError().toStdString());
        err = ERR_SAVE_FAILED;
        return false;
    }
    if (BotWindow* window = mainWindow())
        window->updateFlow(flow.code, flow.name, flow.type);
    return true;
}

bool FlowMgmt::removeSelectedFlow()
{
    BotResourceItem* item = selectedFlowItem();
    if (!item)
        return false;
    const QString id = item->getId();
    // The row goes first: the entry leaves the tree only when the database
    // no longer holds the flow. Open pages that list it (a combined flow's
    // members, a run dialog's steps) drop it as soon as it is gone.
    if (!FlowService().deleteFlow(id)) {
        spdlog::error("FlowMgmt::removeSelectedFlow() 删除失败 {} {}", id.toStdString(), orm::lastError().toStdString());
        MessagePresenter::warning(nullptr, QStringLiteral("删除流程"), ERR_DELETE_FAILED, MessagePresenter::Ok);
        return false;
    }
    if (BotWindow* window = mainWindow()) {
        window->closeFlow(id);
        window->removeFlow(id);
    }
    return true;
}

QList<FlowScript> FlowMgmt::listAllKeyFields(const QString& flowId)
{
    return FlowService().listAllKeyFields(flowId);
}

void FlowMgmt::genDefaultName(QString& name)
{
    const QString prefix = QStringLiteral("流程") + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    QList<dao::model::Flow> flows;
    FlowService().findByNameLeftLike(flows, prefix);
    for (int i = 1; i <= 99; ++i) {
        const QString candidate = prefix + QString::asprintf("%02d", i);
        if (!Flows::containName(flows, candidate)) {
            name = candidate;
            return;
        }
    }
    name = QLatin1String("");
}

bool FlowMgmt::updateSelectedFlow()
{
    spdlog::info("@FlowMgmt::startSelectedFlow");
    return selectedFlowItem() != nullptr;
}
