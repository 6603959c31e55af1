/*
 * Names the values the extension puts in the `type` header of a POST to the command port, as
 * QString constants that HttpCommandTable registers with the server. Being inline, each constant
 * has one definition across every file that includes this header. Only the string value takes part
 * in matching; the constant's own name does not.
 */
#pragma once

#include <QString>

// Command names of the extension's command port (the `type` header of a
// POST). Compared with exact, case-sensitive equality. Kept in a namespace:
// some of them share their name and value with WebSocket commands.
namespace HttpCommand
{
// One of four names that HttpCommandTable registers with a handler returning a default-constructed
// ResponseResult rather than success(). CLOSE_IE, FILE_UPLOAD and PARSE_PERSON_INFO are the other
// three.
inline const QString START_IE = QStringLiteral("startIE");
inline const QString CLOSE_IE = QStringLiteral("closeIE");
inline const QString FILE_UPLOAD = QStringLiteral("fileUpload");
inline const QString FLOW_LIST = QStringLiteral("flowList");
inline const QString SEARCH_FLOW = QStringLiteral("searchFlow");
inline const QString ADD_FLOW = QStringLiteral("addFlow");
inline const QString DELETE_FLOW = QStringLiteral("deleteFlow");
inline const QString FLOW_DETAIL = QStringLiteral("flowDetail");
inline const QString ADD_FLOW_SCRIPT = QStringLiteral("addFlowScript");
inline const QString DEL_FLOW_SCRIPT = QStringLiteral("deleteFlowScript");
inline const QString PARSE_PERSON_INFO = QStringLiteral("parsePersonInfo");
inline const QString UPDATE_FLOW = QStringLiteral("updateFlow");
inline const QString UPDATE_SCRIPT_BY_FLOW = QStringLiteral("updateScriptByFlow");
// One of ten names that HttpCommandTable registers with a handler that only returns success(). The
// others are GET_TASK_EXE_INFO, SEND_COLLECT_DATA, START_FLOW, STOP_FLOW, CURRENT_VERSION,
// UPLOAD_CALLECT_DATA, SEND_PROJECT, SHOW and LOAD_CHROME_SCRIPT.
inline const QString START_ENTER_FLOW_FROM_IE = QStringLiteral("startEnterFlowFromIE");
inline const QString LIST_BY_ENTER_FLOW_ID = QStringLiteral("listByEnterFlowId");
inline const QString GET_TASK_EXE_INFO = QStringLiteral("getTaskExeInfo");
inline const QString SEND_COLLECT_DATA = QStringLiteral("sendCollectData");
inline const QString BASE64_UPLOADED = QStringLiteral("base64Uploaded");
inline const QString START_FLOW = QStringLiteral("startFlow");
inline const QString SEND_TODO_LIST = QStringLiteral("sendTodoList");
inline const QString STOP_FLOW = QStringLiteral("stopFlow");
inline const QString CURRENT_VERSION = QStringLiteral("currentVersion");
inline const QString CLICK = QStringLiteral("click");
inline const QString UPDATE_FLOW_SCRIPT = QStringLiteral("updateFlowScript");
inline const QString MOVE_SCRIPT = QStringLiteral("moveScript");
inline const QString ANALYZABLE_FILELD_LIST = QStringLiteral("analyzableFieldList");
inline const QString ADD_FLOW_INST = QStringLiteral("addFlowInst");
inline const QString STOP_FLOW_INST = QStringLiteral("stopFlowInst");
inline const QString SET_FLOW_TAG = QStringLiteral("setFlowTag");
inline const QString DELETE_FLOW_TAG = QStringLiteral("deleteFlowTag");
inline const QString UPDATE_FLOW_TAG = QStringLiteral("updateFlowTag");
inline const QString GET_FLOW_TAG_BY_FLOW_ID = QStringLiteral("getFlowTagByFlowId");
inline const QString LIST_DICT_TYPE = QStringLiteral("listDictType");
inline const QString LIST_VERIFY_RULE = QStringLiteral("listVerifyRule");
inline const QString GET_VERIFY_RULE = QStringLiteral("getVerifyRule");
inline const QString LIST_API = QStringLiteral("listApi");
inline const QString UPLOAD_CALLECT_DATA = QStringLiteral("uploadCollectData");
inline const QString GET_DICT_VALUE = QStringLiteral("getDictValue");
inline const QString DATE_CONVERT = QStringLiteral("dateConvert");
inline const QString SEND_PROJECT = QStringLiteral("sendProject");
inline const QString SHOW = QStringLiteral("show");
inline const QString LOAD_CHROME_SCRIPT = QStringLiteral("loadChromeScript");
// The value differs from the constant's name. ExtensionCommands describes "finishReversion" as the
// command that brings the window titled MAIN_WINDOW_TITLE to the front.
inline const QString REVERSION_FLOW = QStringLiteral("finishReversion");
// Has a name but no entry in the table: answered like any unknown command.
inline const QString GET_DICT_TYPEE = QStringLiteral("getDictType");
}
