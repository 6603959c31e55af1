#include "ui/flow/FlowDetailForm.h"
#include "ui_FlowDetailForm.h"

#include "app/AppContext.h"
#include "app/util/MessagePresenter.h"
#include "app/util/VelmoraContextMgr.h"
#include "bridge/HttpServer.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "model/FlowScript.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/FlowDetailVo.h"
#include "service/FlowEvents.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowScriptService.h"
#include "service/FlowService.h"
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui/flow/ScriptDetailForm.h"
#include "ui/lists/NumberedRows.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/TableCells.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/HelpInfoDialog.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

#include <spdlog/spdlog.h>

bool FlowDetailForm::isHelpShowed_ = false;

const QString FlowDetailForm::QPushButtonStyle = QStringLiteral(
    "QPushButton{background-color: rgb(255, 255, 255); color: rgb(76, 134, 247); font: 12pt \"国标黑体\"; "
    "border: none; margin: 0px; padding: 0px;}"
    "QPushButton:checked, QPushButton:pressed{background-color: rgb(255, 255, 255);}");
const QString FlowDetailForm::GREY_BUTTON_STYLE = QStringLiteral(
    "QPushButton{color: rgb(255, 255, 255); background-color: #9D9D9D; border: none; border-radius: 2px; "
    "font: 12pt \"国标黑体\";}");
const QString FlowDetailForm::BLUE_BUTTON_STYLE = QStringLiteral(
    "QPushButton{color: rgb(255, 255, 255); background-color: rgb(33, 99, 252); border: none; border-radius: 2px; "
    "font: 12pt \"国标黑体\";}");
const QString FlowDetailForm::RUNNING_BUTTON_STYLE = QStringLiteral(
    "QPushButton{color: rgb(255, 255, 255); background-color: red; selection-background-color: red; "
    "font: 12pt \"国标黑体\";}");

const QString FlowDetailForm::RUN_TEXT = QStringLiteral("直接运行");
const QString FlowDetailForm::UPLOAD_TEXT = QStringLiteral("上传文件");
const QString FlowDetailForm::STOP_TEXT = QStringLiteral("停止运行");

namespace
{
const QStringList HEADERS = {QStringLiteral("序号"),     QStringLiteral("操作描述"), QStringLiteral("等待时长(秒)"),
                             QStringLiteral("操作类型"), QStringLiteral("字段类型"), QStringLiteral("关键字段"),
                             QStringLiteral("操作")};
const int COLUMN_WIDTHS[] = {100, 300, 100, 100, 200, 100, 100};
const int OPERATION_COLUMN = 6;
const QString ELEMENT = QStringLiteral("element");
const QString DIRECTION_UP = QStringLiteral("up");
const QString DIRECTION_DOWN = QStringLiteral("down");
const QString DELETE_TITLE = QStringLiteral("删除步骤");
const QString MOVE_TITLE = QStringLiteral("移动步骤");
const QString STEP_GONE_TEXT = QStringLiteral("步骤不存在，可能已被删除。");
const QSize STEP_BUTTON_SIZE(45, 30);

bool takesUploads(const dao::model::Flow& flow)
{
    return flow.type == FlowTypeConst::ENTER || flow.type == FlowTypeConst::COMBINE;
}
}

FlowDetailForm::FlowDetailForm(QWidget* parent) : TabContentDialog(parent)
{
    // The widgets are built the first time the page is shown (build()); a
    // page that is never opened costs its object and its three connections.
    InitRunLog();
    InitFlowEventReceive();
    connect(HttpServer::getInstance(), &HttpServer::stopFlow, this, &FlowDetailForm::onFlowStopped);
    // Whatever started or stopped the flow (the tree, another window, the
    // extension), its buttons say whether it runs.
    connect(FlowRunState::instance(), &FlowRunState::changed, this, [this](const QString& flowId) {
        if (flowId == flow.code)
            showRunState();
    });
    // A step of the flow deleted elsewhere (by the extension) leaves the
    // table at once; the page's own delete redraws by itself.
    connect(FlowEvents::instance(), &FlowEvents::stepDeleted, this, [this](const QString& flowId, const QString& stepId) {
        if (ui && flowId == flow.code && stepId != deletingStep)
            ShowScriptList();
    });
}

