#include "service/FlowInstService.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "app/util/VelmoraContextMgr.h"
#include "model/Flow.h"
#include "model/FlowStatusConst.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowRunState.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"
#include "service/OutsideChannel.h"
#include "service/WebSocketCommands.h"

#include <QJsonDocument>

#include <spdlog/spdlog.h>

namespace
{
// When this program started, in the form of the records' dates: records
// opened before it belong to an earlier program.
const QString PROGRAM_START = DateUtil::now();

// The flow and, for a combined flow, its members: what a run of it involves.
QStringList flowAndMembers(const QString& flowId)
{
    FlowService flows;
    QStringList flowIds{flowId};
    if (flows.get(flowId).type == FlowTypeConst::COMBINE) {
        for (const dao::model::Flow& member : flows.listSubFlows(flowId))
            flowIds << member.code;
    }
    return flowIds;
}

// Starts what the series registered under the flow awaits next, now that the
// run it awaited is over (or will never come): the next member of a combined
// flow, else the next sheet row; with neither the series ends.
void moveSeriesOn(const QString& flowId, VelmoraContext* context)
{
    // A member deleted while the series ran is no part of it any more: it
    // is passed over, never started.
    QStringList passedOver;
    while (!context->subFlowIds.isEmpty() && !orm::existById<dao::model::Flow>(context->subFlowIds.first())) {
        passedOver << context->subFlowIds.takeFirst();
        spdlog::info("FlowInstService: member {} of {} no longer exists, passed over",
                     passedOver.last().toStdString(), context->flowId.toStdString());
    }
    if (!passedOver.isEmpty())
        FlowRunState::instance()->notifyChanged(passedOver);

    if (!context->subFlowIds.isEmpty()) {
        // A combined flow's series: the next member's run is awaited now.
        const QString nextId = context->subFlowIds.takeFirst();
        // Values only for the steps stored now: the extension may have
        // deleted one since the series was started.
        const QMap<QString, QVariant> params = FlowScriptService::keepStored(context->params);
        const bool isFileUpload = context->isFileUpload;
        VelmoraContextMgr::moveVelmoraContext(flowId, nextId);
        FlowService().startFlow(nextId, params, isFileUpload);
    } else if (!context->pendingParams.isEmpty() && orm::existById<dao::model::Flow>(flowId)) {
        // The next queued sheet row of the same flow (rows of a flow deleted
        // meanwhile are let go: nothing would run them).
        const QMap<QString, QVariant> params = FlowScriptService::keepStored(context->pendingParams.takeFirst());
        const bool isFileUpload = context->isFileUpload;
        FlowService().startFlow(flowId, params, isFileUpload);
    } else {
        // The series is over: the flow it was started from rests now.
        const QString startedFrom = context->flowId;
        VelmoraContextMgr::removeVelmoraContext(flowId);
        FlowRunState::instance()->notifyChanged({startedFrom});
    }
}
}

FlowInst FlowInstService::add(QJsonObject& body)
{
    const QString flowId = body.value(QStringLiteral("flowId")).toString();
    QString pageId = body.value(QStringLiteral("pageId")).toString();
    if (StringUtil::isEmpty(pageId))
        pageId = flowId;

    dao::model::Flow flow;
    flow.code = flowId;
    orm::ignore(SQLiteHelper::get(flow), "optional"); // an unknown flow leaves its fields empty

    FlowInst flowInst;
    flowInst.code = StringUtil::createUuid();
    flowInst.create_date = DateUtil::now();
    flowInst.flow_code = flowId;
    flowInst.flow_name = flow.name;
    flowInst.status = FlowStatusConst::RUNNING;
    flowInst.start_page_id = pageId;
    flowInst.browser_type = flow.browser_type;
    flowInst.system_url = flow.system_url;
    flowInst.system_title = flow.system_title;
    if (!SQLiteHelper::add(flowInst)) {
        // No record stands for the run: the extension is answered that the
        // write failed and gets no id to report the run's end with. The start
        // stays open, so the flow still counts as running and the user can
        // stop it from its tab, and a series keeps waiting for a run that
        // has a record.
        spdlog::error("FlowInstService::add() run record {} not stored", flowInst.code.toStdString());
        return flowInst;
    }

    // The start this program sent is now this run.
    FlowRunState::instance()->markReported(flowId);

    // The first run reported while a series of the flow awaits its run is
    // that run.
    if (VelmoraContext* context = VelmoraContextMgr::getVelmoraContext(flowId)) {
        if (context->runId.isEmpty())
            context->runId = flowInst.code;
    }
    return flowInst;
}

FlowInst FlowInstService::stop(QString& flowInstId)
{
    FlowInst flowInst;
    flowInst.code = flowInstId;
    if (!SQLiteHelper::get(flowInst) || flowInst.status != FlowStatusConst::RUNNING)
        return flowInst;

    FlowRunState* state = FlowRunState::instance();
    const QString flowId = flowInst.flow_code;
    const QString endedAt = state->unclosedRunEnd(flowInst.code);
    flowInst.status = FlowStatusConst::STOP;
    flowInst.end_date = endedAt.isEmpty() ? DateUtil::now() : endedAt;
    const bool closed = SQLiteHelper::update(flowInst);
    if (!endedAt.isEmpty()) {
        // The run's end was taken in when it was first reported, and the
        // series moved on then: this stop only closes the record, or the
        // next run of the series would start beside the one just started.
        if (closed) {
            state->forgetUnclosedRun(flowInst.code);
            state->notifyChanged({flowId});
        }
        return flowInst;
    }
    // A refused close still moves the series on: the extension has ended the
    // run, and the user expects the next one. The record stays "running" in
    // the database, so the flow counts as running until the user stops it
    // from its tab, which closes the record again.
    if (!closed) {
        spdlog::error("FlowInstService::stop() run record {} stays open in the database", flowInstId.toStdString());
        state->markUnclosedRun(flowInst.code, flowInst.end_date);
    }

    // The flow's start has ended with its run (a start of the next queued run
    // below counts anew).
    state->release(flowId);

    // Move the queued series of the flow on.
    VelmoraContext* context = VelmoraContextMgr::getVelmoraContext(flowId);
    if (!context)
        return flowInst;
    if (!context->runId.isEmpty() && context->runId != flowInst.code) {
        // Another run of the flow: the series' own run is still going.
        spdlog::warn("FlowInstService::stop() run {} is not the queued series' run {}; the series waits",
                     flowInst.code.toStdString(), context->runId.toStdString());
        return flowInst;
    }
    context->runId.clear();
    moveSeriesOn(flowId, context);
    return flowInst;
}

