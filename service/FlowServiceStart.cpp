// Starting runs of a flow: the start commands sent to the extension and the
// queue of a combined flow's members.
#include "service/FlowService.h"

#include "app/util/VelmoraContextMgr.h"
#include "bridge/BrowserUtil.h"
#include "bridge/WebSocketCommands.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <spdlog/spdlog.h>

namespace
{
// Serialises {"cmd": cmd, "data": data} compactly and broadcasts it.
void broadcast(const QString& cmd, const QJsonObject& data)
{
    QJsonObject message;
    message.insert(QStringLiteral("cmd"), cmd);
    message.insert(QStringLiteral("data"), data);
    // Compact form gives the whole message as one line of JSON with no indentation.
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    WebSocketMessageProcessor::getInstance()->sendMessageToAll(text);
}
}

void FlowService::startFlow(const QString& flowId, QMap<QString, QVariant> params, bool isFileUpload)
{
    dao::model::Flow flow;
    flow.code = flowId;
    // SQLiteHelper::get fills the rest of the flow by its code. When it fails, nothing is opened
    // or sent and no combined queue is made.
    if (!SQLiteHelper::get(flow)) {
        spdlog::warn("FlowService::startFlow() flow not found {}", flowId.toStdString());
        return;
    }

    bool isNumber = false;
    // The frequency is stored as text. "5" gives 5 and a timed collect, while "" or "abc" fail to
    // parse and become 0, so timingCollect is false. "-3" parses to -3 and is not timed either.
    int frenquency = flow.frenquency.toInt(&isNumber, 10);
    if (!isNumber)
        frenquency = 0;
    const bool timingCollect = frenquency > 0;

    if (flow.type == FlowTypeConst::COMBINE) {
        QList<QString> memberIds;
        for (const dao::model::Flow& member : listSubFlows(flowId)) {
            // A combined member would start a series of its own and can lead
            // back here through a cycle; only plain flows run in a series.
            if (member.type == FlowTypeConst::COMBINE) {
                spdlog::warn("FlowService::startFlow() combined flow {} skipped inside combined flow {}",
                             member.code.toStdString(), flowId.toStdString());
                continue;
            }
            memberIds.append(member.code);
        }
        // With no plain members, no context is created and nothing starts.
        if (memberIds.isEmpty())
            return;

        // The context is registered under the first member's id before that member is started, so
        // it is already in place when the member's start goes out.
        auto* context = new VelmoraContext();
        context->flowId = flowId;
        context->params = params;
        context->isFileUpload = isFileUpload;
        context->subFlowIds = memberIds;
        // takeFirst leaves only the members still to run: members A, B, C give a context keyed by
        // A with subFlowIds [B, C].
        const QString firstId = context->subFlowIds.takeFirst();
        VelmoraContextMgr::addVelmoraContext(firstId, context);
        // The recursion is one level deep, since combined members were filtered out above.
        startFlow(firstId, params, isFileUpload);
        return;
    }

    QList<dao::model::Flow> linkedFlows;
    // The links are read once and serve both for the pages opened and for the collectFlowIds list.
    if (flow.type == FlowTypeConst::ENTER)
        linkedFlows = listSubFlows(flowId);
    // For a file upload, only the enter flow's own system is opened.
    if (flow.type == FlowTypeConst::ENTER && !isFileUpload) {
        // Open the business system of every feeding collect flow first.
        for (dao::model::Flow& linked : linkedFlows)
            BrowserUtil::openBrowser(linked.browser_type, linked.system_url);
    }
    BrowserUtil::openBrowser(flow.browser_type, flow.system_url);
    // The flow's own browser is opened last and then raised, after any feeding systems.
    BrowserUtil::windowraise(flow.browser_type);

    const QJsonArray keyFields = convertTo(params);
    if (flow.type == FlowTypeConst::ENTER) {
        QJsonArray collectFlowIds;
        for (const dao::model::Flow& linked : linkedFlows)
            collectFlowIds.append(linked.code);
        sendStartEnterFlowMsg(flowId, keyFields, keyFields, collectFlowIds, isFileUpload);
    } else if (flow.type == FlowTypeConst::COLLECT || flow.type == FlowTypeConst::COLLECT_TODO) {
        sendStartCollectFlowMsg(flowId, keyFields, flow.storage_mode, flow.storage_path, frenquency, timingCollect);
    } else if (flow.type == FlowTypeConst::VERIFY) {
        sendVerifyFlowMsg(flowId);
    }
}

// QMap iterates in ascending key order, so {"s2": 5, "s1": "x"} gives
// [{"scriptId":"s1","value":"x"}, {"scriptId":"s2","value":5}]. An empty map gives an empty array.
QJsonArray FlowService::convertTo(const QMap<QString, QVariant>& params)
{
    QJsonArray array;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        QJsonObject entry;
        entry.insert(QStringLiteral("scriptId"), it.key());
        entry.insert(QStringLiteral("value"), QJsonValue::fromVariant(it.value()));
        array.append(entry);
    }
    return array;
}

void FlowService::sendStartCollectFlowMsg(const QString& flowId, const QJsonArray& keyFields,
                                          const QString& storageMode, const QString& storagePath,
                                          const int& frenquency, const bool& timingCollect)
{
    QJsonObject data;
    data.insert(QStringLiteral("flowId"), flowId);
    data.insert(QStringLiteral("keyFields"), keyFields);
    data.insert(QStringLiteral("storageMode"), storageMode);
    data.insert(QStringLiteral("storagePath"), storagePath);
    data.insert(QStringLiteral("frenquency"), frenquency);
    data.insert(QStringLiteral("timingCollect"), timingCollect);
    broadcast(START_COLLECT_FLOW, data);
}

void FlowService::sendStartEnterFlowMsg(const QString& flowId, const QJsonArray& collectData,
                                        const QJsonArray& keyFields, const QJsonArray& collectFlowIds,
                                        const bool& isFileUpload)
{
    QJsonObject data;
    // The enter command names the flow under "enterFlowId", unlike the "flowId" of the other
    // commands.
    data.insert(QStringLiteral("enterFlowId"), flowId);
    data.insert(QStringLiteral("collectData"), collectData);
    data.insert(QStringLiteral("keyFields"), keyFields);
    data.insert(QStringLiteral("collectFlowIds"), collectFlowIds);
    data.insert(QStringLiteral("isFileUpload"), isFileUpload);
    broadcast(START_ENTER_FLOW, data);
}

void FlowService::sendVerifyFlowMsg(const QString& flowId)
{
    QJsonObject data;
    data.insert(QStringLiteral("flowId"), flowId);
    broadcast(START_VERIFY_FLOW, data);
}