FlowDetailForm::~FlowDetailForm()
{
    runLogListeners().remove(runLogFlowId, this);
    delete helpInfoDialog.data();
    delete ui;
}

bool FlowDetailForm::isBuilt() const
{
    return ui != nullptr;
}

void FlowDetailForm::setVisible(bool visible)
{
    if (visible && !ui)
        build();
    TabContentDialog::setVisible(visible);
}

void FlowDetailForm::build()
{
    ui = new Ui::FlowDetailForm;
    ui->setupUi(this);
    ui->pushButton_run->hide();
    ui->pushButton_uploadFile->hide();
    ui->splitter->setSizes({512, 256});

    QTableWidget* table = ui->tableWidget;
    table->setColumnCount(HEADERS.size());
    table->setHorizontalHeaderLabels(HEADERS);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setMinimumSectionSize(20);
    table->verticalHeader()->setDefaultSectionSize(32);
    for (int i = 0; i < HEADERS.size(); ++i)
        table->setColumnWidth(i, COLUMN_WIDTHS[i]);
    // One style for every row button, set on the table (the table's own
    // sheet wins over the form's) instead of a sheet per button.
    table->setStyleSheet(table->styleSheet() + QPushButtonStyle);
    // The four buttons of a row are drawn, side by side without spacing.
    const auto stepButton = [](const char* objectName, const char* text, std::function<void(int)> onClick) {
        RowButton button;
        button.objectName = QLatin1String(objectName);
        button.text = QString::fromUtf8(text);
        button.size = STEP_BUTTON_SIZE;
        button.onClick = std::move(onClick);
        return button;
    };
    new RowButtonDelegate(
        table, OPERATION_COLUMN,
        {stepButton("pushButton_edit", "编辑", [this](int row) { onEditClicked(row); }),
         stepButton("pushButton_delete", "删除", [this](int row) { onDeleteClicked(ui->tableWidget, row); }),
         stepButton("pushButton_up", "上移", [this](int row) { onMoveUpClicked(ui->tableWidget, row); }),
         stepButton("pushButton_down", "下移", [this](int row) { onMoveDownClicked(ui->tableWidget, row); })},
        0);

    // What the page was told before it had widgets: the flow's button
    // styles and which buttons it takes, and the run log so far.
    if (flowSet) {
        ui->pushButton_uploadFile->setVisible(takesUploads(flow));
        ui->pushButton_run->setStyleSheet(runButtonStyle);
        ui->pushButton_uploadFile->setStyleSheet(uploadButtonStyle);
    }
    ui->plainTextEdit_log->setMaximumBlockCount(MAX_RUN_LOG_LINES);
    for (const QString& line : pendingLog)
        ui->plainTextEdit_log->appendPlainText(line);
    pendingLog.clear();
    if (flowSet)
        showRunState();
}

HelpInfoDialog* FlowDetailForm::helpBubble() const
{
    return helpInfoDialog.data();
}

void FlowDetailForm::InitRunLog()
{
    spdlog::info("初始化接收运行日志");
    // One connection for all pages, made with the first one.
    static const QMetaObject::Connection routed =
        connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog,
                WebSocketMessageProcessor::getInstance(),
                [](QString& flowId, QString& text) { routeRunLog(flowId, text); });
    Q_UNUSED(routed);
    listenRunLog(flow.code);
}

QMultiHash<QString, FlowDetailForm*>& FlowDetailForm::runLogListeners()
{
    static QMultiHash<QString, FlowDetailForm*> pages;
    return pages;
}

void FlowDetailForm::listenRunLog(const QString& flowId)
{
    QMultiHash<QString, FlowDetailForm*>& pages = runLogListeners();
    pages.remove(runLogFlowId, this);
    runLogFlowId = flowId;
    pages.insert(runLogFlowId, this);
}

QList<FlowDetailForm*> FlowDetailForm::runLogPages(const QString& flowId)
{
    return runLogListeners().values(flowId);
}

