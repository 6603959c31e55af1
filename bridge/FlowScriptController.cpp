#include "bridge/FlowScriptController.h"

#include "service/FlowScriptService.h"

ResponseResult FlowScriptController::addScript(QJsonObject body)
{
    const FlowScript step = FlowScriptService().addScript(body);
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
