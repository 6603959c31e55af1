#include "ui/flow/CombineFlowForm.h"

#include "app/util/DateUtil.h"
#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "bridge/WebSocketMessageProcessor.h"
#include "model/FlowTypeConst.h"
#include "model/Flows.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowEvents.h"
#include "service/FlowInstService.h"
#include "service/FlowRunState.h"
#include "service/FlowService.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/FlowListForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/NumberedRows.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/TableCells.h"
#include "ui/shell/FlowMgmt.h"

#include "ui_CombineFlowForm.h"

#include <QDebug>
#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace
{
const QString DELETE_FAILED_TITLE = QStringLiteral("删除子任务");
const QString SAVE_FAILED_TITLE = QStringLiteral("保存子任务");
const QString TEXT_FLOW_GONE = QStringLiteral("流程不存在，可能已被删除。");

QString goneMembersText(const QList<dao::model::Flow>& gone)
{
    QStringList names;
    for (const dao::model::Flow& flow : gone)
        names << flow.name;
    return QStringLiteral("子任务“%1”不存在，可能已被删除，未添加。").arg(names.join(QStringLiteral("、")));
}
}

CombineFlowForm::CombineFlowForm(const QString& flowId, QWidget* parent)
    : TabContentDialog(parent), ui(new Ui::CombineFlowForm), flowId(flowId)
{
    ui->setupUi(this);
    ui->splitter->setSizes({512, 256});

    showFlow();

    QTableWidget* table = ui->tableWidgetSubFlows;
    table->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("任务名称"), QStringLiteral("系统名称"), QStringLiteral("操作")});
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setColumnWidth(0, 100);
    table->setColumnWidth(1, 430);
    table->setColumnWidth(2, 400);
    table->setColumnWidth(3, 100);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    table->verticalHeader()->setVisible(false);
    // Delete, up and down are drawn in every row (no widget per row).
    styleListRowButtons(table);
    new RowButtonDelegate(
        table, 3,
        {listRowButton(QStringLiteral("pushButtonDelete"), QStringLiteral(":/img/resources/img/del.png"),
                       [this, table](int row) { onDeleteClicked(table, row); }),
         listRowButton(QStringLiteral("pushButtonUp"), QStringLiteral(":/img/resources/img/up.png"),
                       [this, table](int row) { onMoveUpClicked(table, row); }),
         listRowButton(QStringLiteral("pushButtonDown"), QStringLiteral(":/img/resources/img/down.png"),
                       [this, table](int row) { onMoveDownClicked(table, row); })});

    // The page is the connection's context: it ends with the page.
    connect(WebSocketMessageProcessor::getInstance(), &WebSocketMessageProcessor::receiveLog, this,
            &CombineFlowForm::receiveLog);
    // The combined flow runs while one of its members does, whatever started
    // it: the run button says so, and rests when the members stop.
    connect(FlowRunState::instance(), &FlowRunState::changed, this, [this](const QString& changedId) {
        if (changedId == this->flowId || Flows::containId(subFlows, changedId))
            showRunState();
    });
    // A member deleted elsewhere (the tree, the extension) leaves its link
    // behind, which names nothing a run could start: its row goes at once.
    connect(FlowEvents::instance(), &FlowEvents::flowDeleted, this, &CombineFlowForm::dropMember);
    showRunState();
}

CombineFlowForm::~CombineFlowForm()
{
    delete ui;
}

void CombineFlowForm::refreshTabContent()
{
    showFlow();
}

void CombineFlowForm::showFlow()
{
    combineFlow.code = flowId;
    // No row, nothing shown; a failed read keeps what the page held.
    if (!SQLiteHelper::get(combineFlow))
        return;
    ui->lineEditFowName->setText(combineFlow.name);
    subFlows = FlowService().listSubFlows(combineFlow.code);
    showSubFlows();
}

void CombineFlowForm::showSubFlows()
{
    QTableWidget* table = ui->tableWidgetSubFlows;
    table->setRowCount(subFlows.size());
    if (subFlows.isEmpty())
        return;
    qDebug().noquote() << QStringLiteral("已选择子流程数量111：") + QString::number(subFlows.size());
    // The rows keep their items (the buttons are drawn): a redraw sets texts.
    for (int i = 0; i < subFlows.size(); ++i) {
        const dao::model::Flow& flow = subFlows.at(i);
        TableCells::setText(table, i, 0, QString::number(i + 1));
        TableCells::setText(table, i, 1, flow.name);
        TableCells::setText(table, i, 2, flow.system_title);
    }
}

void CombineFlowForm::setCombineFlow(dao::model::Flow& flow)
{
    combineFlow = flow;
    showFlow();
}