void FlowDetailForm::routeRunLog(const QString& flowId, const QString& text)
{
    for (FlowDetailForm* page : runLogPages(flowId))
        page->onRunLog(flowId, text);
}

void FlowDetailForm::InitFlowEventReceive()
{
    spdlog::info("@FlowDetailForm::InitFlowEventReceive");
    connect(HttpServer::getInstance(), &HttpServer::reVersionFlow, this, &FlowDetailForm::onFlowRevised);
}

FlowMgmt* FlowDetailForm::flowManager()
{
    if (theAppContext && theAppContext->flowMgmt)
        return theAppContext->flowMgmt;
    if (!ownFlowMgmt)
        ownFlowMgmt = new FlowMgmt(this);
    return ownFlowMgmt;
}

void FlowDetailForm::SetFlow(dao::model::Flow f)
{
    flow = f;
    flowSet = true;
    listenRunLog(flow.code);

    // Links to flows that were deleted feed nothing.
    const int links = FlowService().listSubFlows(flow.code).size();
    spdlog::info("siz:{}", links);
    if (links > 0) {
        // The flow takes its data from collect flows: running it directly is
        // the usual way.
        runButtonStyle = BLUE_BUTTON_STYLE;
        uploadButtonStyle = GREY_BUTTON_STYLE;
        spdlog::info("flowid:{},siz:{} 直接运行- 蓝色 上传文件 灰色", flow.code.toStdString(), links);
    } else {
        runButtonStyle = GREY_BUTTON_STYLE;
        uploadButtonStyle = BLUE_BUTTON_STYLE;
        spdlog::info("flowid:{},siz:{} 直接运行-灰色 上传文件 蓝色", flow.code.toStdString(), links);
    }
    // Not built yet: build() applies all this, and showing the page redraws.
    if (!ui)
        return;
    ui->pushButton_uploadFile->setVisible(takesUploads(flow));
    ui->pushButton_run->setStyleSheet(runButtonStyle);
    ui->pushButton_uploadFile->setStyleSheet(uploadButtonStyle);
    ShowScriptList();
    showRunState();
}

void FlowDetailForm::bindData() {}

void FlowDetailForm::ShowScriptList()
{
    // Without widgets there is nothing to draw; the first show redraws.
    if (!ui)
        return;
    ui->lineEdit->setText(flow.name);
    ui->lineEdit_2->setText(flow.system_title);
    ui->lineEdit_3->setText(flow.system_url);
    // setText leaves the cursor at the end: a long name or address would show
    // its end; the reader wants its start.
    for (QLineEdit* field : {ui->lineEdit, ui->lineEdit_2, ui->lineEdit_3})
        field->setCursorPosition(0);

    QString flowId = flow.code;
    const FlowDetailVo detail = FlowService().getFlow(flowId);
    updButtonStatus(detail.basicInfo.is_reversion);

    scripts = detail.scripts;
    spdlog::info("Vo scripts size:{}", scripts.size());
    QTableWidget* table = ui->tableWidget;
    table->setRowCount(scripts.size());
    if (scripts.isEmpty()) {
        spdlog::info("脚本数据为0条.");
        return;
    }
    // The rows keep their items (the buttons are drawn): a redraw sets texts.
    for (int i = 0; i < scripts.size(); ++i) {
        TableCells::setText(table, i, 0, QString::number(i + 1));
        showStep(i);
    }
}

void FlowDetailForm::showStep(int row)
{
    QTableWidget* table = ui->tableWidget;
    const FlowScriptVo& step = scripts.at(row);
    TableCells::setText(table, row, 1, step.name);
    TableCells::setText(table, row, 2, QString::number(step.delay_capture_time));
    TableCells::setText(table, row, 3, step.op_type == ELEMENT ? QStringLiteral("元素") : QStringLiteral("操作"));
    TableCells::setText(table, row, 4, step.object_type);
    TableCells::setText(table, row, 5, step.is_key_field ? QStringLiteral("是") : QStringLiteral("否"));
}

