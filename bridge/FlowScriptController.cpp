#include "bridge/FlowScriptController.h"

#include "model/orm/Orm.h"
#include "service/FlowScriptService.h"

#include <spdlog/spdlog.h>

ResponseResult FlowScriptController::addScript(QJsonObject body)
{
    // The step with its table heads, parameters, fields and check: stored
    // together or not at all, so a refused write leaves no half step.
    orm::Transaction tx;
    const FlowScript step = FlowScriptService().addScript(body);
    if (!tx.commit()) {
        spdlog::error("FlowScriptController::addScript() step {} not stored", step.code.toStdString());
        return ResponseResult::writeFailed();
    }
    return ResponseResult::success(QVariant(step.toJson()));
}

ResponseResult FlowScriptController::listScript(QString)
{
    return ResponseResult::success();
}

ResponseResult FlowScriptController::delScript(QJsonObject)
{
    return ResponseResult::success();
}

ResponseResult FlowScriptController::updateScript(QJsonObject)
{
    return ResponseResult::success();
}

ResponseResult FlowScriptController::getScript(QJsonObject)
{
    return ResponseResult::success();
}
