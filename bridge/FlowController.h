#pragma once

#include "bridge/ResponseResult.h"

#include <QJsonObject>
#include <QString>

// The extension's flow commands: list, read, add, delete and update flows.
// Stateless; the dispatcher builds one for each call. A write or commit the
// database refuses is logged and answered with ResponseResult::writeFailed();
// deleting a flow that is not there is a success.
class FlowController
{
public:
    FlowController() {}

    // "flowList": every flow of the type, as an array of flow JSON.
    ResponseResult listFlow(QString& flowType);

    // "flowDetail": the FlowDetailVo of the body's "id"; a collect flow that
    // delivers to the to-do list is shown with the type "collectTodo".
    ResponseResult getFlow(QJsonObject& body);

    // "addFlow": stores the body as a new flow (new id and creation date)
    // and links the body's "collectFlowIds" to it in array order.
    ResponseResult addFlow(QJsonObject& body);

    // "deleteFlow": deletes the flow row of the body's "id" (only that row).
    ResponseResult delFlow(QJsonObject& body);

    // "updateFlow": writes the members the body carries into the flow of its
    // "id"; members it does not carry keep their stored values. Answers with
    // the flow as it now stands.
    ResponseResult updateFlow(QJsonObject& body);
};
