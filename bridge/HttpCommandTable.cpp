#include "bridge/HttpCommandTable.h"

#include "bridge/ExtensionCommands.h"
#include "bridge/HttpCommandNames.h"
#include "bridge/HttpServer.h"

// Every command name with the work it does. Each handler gets the request
// body already parsed as one JSON object.
void HttpCommandTable::registerAll(HttpServer& server)
{
    using namespace HttpCommand;

    // Commands the extension may send that do nothing here.
    const auto nothing = [](const QJsonObject&) { return ResponseResult(); };
    for (const QString& name : {START_IE, CLOSE_IE, FILE_UPLOAD, PARSE_PERSON_INFO})
        server.registerCommand(name, nothing);

    const auto acknowledge = [](const QJsonObject&) { return ResponseResult::success(); };
    for (const QString& name : {START_ENTER_FLOW_FROM_IE, GET_TASK_EXE_INFO, SEND_COLLECT_DATA, START_FLOW, STOP_FLOW,
                                CURRENT_VERSION, UPLOAD_CALLECT_DATA, SEND_PROJECT, SHOW, LOAD_CHROME_SCRIPT})
        server.registerCommand(name, acknowledge);

    // Commands that do work: flows, steps, tags, run records, results,
    // dictionaries and rules, screenshots, the mouse, the end of a recording.
    ExtensionCommands::registerAll(server);
}