void FlowDetailForm::updButtonStatus(bool revised)
{
    if (!ui)
        return;
    if (revised) {
        ui->pushButton_run->show();
        ui->pushButton_uploadFile->setVisible(takesUploads(flow));
        ui->pushButton_record->hide();
    } else {
        // A run of a flow not yet revised (started from the tree) can still
        // be stopped here.
        ui->pushButton_run->setVisible(ui->pushButton_run->text().trimmed() == STOP_TEXT);
        ui->pushButton_uploadFile->setVisible(ui->pushButton_uploadFile->text().trimmed() == STOP_TEXT);
        ui->pushButton_record->show();
    }
}

void FlowDetailForm::refreshTabContent()
{
    dao::model::Flow stored;
    stored.code = flow.code;
    if (SQLiteHelper::get(stored))
        flow = stored;
    ShowScriptList();
}

namespace
{
// Closes the flow's open run records and ends its queued series. False when
// the database keeps a record open: the flow then still counts as running.
bool stopRuns(QString& flowId)
{
    FlowInstService runs;
    runs.stopByFlowId(flowId);
    return runs.listRunningByFlowId(flowId).isEmpty();
}

// A refused stop: said, and the stop button stays for another try.
void sayStopRefused(QWidget* page)
{
    MessagePresenter::warning(page, QStringLiteral("警告"), QStringLiteral("保存失败"));
}
}

void FlowDetailForm::on_pushButton_run_clicked()
{
    QString flowId = flow.code;
    if (ui->pushButton_run->text() != RUN_TEXT) {
        // Releases everything that holds the flow, whatever started it; ends
        // the flow's queued series too, so no further row starts.
        const bool stopped = stopRuns(flowId);
        emit flowManager()->startFlow(flowId, QStringLiteral("stop"));
        showRunState();
        if (!stopped)
            sayStopRefused(this);
        return;
    }
    spdlog::info("@FlowDetailForm::on_pushButton_run_clicked 流程详情 启动");
    QPointer<FlowDetailForm> self(this);
    flowManager()->startFlowView(flow);
    // The buttons show what was started (nothing, when the dialog was
    // cancelled or the start refused).
    if (self)
        showRunState();
}

void FlowDetailForm::on_pushButton_uploadFile_clicked()
{
    spdlog::info("@FlowDetailForm::on_pushButton_uploadFile_clicked 上传文件 运行");
    if (ui->pushButton_uploadFile->text() != UPLOAD_TEXT) {
        QString flowId = flow.code;
        const bool stopped = stopRuns(flowId);
        showRunState();
        if (!stopped)
            sayStopRefused(this);
        return;
    }
    QPointer<FlowDetailForm> self(this);
    flowManager()->startFlowViewByUploadFile(flow);
    if (self)
        showRunState();
}

void FlowDetailForm::on_pushButton_record_clicked()
{
    spdlog::info("FlowDetailForm::on_pushButton_record_clicked");
    if (helpInfoDialog)
        helpInfoDialog->hide();
    spdlog::info("@流程详情 录制");
    FlowMgmt recorder;
    recorder.startRecord(flow.code);
}

void FlowDetailForm::on_pushButton_save_clicked()
{
    dao::model::Flow stored;
    stored.code = flow.code;
    if (SQLiteHelper::get(stored))
        flow = stored;
    flow.name = ui->lineEdit->text();
    flow.system_title = ui->lineEdit_2->text();
    flow.system_url = ui->lineEdit_3->text();
    if (!SQLiteHelper::update(flow))
        spdlog::warn("FlowDetailForm::on_pushButton_save_clicked() update failed {}", flow.code.toStdString());
    close();
}

void FlowDetailForm::onFlowStopped(const QString& flowId, const QString& status)
{
    // The event is logged once where it arises (the command port), not here:
    // every flow page hears it.
    Q_UNUSED(status)
    // A stop after which the flow's queued series goes on (the next sheet row
    // has just started) leaves the flow running, and its button as it is.
    if (flowId == flow.code)
        showRunState();
}