void FlowInstService::StopFlowInsts(QList<FlowInst>& flowInsts)
{
    for (FlowInst& flowInst : flowInsts) {
        QString code = flowInst.code;
        stop(code);
        notification(flowInst);
    }
}

QList<FlowInst> FlowInstService::listRunningByFlowId(QString& flowId)
{
    QList<FlowInst> rows;
    orm::ignore(orm::fetchByQuery(orm::Query()
                                      .equals(QStringLiteral("flow_code"), flowId)
                                      .equals(QStringLiteral("status"), FlowStatusConst::RUNNING),
                                  rows),
                "empty");
    return rows;
}

bool FlowInstService::isFlowRunning(const QString& flowId)
{
    const QStringList flowIds = flowAndMembers(flowId);
    FlowRunState* state = FlowRunState::instance();
    for (QString id : flowIds) {
        if (state->hasOpenStart(id) || VelmoraContextMgr::isInSeries(id))
            return true;
        for (const FlowInst& running : listRunningByFlowId(id)) {
            if (running.create_date >= PROGRAM_START)
                return true;
        }
    }
    return false;
}

bool FlowInstService::isUploadRun(const QString& flowId)
{
    if (FlowRunState::instance()->hasOpenStart(flowId))
        return FlowRunState::instance()->startedWithUpload(flowId);
    const VelmoraContext* context = VelmoraContextMgr::getVelmoraContext(flowId);
    return context && context->isFileUpload;
}

void FlowInstService::stopByFlowId(QString& flowId)
{
    // What counts as a run of the flow (isFlowRunning) is released, so that
    // the flow can be started again: a combined flow's members with it.
    const QStringList flowIds = flowAndMembers(flowId);
    // The series first: with their registrations gone, the closes below start
    // no further run.
    QStringList changed = flowIds;
    // The run a series of the flow awaits is the flow's run and stops with
    // it, also when it is the run of a member deleted meanwhile (no longer
    // listed among the members).
    QStringList toStop = flowIds;
    for (const QString& id : flowIds) {
        QStringList awaited;
        const QStringList involved = VelmoraContextMgr::removeSeriesInvolving(id, &awaited);
        if (!involved.isEmpty())
            spdlog::info("FlowInstService::stopByFlowId() queued runs of {} dropped", id.toStdString());
        changed << involved;
        toStop << awaited;
    }
    toStop.removeDuplicates();
    // What the extension has not received yet it must never run.
    withdrawUnsentStarts(toStop);
    for (QString id : toStop) {
        // A start the extension never reported has no record to close and
        // nothing the extension could be told to stop.
        FlowRunState::instance()->release(id);
        QList<FlowInst> running = listRunningByFlowId(id);
        StopFlowInsts(running);
    }
    FlowRunState::instance()->notifyChanged(changed);
}

void FlowInstService::withdrawUnsentStarts(const QStringList& flowIds)
{
    if (flowIds.isEmpty())
        return;
    const QStringList withdrawn = OutsideChannel::current().withdrawStarts(flowIds);
    FlowRunState* state = FlowRunState::instance();
    for (const QString& flowId : withdrawn) {
        // Nobody got the start, so no run of it will be reported.
        if (!state->isAwaitingReport(flowId))
            continue;
        state->release(flowId);
        // A series still waiting for that run (a combined flow whose member
        // was deleted) goes on without it, as it would after the run.
        VelmoraContext* context = VelmoraContextMgr::getVelmoraContext(flowId);
        if (context && context->runId.isEmpty()) {
            spdlog::info("FlowInstService: the start of {} was withdrawn; its series goes on",
                         flowId.toStdString());
            moveSeriesOn(flowId, context);
        }
    }
}

QList<FlowInst> FlowInstService::searchFlowInst(const QString& flowName)
{
    QList<FlowInst> rows;
    if (flowName.isEmpty())
        orm::ignore(orm::fetchAll(rows), "empty");
    else
        orm::ignore(orm::fetchByQuery(
                        orm::Query().like(QStringLiteral("flow_name"), QLatin1Char('%') + flowName + QLatin1Char('%')), rows),
                    "empty");
    return rows;
}

void FlowInstService::notification(FlowInst& flowInst)
{
    QJsonObject data;
    data.insert(QStringLiteral("flowId"), flowInst.flow_code);
    data.insert(QStringLiteral("flowInstId"), flowInst.code);
    data.insert(QStringLiteral("pageId"), flowInst.start_page_id);
    QJsonObject message;
    message.insert(QStringLiteral("cmd"), STOP_FLOW);
    message.insert(QStringLiteral("data"), data);
    const QString text = QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
    OutsideChannel::current().sendToExtension(text);
}
