/*
 * Answers the extension's flow commands by turning the request body into a Flow with fromJson,
 * passing it to FlowService, SQLiteHelper or EnterCollectFlowService, and wrapping the outcome in
 * a ResponseResult. Reads answer with JSON built by toJson. Writes answer writeFailed() when the
 * database refuses them. addFlow runs its inserts inside one orm::Transaction so that the flow row
 * and its sub-flow links commit together. updateFlow merges the body over the stored row and then
 * writes it in one update.
 */
#include "bridge/FlowController.h"

#include "app/util/DateUtil.h"
#include "app/util/StringUtil.h"
#include "bridge/BridgeLog.h"
#include "bridge/PartialUpdate.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "model/StorageModeConst.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowService.h"

#include <QDebug>
#include <QJsonArray>

#include <spdlog/spdlog.h>

using dao::model::Flow;

ResponseResult FlowController::listFlow(QString& flowType)
{
    qDebug() << "获取流程列表FlowController::listFlow" << BridgeLog::clip(flowType);
    QJsonArray array;
    for (const Flow& flow : FlowService().listByType(flowType))
        array.append(flow.toJson());
    return ResponseResult::success(QVariant(array));
}

ResponseResult FlowController::getFlow(QJsonObject& body)
{
    Flow flow;
    // Only the code that fromJson reads from the body is used here; every other member of the body
    // is ignored.
    flow.fromJson(body);
    FlowDetailVo detail = FlowService().getFlow(flow.code);
    // The extension tells a collect flow that feeds the to-do list by this type;
    // the stored flow keeps "collect".
    if (detail.basicInfo.type == FlowTypeConst::COLLECT && detail.basicInfo.storage_mode == StorageModeConst::TODO_LIST)
        detail.basicInfo.type = FlowTypeConst::COLLECT_TODO;
    return ResponseResult::success(QVariant(detail.toJson()));
}

ResponseResult FlowController::addFlow(QJsonObject& body)
{
    Flow flow;
    flow.fromJson(body);
    // The code and the creation date are set after fromJson, so they replace whatever the body
    // carried, and an add never reuses a code taken from the body.
    flow.code = StringUtil::createUuid();
    flow.create_date = DateUtil::now();
    // The flow and its links are stored together or not at all.
    orm::Transaction tx;
    orm::ignore(SQLiteHelper::add(flow), "scoped"); // the commit reports it
    // The links are made under the new code. When the body has no "collectFlowIds" array,
    // toArray() gives an empty array, so addSubFlows is passed nothing to link.
    EnterCollectFlowService().addSubFlows(flow.code, body.value(QStringLiteral("collectFlowIds")).toArray());
    if (!tx.commit()) {
        spdlog::error("FlowController::addFlow() flow {} not stored", flow.code.toStdString());
        return ResponseResult::writeFailed();
    }
    return ResponseResult::success(QVariant(flow.toJson()));
}

ResponseResult FlowController::delFlow(QJsonObject& body)
{
    Flow flow;
    flow.fromJson(body);
    // A flow that is not there is deleted all the same; a refused delete is
    // told. Only the row goes; pages that list the flow are told it is gone.
    if (!FlowService().deleteFlow(flow.code))
        return ResponseResult::writeFailed();
    return ResponseResult::success();
}

ResponseResult FlowController::updateFlow(QJsonObject& body)
{
    Flow sent;
    sent.fromJson(body);
    using M = PartialUpdate::Member<Flow>;
    // Each Member pairs a body key with one member pointer in one of its two slots and leaves the
    // other slot null; openBrowser and isReversion use the second slot. A body carrying only "id",
    // "name" and "openBrowser" changes just name and is_open_browser.
    Flow flow = PartialUpdate::mergeWithStored(sent, body,
        {M{"name", &Flow::name, nullptr},
         M{"description", &Flow::description, nullptr},
         M{"createDate", &Flow::create_date, nullptr},
         M{"systemTitle", &Flow::system_title, nullptr},
         M{"systemUrl", &Flow::system_url, nullptr},
         M{"systemIcon", &Flow::system_icon, nullptr},
         M{"type", &Flow::type, nullptr},
         M{"collectFlowId", &Flow::source_flow_code, nullptr},
         M{"browserType", &Flow::browser_type, nullptr},
         M{"sceneId", &Flow::scene_code, nullptr},
         M{"executionCycle", &Flow::execution_cycle, nullptr},
         M{"ip", &Flow::ip, nullptr},
         M{"openBrowser", nullptr, &Flow::is_open_browser},
         M{"storageMode", &Flow::storage_mode, nullptr},
         M{"storagePath", &Flow::storage_path, nullptr},
         M{"frenquency", &Flow::frenquency, nullptr},
         M{"enterType", &Flow::enter_type, nullptr},
         M{"isReversion", nullptr, &Flow::is_reversion}});
    // The merged flow is written whole. The answer echoes the merged flow rather than the body, so
    // the extension also gets the stored values of keys it left out.
    if (!SQLiteHelper::update(flow))
        return ResponseResult::writeFailed();
    return ResponseResult::success(QVariant(flow.toJson()));
}
