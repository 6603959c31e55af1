#pragma once

#include "bridge/ResponseResult.h"

#include <QJsonObject>
#include <QString>

// The extension's step command "addFlowScript". Stateless; the dispatcher
// builds one for each call.
class FlowScriptController
{
public:
    FlowScriptController() {}

    // Stores a recorded step with its parameters, all of it or nothing;
    // answers with the new step, or writeFailed() when the database refused.
    ResponseResult addScript(QJsonObject body);

    // Not used by any command; each answers success() and does nothing.
    ResponseResult listScript(QString flowId);
    ResponseResult delScript(QJsonObject body);
    ResponseResult updateScript(QJsonObject body);
    ResponseResult getScript(QJsonObject body);
};
