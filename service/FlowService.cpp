#include "service/FlowService.h"

#include "app/util/StringUtil.h"
#include "app/util/VelmoraContextMgr.h"
#include "model/EnterCollectFlow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowEvents.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowScriptService.h"
#include "service/FlowTagService.h"
#include "service/OutsideChannel.h"
#include "service/WebSocketCommands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <spdlog/spdlog.h>

namespace
{
const QString COL_NAME = QStringLiteral("name");
const QString COL_TYPE = QStringLiteral("type");

// "%" + text + "%", matching names that contain the text.
QString containing(const QString& text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

QList<dao::model::Flow> fetchFlows(const orm::Query& query)
{
    QList<dao::model::Flow> flows;
    orm::ignore(orm::fetchByQuery(query, flows), "empty");
    return flows;
}
}

FlowService::FlowService() {}

FlowService::~FlowService() {}

// ---- reads -------------------------------------------------------------------

dao::model::Flow FlowService::get(const QString& flowId)
{
    dao::model::Flow flow;
    flow.code = flowId;
    orm::ignore(SQLiteHelper::get(flow), "optional"); // without a row only the code is set
    return flow;
}

FlowDetailVo FlowService::getFlow(QString& flowId)
{
    FlowDetailVo detail;
    detail.basicInfo = get(flowId);
    detail.scripts = FlowScriptService().listByFlow(detail.basicInfo);
    const FlowTag tag = FlowTagService().getByFlowId(flowId);
    if (tag.exist())
        detail.flowTag = tag;
    return detail;
}

QList<FlowDetailVo> FlowService::listByEnterFlowId(QString& enterFlowId)
{
    QList<FlowDetailVo> details;
    for (const dao::model::Flow& linked : listSubFlows(enterFlowId)) {
        QString linkedId = linked.code;
        details.append(getFlow(linkedId));
    }
    return details;
}

QList<dao::model::Flow> FlowService::listSubFlows(const QString& parentFlowId)
{
    // The one reading of a parent's links that the others build on: a link
    // whose flow is gone stays stored but names nothing to show or run.
    QList<dao::model::Flow> flows;
    for (const EnterCollectFlow& link : EnterCollectFlowService().listByEnterFlowId(parentFlowId)) {
        dao::model::Flow flow;
        flow.code = link.collect_flow_id;
        if (SQLiteHelper::get(flow))
            flows.append(flow);
    }
    return flows;
}

QList<FlowScript> FlowService::listAllKeyFields(const QString& flowId)
{
    FlowScriptService scripts;
    QList<FlowScript> keyFields = scripts.listKeyFields(flowId);
    for (const dao::model::Flow& subFlow : listSubFlows(flowId))
        keyFields.append(scripts.listKeyFields(subFlow.code));
    return keyFields;
}

bool FlowService::hasRunnableMember(const QString& combinedFlowId)
{
    // A combined member is never run inside a series (startFlow skips it).
    for (const dao::model::Flow& member : listSubFlows(combinedFlowId)) {
        if (member.type != FlowTypeConst::COMBINE)
            return true;
    }
    return false;
}

bool FlowService::existKeyField(const QString& flowId)
{
    return !listAllKeyFields(flowId).isEmpty();
}

QList<dao::model::Flow> FlowService::listByType(const QString& type)
{
    return fetchFlows(orm::Query().equals(COL_TYPE, type));
}

void FlowService::listByScene(const QString& sceneId, QList<dao::model::Flow>& flows)
{
    flows.clear();
    flows = fetchFlows(orm::Query().equals(QStringLiteral("scene_code"), sceneId));
}

bool FlowService::findByName(dao::model::Flow& flow, const QString& name)
{
    const QList<dao::model::Flow> flows = fetchFlows(orm::Query().equals(COL_NAME, name));
    if (flows.isEmpty())
        return false;
    flow = flows.first();
    return true;
}

bool FlowService::findByNameNotId(dao::model::Flow& flow, const QString& name, const QString& flowId)
{
    const QList<dao::model::Flow> flows =
        fetchFlows(orm::Query().equals(COL_NAME, name).notEquals(QStringLiteral("code"), flowId));
    if (flows.isEmpty())
        return false;
    flow = flows.first();
    return true;
}

bool FlowService::findByNameLeftLike(QList<dao::model::Flow>& flows, const QString& prefix)
{
    flows.clear();
    flows = fetchFlows(orm::Query().like(COL_NAME, prefix + QLatin1Char('%')));
    return true;
}

QList<dao::model::Flow> FlowService::searchByTypeAndName(const QString& type, const QString& name)
{
    orm::Query query;
    query.equals(COL_TYPE, type);
    if (!name.isEmpty())
        query.like(COL_NAME, containing(name));
    return fetchFlows(query);
}

QList<dao::model::Flow> FlowService::listSingleFlows(QString& name)
{
    orm::Query query;
    query.notEquals(COL_TYPE, FlowTypeConst::COMBINE);
    if (!StringUtil::isEmpty(name))
        query.like(COL_NAME, containing(name));
    return fetchFlows(query);
}

// ---- writes ------------------------------------------------------------------

bool FlowService::deleteFlow(const QString& flowId)
{
    dao::model::Flow flow;
    flow.code = flowId;
    if (!SQLiteHelper::del(flow))
        return false;
    flowsDeleted({flowId});
    return true;
}

void FlowService::flowsDeleted(const QStringList& flowIds)
{
    // The starts still waiting for the extension: the deleted flows' own and
    // those of the members the series started from them await.
    QStringList unsent = flowIds;
    for (const QString& flowId : flowIds) {
        QStringList awaited;
        const QStringList involved = VelmoraContextMgr::removeSeriesStartedFrom(flowId, &awaited);
        if (!involved.isEmpty()) {
            spdlog::info("FlowService::flowsDeleted() queued runs of {} let go", flowId.toStdString());
            FlowRunState::instance()->notifyChanged(involved);
        }
        unsent << awaited;
    }
    unsent.removeDuplicates();
    FlowInstService::withdrawUnsentStarts(unsent);
    for (const QString& flowId : flowIds)
        FlowEvents::instance()->tellDeleted(flowId);
}

void FlowService::addSubFlows(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows)
{
    QJsonArray ids;
    for (const dao::model::Flow& subFlow : subFlows)
        ids.append(subFlow.code);
    EnterCollectFlowService().addSubFlows(flow.code, ids);
}

dao::model::Flow FlowService::addCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows, bool* stored)
{
    // The flow and its member links are stored together or not at all.
    orm::Transaction tx;
    orm::ignore(SQLiteHelper::add(flow), "scoped"); // the scope's commit reports it
    addSubFlows(flow, subFlows);
    const bool committed = tx.commit();
    if (!committed)
        spdlog::error("FlowService::addCombineFlow() 组合流程未保存 {}", flow.code.toStdString());
    if (stored)
        *stored = committed;
    return flow;
}

