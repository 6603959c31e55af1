#include "service/FlowService.h"

#include "app/util/StringUtil.h"
#include "model/EnterCollectFlow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowScriptService.h"
#include "service/FlowTagService.h"

#include <QJsonValue>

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
    orm::fetchByQuery(query, flows);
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
    SQLiteHelper::get(flow);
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
    for (const EnterCollectFlow& link : EnterCollectFlowService().listByEnterFlowId(enterFlowId)) {
        QString linkedId = link.collect_flow_id;
        details.append(getFlow(linkedId));
    }
    return details;
}

QList<dao::model::Flow> FlowService::listSubFlows(const QString& parentFlowId)
{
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

void FlowService::addSubFlows(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows)
{
    QJsonArray ids;
    for (const dao::model::Flow& subFlow : subFlows)
        ids.append(subFlow.code);
    EnterCollectFlowService().addSubFlows(flow.code, ids);
}

dao::model::Flow FlowService::addCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows)
{
    SQLiteHelper::add(flow);
    addSubFlows(flow, subFlows);
    return flow;
}

dao::model::Flow FlowService::editCombineFlow(dao::model::Flow& flow, QList<dao::model::Flow>& subFlows)
{
    SQLiteHelper::update(flow);
    // Old links out and new links in as one change: a combined flow must never
    // be left with half a member list.
    orm::Transaction tx;
    EnterCollectFlowService().delByParentFlowId(flow.code);
    addSubFlows(flow, subFlows);
    if (!tx.commit())
        spdlog::error("FlowService::editCombineFlow() 子流程保存失败，保留原有子流程 {} {}", flow.code.toStdString(),
                      orm::lastError().toStdString());
    return flow;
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
