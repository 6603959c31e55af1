#include "bridge/ExtensionCommands.h"

#include "app/util/AppPaths.h"
#include "app/util/DateUtil.h"
#include "app/util/DetachedProcess.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "bridge/BridgeLog.h"
#include "bridge/BrowserUtil.h"
#include "bridge/FlowController.h"
#include "bridge/FlowScriptController.h"
#include "bridge/HttpCommandNames.h"
#include "bridge/HttpServer.h"
#include "bridge/PartialUpdate.h"
#include "bridge/ResponseResult.h"
#include "model/Dict.h"
#include "model/Flow.h"
#include "model/FlowInst.h"
#include "model/FlowScript.h"
#include "model/FlowStatusConst.h"
#include "model/FlowTag.h"
#include "model/SQLiteHelper.h"
#include "model/StorageModeConst.h"
#include "model/VerifyRule.h"
#include "model/json/JsonRead.h"
#include "model/json/QxJsonUtil.h"
#include "service/ApiService.h"
#include "service/DictService.h"
#include "service/DictTypeService.h"
#include "service/FlowInstService.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"
#include "service/FlowTagService.h"
#include "service/ProjectService.h"
#include "service/VerifyRuleService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>

#include <spdlog/spdlog.h>

namespace
{
QString g_screenshotBaseDir;

// What the user is told when the database refuses a command's write. Shown
// without waiting; while it is open, further refusals raise it instead of
// opening more.
const QString WRITE_REFUSED_TITLE = QStringLiteral("错误");
const QString WRITE_REFUSED_TEXT = QStringLiteral("数据库无法写入，请检查磁盘空间和文件权限");
// The reply to a delivery whose result file could not be written.
const QString RESULT_FILE_FAILED = QStringLiteral("结果文件保存失败");

QString text(const QJsonObject& body, const char* key)
{
    return JsonRead::string(body, QLatin1String(key));
}

// ---- screenshots ---------------------------------------------------------

// Saves the Base64 PNG of "imageBase64" as "<scriptId>.png" in the screenshot
// folder. Answers with the file's path, or with an empty message when nothing
// was saved (no image, an id that is no plain file name, a failed write).
ResponseResult base64Uploaded(const QJsonObject& body)
{
    const QString imageBase64 = text(body, "imageBase64");
    const QString scriptId = text(body, "scriptId");
    const ResponseResult nothingSaved = ResponseResult::success(QString(QLatin1String("")));

    const QByteArray bytes = QByteArray::fromBase64(imageBase64.toUtf8());
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImage image;
    if (!image.load(&buffer, "png"))
        return nothingSaved;
    if (!ExtensionCommands::isPlainScriptId(scriptId)) {
        spdlog::warn("base64Uploaded: step id refused as a file name ({} characters)", scriptId.size());
        return nothingSaved;
    }

    const QString folder = ExtensionCommands::screenshotDir();
    if (!QFileInfo(folder).isDir())
        QDir().mkdir(folder);
    const QString path = folder + QDir::separator() + scriptId + QStringLiteral(".png");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        spdlog::warn("base64Uploaded: screenshot not written to {}: {}", path.toStdString(),
                     file.errorString().toStdString());
        return nothingSaved;
    }
    return ResponseResult::success(path);
}

// ---- delivery of collected rows ----------------------------------------------

ResponseResult sendTodoList(const QJsonObject& body)
{
    QString flowId = text(body, "flowId");
    QJsonArray rows = body.value(QStringLiteral("data")).toArray();
    const QString storageMode = text(body, "storageMode");
    ProjectService service;
    if (storageMode == StorageModeConst::TODO_LIST) {
        // The delivery's tasks are stored together or not at all; rows whose
        // task exists are skipped, so a delivery sent again after a refusal
        // stores each task once.
        orm::Transaction tx;
        service.saveTodoList(flowId, rows);
        if (!tx.commit()) {
            spdlog::error("sendTodoList: tasks of flow {} not stored", BridgeLog::clip(flowId).toStdString());
            return ResponseResult::writeFailed();
        }
    } else {
        // Folder or address as the request names it, not as stored with the flow.
        QString storagePath = text(body, "storagePath");
        if (storageMode == StorageModeConst::LOCAL_FILE) {
            // No file (a missing folder, a full or closed file system): the
            // user has the warning, the extension the failure.
            if (service.saveToFile(flowId, storagePath, rows).isEmpty())
                return ResponseResult::fail(RESULT_FILE_FAILED);
        } else if (storageMode == StorageModeConst::API) {
            // Posted in the background: the outcome is logged, not known here.
            service.sendToApi(storagePath, rows);
        }
    }
    return ResponseResult::success();
}