dao::model::Flow FlowService::editCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows, bool* stored)
{
    // The row, the old links out and the new links in as one change: a
    // combined flow must never be left with half a member list.
    orm::Transaction tx;
    orm::ignore(SQLiteHelper::update(flow), "scoped"); // the scope's commit reports it
    EnterCollectFlowService().delByParentFlowId(flow.code);
    addSubFlows(flow, subFlows);
    const bool committed = tx.commit();
    if (!committed)
        spdlog::error("FlowService::editCombineFlow() 组合流程保存失败，保留原有流程与子流程 {}", flow.code.toStdString());
    if (stored)
        *stored = committed;
    return flow;
}

QList<dao::model::Flow> FlowService::listStored(const QList<dao::model::Flow>& flows)
{
    QList<dao::model::Flow> stored;
    for (const dao::model::Flow& flow : flows) {
        dao::model::Flow now;
        now.code = flow.code;
        if (SQLiteHelper::get(now))
            stored.append(now);
    }
    return stored;
}

namespace
{
// Splits the listed flows into those still stored and those gone. Runs inside
// the caller's transaction, so the answer holds for its writes.
void splitStored(const QList<dao::model::Flow>& flows, QList<dao::model::Flow>& stored,
                 QList<dao::model::Flow>& gone)
{
    for (const dao::model::Flow& flow : flows) {
        if (orm::existById<dao::model::Flow>(flow.code))
            stored.append(flow);
        else
            gone.append(flow);
    }
}

// The parent's old links out, one per listed flow in list order in; inside
// the caller's transaction.
void rewriteLinks(const QString& parentFlowId, const QList<dao::model::Flow>& subFlows)
{
    QList<QString> ids;
    for (const dao::model::Flow& subFlow : subFlows)
        ids.append(subFlow.code);
    EnterCollectFlowService links;
    links.delByParentFlowId(parentFlowId);
    links.addSubFlowIds(parentFlowId, ids);
}
}