void CombineFlowForm::showEvent(QShowEvent* event)
{
    TabContentDialog::showEvent(event);
    for (int i = subFlows.size() - 1; i >= 0; --i) {
        dao::model::Flow& member = subFlows[i];
        QList<dao::model::Flow> stored;
        if (!orm::fetchByQuery(orm::Query().equals(QStringLiteral("code"), member.code), stored))
            continue; // unreadable: the page keeps what it held
        if (stored.isEmpty())
            subFlows.removeAt(i); // gone: its link names nothing a run starts
        else
            member = stored.first();
    }
    showSubFlows();
}

void CombineFlowForm::dropMember(const QString& deletedId)
{
    if (deletedId == flowId || !Flows::containId(subFlows, deletedId))
        return;
    // Its rows leave the table; the rows below move up a number. The link
    // stays stored, read as absent.
    QTableWidget* table = ui->tableWidgetSubFlows;
    for (int row = subFlows.size() - 1; row >= 0; --row) {
        if (subFlows.at(row).code != deletedId)
            continue;
        subFlows.removeAt(row);
        if (row < table->rowCount())
            NumberedRows::removeRow(table, row, 0);
    }
    showRunState();
}

FlowService::CheckedWrite CombineFlowForm::on_pushButton_save_clicked(QList<dao::model::Flow>* gone)
{
    FlowService service;
    if (combineFlow.exist()) {
        // Only the member links are the page's to write: its name field is
        // read-only, so the flow's row keeps what is stored (a rename by the
        // extension stays). Checked in the write's own transaction: a flow
        // that is gone gets no links, a member that is gone is left out.
        return service.replaceSubFlows(combineFlow.code, subFlows, true, gone);
    }
    bool written = false;
    combineFlow.name = ui->lineEditFowName->text();
    combineFlow.code = StringUtil::createUuid();
    combineFlow.create_date = DateUtil::now();
    combineFlow.type = FlowTypeConst::COMBINE;
    service.addCombineFlow(combineFlow, subFlows, &written);
    return written ? FlowService::CheckedWrite::Stored : FlowService::CheckedWrite::Failed;
}

void CombineFlowForm::on_pushButtonSelectFlow_clicked()
{
    auto* picker = new FlowListForm(nullptr);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &FlowListForm::sendSubFlows, this, &CombineFlowForm::onReceivedSubFlows);
    // Escape rejects without a close event: the picker goes all the same.
    connect(picker, &QDialog::finished, picker, &QObject::deleteLater);
    picker->show();
}

void CombineFlowForm::onReceivedSubFlows(const QList<dao::model::Flow>& flowList)
{
    const QList<dao::model::Flow> before = subFlows;
    Flows::merge(subFlows, flowList);
    QList<dao::model::Flow> gone;
    const FlowService::CheckedWrite result = on_pushButton_save_clicked(&gone);
    if (result == FlowService::CheckedWrite::FlowGone) {
        // Nothing was written: the table keeps what it showed.
        subFlows = before;
        showSubFlows();
        MessagePresenter::warning(this, SAVE_FAILED_TITLE, TEXT_FLOW_GONE);
        return;
    }
    // The table shows the members as stored, which are what a run will run,
    // and the name as stored now.
    subFlows = FlowService().listSubFlows(combineFlow.code);
    dao::model::Flow stored = combineFlow;
    if (SQLiteHelper::get(stored)) {
        combineFlow = stored;
        ui->lineEditFowName->setText(stored.name);
    }
    showSubFlows();
    if (result != FlowService::CheckedWrite::Stored)
        MessagePresenter::warning(this, SAVE_FAILED_TITLE, QStringLiteral("保存失败"));
    else if (!gone.isEmpty())
        MessagePresenter::warning(this, SAVE_FAILED_TITLE, goneMembersText(gone));
}

void CombineFlowForm::showRunState()
{
    const bool running = FlowInstService().isFlowRunning(flowId);
    ui->pushButton_running->setText(running ? FlowDetailForm::STOP_TEXT : FlowDetailForm::UPLOAD_TEXT);
    // At rest the form's own style applies.
    ui->pushButton_running->setStyleSheet(running ? FlowDetailForm::RUNNING_BUTTON_STYLE : QString());
}