// ---- mouse ---------------------------------------------------------------

// Clicks at ("x", "y"), "y" counted from the bottom edge of the primary screen.
ResponseResult click(const QJsonObject& body)
{
    const qint64 x = JsonRead::integer(body, QStringLiteral("x"));
    const qint64 y = JsonRead::integer(body, QStringLiteral("y"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QString failed = QStringLiteral("鼠标点击失败");
    if (!screen) {
        spdlog::warn("click: no screen");
        return ResponseResult::fail(failed);
    }
    const qint64 row = qint64(screen->geometry().height()) - y;
    const QStringList arguments = {QStringLiteral("mousemove"), QString::number(x), QString::number(row),
                                   QStringLiteral("click"), QStringLiteral("1")};
    if (!DetachedProcess::startDetached(QString::fromLatin1(BrowserNames::XDOTOOL), arguments))
        return ResponseResult::fail(failed);
    return ResponseResult::success();
}

// ---- tags ------------------------------------------------------------------

// Replaces the flow's tag with the body's tag under a new id.
ResponseResult setFlowTag(const QJsonObject& body)
{
    FlowTag tag;
    tag.fromJson(body);
    FlowTag current = FlowTagService().getByFlowId(tag.flow_code);
    tag.code = StringUtil::createUuid();
    tag.create_date = DateUtil::now();
    // The old tag goes only when the new one is stored.
    orm::Transaction tx;
    if (current.exist())
        orm::ignore(SQLiteHelper::del(current), "scoped"); // the commit reports it
    orm::ignore(SQLiteHelper::add(tag), "scoped");
    if (!tx.commit()) {
        spdlog::error("setFlowTag: tag of flow {} not replaced", BridgeLog::clip(tag.flow_code).toStdString());
        return ResponseResult::writeFailed();
    }
    return ResponseResult::success(QVariant(tag.toJson()));
}

ResponseResult deleteFlowTag(const QJsonObject& body)
{
    FlowTag tag;
    tag.fromJson(body);
    // A tag that is not there is deleted all the same; a refused delete is told.
    if (!SQLiteHelper::del(tag))
        return ResponseResult::writeFailed();
    return ResponseResult::success();
}

// Writes the members the body carries into the tag of its "id"; the others
// keep their stored values. Answers with the tag as it now stands.
ResponseResult updateFlowTag(const QJsonObject& body)
{
    FlowTag sent;
    sent.fromJson(body);
    using M = PartialUpdate::Member<FlowTag>;
    FlowTag tag = PartialUpdate::mergeWithStored(sent, body,
        {M{"name", &FlowTag::name, nullptr},
         M{"description", &FlowTag::description, nullptr},
         M{"createDate", &FlowTag::create_date, nullptr},
         M{"flowId", &FlowTag::flow_code, nullptr},
         M{"iframeXpath", &FlowTag::iframe_xpath, nullptr},
         M{"xpath", &FlowTag::locator_path, nullptr},
         M{"expectedValue", &FlowTag::expectation, nullptr}});
    if (!SQLiteHelper::update(tag))
        return ResponseResult::writeFailed();
    return ResponseResult::success(QVariant(tag.toJson()));
}

ResponseResult getFlowTagByFlowId(const QJsonObject& body)
{
    FlowTag tag;
    tag.fromJson(body);
    return ResponseResult::success(QVariant(FlowTagService().getByFlowId(tag.flow_code).toJson()));
}

// ---- end of a recording -----------------------------------------------------------

ResponseResult finishReversion(HttpServer& server, const QJsonObject& body)
{
    const QString flowId = text(body, "flowId");
    dao::model::Flow flow;
    flow.code = flowId;
    ResponseResult result = ResponseResult::fail(QStringLiteral("操作失败"));
    if (SQLiteHelper::get(flow)) {
        flow.is_reversion = true;
        if (SQLiteHelper::update(flow)) {
            emit server.reVersionFlow(flowId);
            result = ResponseResult::success();
        } else {
            // Not marked: the flow's tab keeps showing it as being recorded.
            result = ResponseResult::writeFailed();
        }
    }
    // Bring the main window to the front. The tool's outcome does not matter,
    // so it is not waited for: a desktop that does not answer it never holds
    // the command port.
    if (!DetachedProcess::startDetached(QString::fromLatin1(BrowserNames::WMCTRL),
                                        {QStringLiteral("-a"), QString::fromLatin1(ExtensionCommands::MAIN_WINDOW_TITLE)}))
        spdlog::warn("ExtensionCommands::finishReversion() {} could not be started", BrowserNames::WMCTRL);
    return result;
}
}

void ExtensionCommands::setScreenshotBaseDir(const QString& dir)
{
    g_screenshotBaseDir = dir;
}

QString ExtensionCommands::screenshotDir()
{
    const QString base = g_screenshotBaseDir.isEmpty() ? QCoreApplication::applicationDirPath() : g_screenshotBaseDir;
    return base + QDir::separator() + QLatin1String(AppPaths::SCREENSHOT_DIR_NAME);
}

bool ExtensionCommands::isPlainScriptId(const QString& scriptId)
{
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return plain.match(scriptId).hasMatch();
}

QList<AnalyzableFieldVo> ExtensionCommands::analyzableFields()
{
    return {AnalyzableFieldVo(QStringLiteral("身份证号"), QStringLiteral("cardNo")),
            AnalyzableFieldVo(QStringLiteral("手机号"), QStringLiteral("phoneNo")),
            AnalyzableFieldVo(QStringLiteral("姓名"), QStringLiteral("personName")),
            AnalyzableFieldVo(QStringLiteral("地址"), QStringLiteral("address"))};
}

void ExtensionCommands::registerAll(HttpServer& server)
{
    using namespace HttpCommand;
    using Body = const QJsonObject&;
    // A request never waits on a person: a box that a command shows (a
    // missing folder, a browser that is not installed) appears without
    // blocking, and the reply goes out at once.
    //
    // A command whose database write or commit was refused answers with the
    // failure envelope, whatever its handler made of it, and the user is
    // told once (the notice is raised again, not repeated, while it is open).
    const auto add = [&server](const QString& name, HttpServer::CommandHandler handler) {
        server.registerCommand(name, [handler, name](Body body) {
            MessagePresenter::NonBlockingScope nonBlocking;
            orm::RefusalWatch refusals;
            ResponseResult result = handler(body);
            const ResponseResult refused = ResponseResult::writeFailed();
            if (refusals.refused() > 0 || (result.code == refused.code && result.msg == refused.msg)) {
                spdlog::error("command {}: a database write was refused; answered as failed", name.toStdString());
                result = refused;
                MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, WRITE_REFUSED_TITLE,
                                         WRITE_REFUSED_TEXT);
            }
            return result;
        });
    };

    // Flows and steps.
    add(FLOW_LIST, [](Body body) {
        QString flowType = text(body, "flowType");
        return FlowController().listFlow(flowType);
    });
    add(SEARCH_FLOW, [](Body body) {
        const auto flows = FlowService::searchByTypeAndName(text(body, "flowType"), text(body, "searchText"));
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(flows)));
    });
    add(ADD_FLOW, [](Body body) {
        QJsonObject copy = body;
        return FlowController().addFlow(copy);
    });
    add(DELETE_FLOW, [](Body body) {
        QJsonObject copy = body;
        return FlowController().delFlow(copy);
    });
    add(FLOW_DETAIL, [](Body body) {
        QJsonObject copy = body;
        return FlowController().getFlow(copy);
    });
    add(UPDATE_FLOW, [](Body body) {
        QJsonObject copy = body;
        return FlowController().updateFlow(copy);
    });
    add(ADD_FLOW_SCRIPT, [](Body body) { return FlowScriptController().addScript(body); });
    add(DEL_FLOW_SCRIPT, [](Body body) {
        // A step that is not there is deleted all the same; a refused delete
        // is told. Open windows that list the step are told it is gone.
        if (FlowScriptService().deleteStep(text(body, "id")) == FlowScriptService::Outcome::Refused)
            return ResponseResult::writeFailed();
        return ResponseResult::success();
    });
    add(UPDATE_SCRIPT_BY_FLOW, [](Body body) {
        // Every step of the body, or none.
        orm::Transaction tx;
        FlowService().updateScriptByFlowId(body);
        return tx.commit() ? ResponseResult::success() : ResponseResult::writeFailed();
    });
    add(LIST_BY_ENTER_FLOW_ID, [](Body body) {
        QString enterFlowId = text(body, "enterFlowId");
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(FlowService().listByEnterFlowId(enterFlowId))));
    });
    add(UPDATE_FLOW_SCRIPT, [](Body body) {
        // The step's check, its columns and its table heads, or none of them.
        orm::Transaction tx;
        FlowScriptService().updateFlowScript(body);
        return tx.commit() ? ResponseResult::success() : ResponseResult::writeFailed();
    });
    add(MOVE_SCRIPT, [](Body body) {
        QString flowId = text(body, "flowId");
        orm::Transaction tx;
        FlowScriptService().move(flowId, text(body, "scriptId"), text(body, "direction"));
        if (!tx.commit())
            return ResponseResult::writeFailed();
        return ResponseResult::success(QVariant(FlowService().getFlow(flowId).toJson()));
    });
    add(ANALYZABLE_FILELD_LIST, [](Body) {
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(ExtensionCommands::analyzableFields())));
    });

    // Results, screenshots and the desktop.
    add(BASE64_UPLOADED, base64Uploaded);
    add(SEND_TODO_LIST, sendTodoList);
    add(CLICK, click);

    // Run records.
    add(ADD_FLOW_INST, [](Body body) {
        QJsonObject copy = body;
        return ResponseResult::success(QVariant(FlowInstService().add(copy).toJson()));
    });
    add(STOP_FLOW_INST, [&server](Body body) {
        QString flowInstId = text(body, "flowInstId");
        const FlowInst flowInst = FlowInstService().stop(flowInstId);
        // Logged once here, not by each flow page that hears the event.
        spdlog::info("插件运行完成事件处理，flowId：{}，status：{}", flowInst.flow_code.toStdString(),
                     FlowStatusConst::STOP.toStdString());
        emit server.stopFlow(flowInst.flow_code, FlowStatusConst::STOP);
        return ResponseResult::success();
    });

    // Page tags.
    add(SET_FLOW_TAG, setFlowTag);
    add(DELETE_FLOW_TAG, deleteFlowTag);
    add(UPDATE_FLOW_TAG, updateFlowTag);
    add(GET_FLOW_TAG_BY_FLOW_ID, getFlowTagByFlowId);

    // Dictionaries, rules, interfaces, dates.
    add(LIST_DICT_TYPE, [](Body) {
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(DictTypeService().list())));
    });
    add(LIST_VERIFY_RULE, [](Body) {
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(VerifyRuleService().list())));
    });
    add(GET_VERIFY_RULE, [](Body body) {
        VerifyRule rule;
        rule.fromJson(body);
        orm::ignore(SQLiteHelper::get(rule), "optional"); // without a row the rule stays as sent
        return ResponseResult::success(QVariant(rule.toJson()));
    });
    add(LIST_API, [](Body) {
        return ResponseResult::success(QVariant(QxJsonUtil::toJsonArray(ApiService().list())));
    });
    add(GET_DICT_VALUE, [](Body body) {
        const Dict dict = DictService().getDictByDictTypeAndDictName(text(body, "dictId"), text(body, "dictName"));
        return ResponseResult::success(QString(dict.value));
    });
    add(DATE_CONVERT, [](Body body) {
        QString date = text(body, "date");
        QString dateFormat = text(body, "dateFormat");
        return ResponseResult::success(QString(DateUtil::textConvertDateRange(date, dateFormat)));
    });

    // The end of a recording.
    add(REVERSION_FLOW, [&server](Body body) { return finishReversion(server, body); });
}