FlowService::CheckedWrite FlowService::replaceSubFlows(const QString& parentFlowId,
                                                       const QList<dao::model::Flow>& subFlows, bool skipGone,
                                                       QList<dao::model::Flow>* goneTargets)
{
    orm::Transaction tx;
    if (!orm::existById<dao::model::Flow>(parentFlowId)) {
        spdlog::warn("FlowService::replaceSubFlows() flow gone, nothing written {}", parentFlowId.toStdString());
        return CheckedWrite::FlowGone;
    }
    QList<dao::model::Flow> stored;
    QList<dao::model::Flow> gone;
    splitStored(subFlows, stored, gone);
    if (goneTargets)
        *goneTargets = gone;
    if (!gone.isEmpty() && !skipGone) {
        spdlog::warn("FlowService::replaceSubFlows() {} linked flow(s) gone, nothing written {}", gone.size(),
                     parentFlowId.toStdString());
        return CheckedWrite::TargetGone;
    }
    rewriteLinks(parentFlowId, stored);
    if (!tx.commit()) {
        spdlog::error("FlowService::replaceSubFlows() links not stored {}", parentFlowId.toStdString());
        return CheckedWrite::Failed;
    }
    return CheckedWrite::Stored;
}

FlowService::CheckedWrite FlowService::updateColumns(const dao::model::Flow& changes, const QStringList& columns,
                                                     const QList<dao::model::Flow>* subFlows,
                                                     QList<dao::model::Flow>* goneTargets, dao::model::Flow* written)
{
    orm::Transaction tx;
    if (!orm::existById<dao::model::Flow>(changes.code)) {
        spdlog::warn("FlowService::updateColumns() flow gone, nothing written {}", changes.code.toStdString());
        return CheckedWrite::FlowGone;
    }
    if (columns.contains(COL_NAME)) {
        dao::model::Flow other;
        if (findByNameNotId(other, changes.name, changes.code))
            return CheckedWrite::NameTaken;
    }
    if (subFlows) {
        QList<dao::model::Flow> stored;
        QList<dao::model::Flow> gone;
        splitStored(*subFlows, stored, gone);
        if (goneTargets)
            *goneTargets = gone;
        if (!gone.isEmpty()) {
            spdlog::warn("FlowService::updateColumns() {} linked flow(s) gone, nothing written {}", gone.size(),
                         changes.code.toStdString());
            return CheckedWrite::TargetGone;
        }
    }
    orm::ignore(orm::update(changes, columns), "scoped"); // the commit reports it
    if (subFlows)
        rewriteLinks(changes.code, *subFlows);
    dao::model::Flow now;
    now.code = changes.code;
    orm::ignore(SQLiteHelper::get(now), "scoped"); // read back inside the scope: it exists
    if (!tx.commit()) {
        spdlog::error("FlowService::updateColumns() flow not stored {}", changes.code.toStdString());
        return CheckedWrite::Failed;
    }
    if (written)
        *written = now;
    return CheckedWrite::Stored;
}

void FlowService::updateScriptByFlowId(const QJsonObject& body)
{
    const QJsonValue scripts = body.value(QStringLiteral("scripts"));
    if (!scripts.isArray())
        return;
    FlowScriptService service;
    for (const QJsonValue& script : scripts.toArray())
        service.addScript(script.toObject());
}