void CombineFlowForm::on_pushButton_running_clicked()
{
    if (ui->pushButton_running->text() == FlowDetailForm::STOP_TEXT) {
        // Releases the combined flow and its members, whatever started them.
        QString id = flowId;
        FlowInstService().stopByFlowId(id);
        showRunState();
        return;
    }
    // One run at a time, also when a member runs on its own: a second start
    // would replace the member's queued series.
    if (FlowMgmt::refusedWhileRunning(flowId, this))
        return;
    auto* form = new StartFlowForm(nullptr);
    form->setAttribute(Qt::WA_DeleteOnClose);
    connect(form, &QDialog::finished, form, &QObject::deleteLater);
    form->setEnterModIsUploadFile(true);
    form->SetFlow(combineFlow);
    form->show();
}

void CombineFlowForm::onDeleteClicked(QTableWidget* tableWidget, int row)
{
    if (row < 0 || row >= subFlows.size())
        return;
    const dao::model::Flow subFlow = subFlows.at(row);
    const QString parentId = combineFlow.exist() ? combineFlow.code : flowId;
    EnterCollectFlowService links;
    bool parentGone = false;
    bool deleted = false;
    {
        // A flow deleted meanwhile is not the page's to change any more (a
        // page whose flow was never stored has no links to protect).
        orm::Transaction tx;
        parentGone = combineFlow.exist() && !orm::existById<dao::model::Flow>(parentId);
        deleted = !parentGone && links.delByParentFlowIdAndSubFlowId(parentId, subFlow.code) && tx.commit();
    }
    if (parentGone) {
        MessagePresenter::warning(this, DELETE_FAILED_TITLE, TEXT_FLOW_GONE);
        return;
    }
    if (!deleted && links.getByParentFlowIdAndSubFlowId(parentId, subFlow.code).exist()) {
        // The link is still stored: the row stays, so the table keeps showing
        // what the combined flow will run.
        MessagePresenter::warning(this, DELETE_FAILED_TITLE,
                                  QStringLiteral("子任务“%1”删除失败，它仍是组合任务的一部分。").arg(subFlow.name));
        return;
    }
    // One row goes; the rows below move up a number.
    subFlows.removeAt(row);
    NumberedRows::removeRow(tableWidget, row, 0);
}

void CombineFlowForm::swapRows(QTableWidget* tableWidget, int row, int other)
{
    // Column 0 keeps its numbers and the last column its buttons.
    for (int column = 1; column < tableWidget->columnCount(); ++column) {
        QTableWidgetItem* a = tableWidget->takeItem(row, column);
        QTableWidgetItem* b = tableWidget->takeItem(other, column);
        if (b)
            tableWidget->setItem(row, column, b);
        if (a)
            tableWidget->setItem(other, column, a);
    }
    const int column = tableWidget->currentColumn() < 0 ? 1 : tableWidget->currentColumn();
    tableWidget->setCurrentCell(other, column);
    if (row < subFlows.size() && other < subFlows.size())
        subFlows.swapItemsAt(row, other);
}

void CombineFlowForm::onMoveUpClicked(QTableWidget* tableWidget, int row)
{
    if (row <= 0 || row >= tableWidget->rowCount())
        return;
    moveRow(tableWidget, row, row - 1);
}

void CombineFlowForm::onMoveDownClicked(QTableWidget* tableWidget, int row)
{
    if (row < 0 || row >= tableWidget->rowCount() - 1)
        return;
    moveRow(tableWidget, row, row + 1);
}

void CombineFlowForm::moveRow(QTableWidget* tableWidget, int row, int other)
{
    swapRows(tableWidget, row, other);
    // A flow not stored yet has no order to store.
    if (!combineFlow.exist())
        return;
    // The order shown is the order a run takes: stored at once.
    QList<QString> order;
    for (const dao::model::Flow& member : subFlows)
        order.append(member.code);
    bool parentGone = false;
    bool stored = false;
    {
        // A flow deleted meanwhile is not the page's to change any more.
        orm::Transaction tx;
        parentGone = !orm::existById<dao::model::Flow>(combineFlow.code);
        stored = !parentGone && EnterCollectFlowService().reorder(combineFlow.code, order) && tx.commit();
    }
    if (stored)
        return;
    // Not stored: the rows go back to the order the flow still runs in.
    swapRows(tableWidget, other, row);
    MessagePresenter::warning(this, SAVE_FAILED_TITLE,
                              parentGone ? TEXT_FLOW_GONE
                                         : QStringLiteral("子任务顺序保存失败，组合任务仍按原顺序运行。"));
}

void CombineFlowForm::receiveLog(QString& logFlowId, QString& log)
{
    qDebug().noquote() << QStringLiteral("组合流程页面收到插件原先日志：") + log;
    if (logFlowId != combineFlow.code)
        return;
    ui->plainTextEdit_log->appendPlainText(log);
}

void CombineFlowForm::on_pushButtonLogClear_clicked()
{
    ui->plainTextEdit_log->clear();
}