void FlowDetailForm::showRunState()
{
    // A page without widgets shows the state when it is built.
    if (!ui)
        return;
    const bool running = FlowInstService().isFlowRunning(flow.code);
    // Whatever started the run, the button of its kind holds "停止运行": the
    // upload button for a run from a sheet, the direct-run button otherwise.
    const bool byUpload = running && takesUploads(flow) && FlowInstService().isUploadRun(flow.code);
    // A flow not yet revised shows its run buttons only to stop a run.
    const bool revised = ui->pushButton_record->isHidden();
    const auto show = [revised](QPushButton* button, bool stop, const QString& restText, const QString& restStyle) {
        if (stop == (button->text().trimmed() == STOP_TEXT))
            return;
        button->setText(stop ? STOP_TEXT : restText);
        button->setStyleSheet(stop ? RUNNING_BUTTON_STYLE : restStyle);
        if (stop)
            button->show();
        else if (!revised)
            button->hide();
    };
    show(ui->pushButton_run, running && !byUpload, RUN_TEXT, runButtonStyle);
    show(ui->pushButton_uploadFile, byUpload, UPLOAD_TEXT, uploadButtonStyle);
}

void FlowDetailForm::onFlowRevised(const QString& flowId)
{
    spdlog::info("@插件修订完流程事件触发 界面id：{}，事件flow id:{}", flow.code.toStdString(), flowId.toStdString());
    // Without widgets: the first show redraws from the stored flow, which the
    // end of the recording has marked revised.
    if (flowId == flow.code)
        updButtonStatus(true);
}

void FlowDetailForm::onRunLog(const QString& flowId, const QString& text)
{
    // Logged once by the WebSocket message processor, not by every page.
    if (flowId != flow.code)
        return;
    if (ui) {
        ui->plainTextEdit_log->appendPlainText(text);
    } else {
        // Shown when the page is first built; the oldest go first.
        pendingLog.append(text);
        if (pendingLog.size() > MAX_RUN_LOG_LINES)
            pendingLog.removeFirst();
    }
}

void FlowDetailForm::onEditClicked(int row)
{
    spdlog::info("@点击编辑按钮");
    spdlog::info("flow.type = {}", flow.type.toStdString());
    if (row < 0 || row >= scripts.size())
        return;
    FlowScriptVo step = scripts.at(row);
    if (flow.type == FlowTypeConst::VERIFY) {
        auto* editor = new ScriptDetailForm(nullptr);
        editor->SetScript(step);
        editor->show();
    } else if (flow.type == FlowTypeConst::ENTER) {
        auto* editor = new EnterScriptDetailForm(nullptr);
        editor->SetScript(step);
        editor->show();
    } else {
        auto* editor = new BaseScriptDetailForm(nullptr);
        editor->SetScript(step);
        editor->show();
    }
}

void FlowDetailForm::onDeleteClicked(QTableWidget* table, int row)
{
    Q_UNUSED(table)
    if (row < 0 || row >= scripts.size()) {
        ShowScriptList();
        return;
    }
    // Only a step of a flow that is still stored is deleted, checked in the
    // delete's own write.
    deletingStep = scripts.at(row).code;
    const FlowScriptService::Outcome outcome = FlowScriptService().deleteStep(deletingStep, flow.code);
    deletingStep.clear();
    if (outcome != FlowScriptService::Outcome::Done) {
        spdlog::warn("FlowDetailForm::onDeleteClicked() step not deleted {}", scripts.at(row).code.toStdString());
        QPointer<FlowDetailForm> self(this);
        MessagePresenter::warning(this, DELETE_TITLE, refusalText(outcome, FlowMgmt::ERR_DELETE_FAILED));
        // The table shows what is stored.
        if (self)
            ShowScriptList();
        return;
    }
    // One row goes; the rows below move up a number. When steps came or
    // went meanwhile (recorded while the tab was open), the whole table is
    // read again instead.
    scripts.removeAt(row);
    QStringList stored;
    for (const FlowScript& s : FlowScriptService().listByFlowId(flow.code))
        stored.append(s.code);
    QStringList kept;
    kept.reserve(scripts.size());
    for (const FlowScriptVo& s : scripts)
        kept.append(s.code);
    if (!ui || stored != kept) {
        ShowScriptList();
        return;
    }
    NumberedRows::removeRow(ui->tableWidget, row, 0);
}