// Starting runs: the start commands sent to the extension and the queue of
// a combined flow's members.

namespace
{
// Serialises the start command {"cmd": cmd, "data": data} of the flow
// compactly and broadcasts it; while it waits for the extension, a stop or
// delete of the flow can still withdraw it.
void broadcastStart(const QString& cmd, const QJsonObject& data, const QString& flowId)
{
    QJsonObject message;
    message.insert(QStringLiteral("cmd"), cmd);
    message.insert(QStringLiteral("data"), data);
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    OutsideChannel::current().sendStartToExtension(text, flowId);
}
}

void FlowService::startFlow(const QString& flowId, QMap<QString, QVariant> params, bool isFileUpload)
{
    dao::model::Flow flow;
    flow.code = flowId;
    if (!SQLiteHelper::get(flow)) {
        spdlog::warn("FlowService::startFlow() flow not found {}", flowId.toStdString());
        return;
    }

    bool isNumber = false;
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
        if (memberIds.isEmpty()) {
            // Callers say so before they get here (FlowService::hasRunnableMember).
            spdlog::warn("FlowService::startFlow() combined flow {} has no member to run", flowId.toStdString());
            return;
        }

        auto* context = new VelmoraContext();
        context->flowId = flowId;
        context->params = params;
        context->isFileUpload = isFileUpload;
        context->subFlowIds = memberIds;
        const QString firstId = context->subFlowIds.takeFirst();
        VelmoraContextMgr::addVelmoraContext(firstId, context);
        // The combined flow and its members still to run are part of a run
        // from now on; the first member's start tells its own.
        FlowRunState::instance()->notifyChanged(QStringList{flowId} + context->subFlowIds);
        startFlow(firstId, params, isFileUpload);
        return;
    }

    QList<dao::model::Flow> linkedFlows;
    if (flow.type == FlowTypeConst::ENTER)
        linkedFlows = listSubFlows(flowId);
    QList<QPair<QString, QString>> pages;
    if (flow.type == FlowTypeConst::ENTER && !isFileUpload) {
        // Open the business system of every feeding collect flow first.
        for (const dao::model::Flow& linked : linkedFlows)
            pages.append({linked.browser_type, linked.system_url});
    }
    pages.append({flow.browser_type, flow.system_url});
    // One piece of browser work per start: a browser that must first be
    // looked for is looked for once, and a missing one is reported once.
    OutsideChannel::current().openForRun(pages, flow.browser_type);

    const QJsonArray keyFields = convertTo(params);
    const bool sends = flow.type == FlowTypeConst::ENTER || flow.type == FlowTypeConst::COLLECT
                       || flow.type == FlowTypeConst::COLLECT_TODO || flow.type == FlowTypeConst::VERIFY;
    // The run counts from the moment its command goes out, not from the
    // extension's first report: a second start in between would run beside it.
    if (sends)
        FlowRunState::instance()->markStarted(flowId, isFileUpload);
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
    broadcastStart(START_COLLECT_FLOW, data, flowId);
}

void FlowService::sendStartEnterFlowMsg(const QString& flowId, const QJsonArray& collectData,
                                        const QJsonArray& keyFields, const QJsonArray& collectFlowIds,
                                        const bool& isFileUpload)
{
    QJsonObject data;
    data.insert(QStringLiteral("enterFlowId"), flowId);
    data.insert(QStringLiteral("collectData"), collectData);
    data.insert(QStringLiteral("keyFields"), keyFields);
    data.insert(QStringLiteral("collectFlowIds"), collectFlowIds);
    data.insert(QStringLiteral("isFileUpload"), isFileUpload);
    broadcastStart(START_ENTER_FLOW, data, flowId);
}

void FlowService::sendVerifyFlowMsg(const QString& flowId)
{
    QJsonObject data;
    data.insert(QStringLiteral("flowId"), flowId);
    broadcastStart(START_VERIFY_FLOW, data, flowId);
}