QString FlowDetailForm::refusalText(FlowScriptService::Outcome outcome, const QString& refused)
{
    switch (outcome) {
    case FlowScriptService::Outcome::FlowGone:
        return FlowMgmt::FLOW_GONE_TEXT;
    case FlowScriptService::Outcome::StepGone:
        return STEP_GONE_TEXT;
    default:
        return refused;
    }
}

void FlowDetailForm::moveStep(int row, int other, const QString& direction)
{
    if (row < 0 || row >= scripts.size() || other < 0 || other >= scripts.size()) {
        ShowScriptList();
        return;
    }
    QStringList stored;
    // Only a step of a flow that is still stored moves, checked in the
    // move's own write.
    const FlowScriptService::Outcome outcome =
        FlowScriptService().moveInFlow(flow.code, scripts.at(row).code, direction, &stored);
    if (outcome != FlowScriptService::Outcome::Done) {
        QPointer<FlowDetailForm> self(this);
        MessagePresenter::warning(this, MOVE_TITLE, refusalText(outcome, FlowMgmt::ERR_SAVE_FAILED));
        if (self)
            ShowScriptList();
        return;
    }
    // The service hands back the stored order: when it is this list with the
    // two steps exchanged, only their two rows change; otherwise (steps
    // recorded or removed meanwhile) the whole table is read again.
    QStringList expected;
    expected.reserve(scripts.size());
    for (const FlowScriptVo& step : scripts)
        expected.append(step.code);
    expected.swapItemsAt(row, other);
    if (stored != expected || !ui) {
        ShowScriptList();
        return;
    }
    scripts.swapItemsAt(row, other);
    showStep(row);
    showStep(other);
    // The current cell follows its step, so that a key repeats the move.
    QTableWidget* table = ui->tableWidget;
    if (table->currentRow() == row)
        table->setCurrentCell(other, table->currentColumn());
}

void FlowDetailForm::onMoveUpClicked(QTableWidget* table, int row)
{
    Q_UNUSED(table)
    if (row > 0 && row < scripts.size())
        moveStep(row, row - 1, DIRECTION_UP);
}

void FlowDetailForm::onMoveDownClicked(QTableWidget* table, int row)
{
    // The last step has no step below it: nothing moves.
    if (row >= 0 && row < table->rowCount() - 1 && row < scripts.size() - 1)
        moveStep(row, row + 1, DIRECTION_DOWN);
}

void FlowDetailForm::showHelpInfo()
{
    if (!ui || !ui->pushButton_record->isVisible()) {
        spdlog::info("@FlowDetailForm::showHelpInfo() 下一步按钮隐藏时不显示帮助信息");
        return;
    }
    if (isHelpShowed_)
        return;
    isHelpShowed_ = true;
    helpInfoDialog = new HelpInfoDialog(nullptr);
    helpInfoDialog->setHelpInfo(QStringLiteral("下一步"), {QStringLiteral("点击按钮，前往业务系统界面，修订任务操作步骤。")});
    helpInfoDialog->showHelpInfo(ui->pushButton_record, HelpInfoDialog::POSITION_BELOW);
    spdlog::info("FlowDetailForm::showHelpInfo()");
}

void FlowDetailForm::hideEvent(QHideEvent* event)
{
    if (helpInfoDialog)
        helpInfoDialog->hide();
    TabContentDialog::hideEvent(event);
}

void FlowDetailForm::onParentMoveBegin()
{
    if (helpInfoDialog && !helpInfoDialog->isHidden()) {
        helpInfoDialog->hide();
        helpInfoDialog->deleteLater();
        helpInfoDialog = nullptr;
        isHelpShowed_ = false;
    }
}

void FlowDetailForm::onParentMoveEnd()
{
    showHelpInfo();
}

void FlowDetailForm::showEvent(QShowEvent* event)
{
    TabContentDialog::showEvent(event);
    spdlog::info("FlowDetailForm::showEvent() call ShowScriptList()");
    refreshTabContent();
    showHelpInfo();
}

bool FlowDetailForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        spdlog::info("FlowDetailForm::event() QEvent::WindowActivate call ShowScriptList()");
        refreshTabContent();
        showHelpInfo();
    }
    return TabContentDialog::event(e);
}
