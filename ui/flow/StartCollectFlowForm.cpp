/*
 * Starts one run of a collect flow with a value typed for each key step. SetFlow loads the stored
 * INPUT mapping (step code to value) and its sheet name, and ShowData lists the flow's key steps,
 * leaving out operation steps, with the stored values filled in. On start, the table is read back
 * into scriptMap and stored through saveForRun, and only a stored mapping lets the flow start,
 * with the values of the steps scriptMap holds. While the dialog is open, deleted steps leave the
 * table.
 */
#include "ui/flow/StartCollectFlowForm.h"
#include "ui_StartCollectFlowForm.h"

#include "app/util/MessagePresenter.h"
#include "model/FlowScript.h"
#include "model/ParamMappingTypeConst.h"
#include "service/FlowEvents.h"
#include "service/FlowParamMappingService.h"
#include "service/FlowService.h"
#include "ui/flow/StartFormTable.h"
#include "ui/lists/NumberedRows.h"
#include "ui/shell/FlowMgmt.h"

#include <QTableWidgetItem>

namespace
{
// PARAM, ID and KEY are hidden; the ID cell ties each row to its step code.
enum Column { COL_NO = 0, COL_NAME = 1, COL_PARAM = 2, COL_VALUE = 3, COL_ID = 4, COL_KEY = 5, COLUMN_COUNT = 6 };
const QString OPERATION = QStringLiteral("operation");
}

StartCollectFlowForm::StartCollectFlowForm(QWidget* parent) : QDialog(parent), ui(new Ui::StartCollectFlowForm)
{
    ui->setupUi(this);
    StartFormTable::styleTable(ui->tableWidget);
    // A step deleted by the extension while the dialog is open leaves the
    // table; what was typed in the other rows stays.
    connect(FlowEvents::instance(), &FlowEvents::stepDeleted, this, [this](const QString&, const QString& stepId) {
        QTableWidget* table = ui->tableWidget;
        // Walking from the bottom keeps the rows still to be checked in place when one is removed.
        for (int row = table->rowCount() - 1; row >= 0; --row) {
            const QTableWidgetItem* id = table->item(row, COL_ID);
            if (id && id->text() == stepId)
                NumberedRows::removeRow(table, row, COL_NO);
        }
    });
}

StartCollectFlowForm::~StartCollectFlowForm()
{
    delete ui;
}

void StartCollectFlowForm::setTips(const QString& title, const QString& text)
{
    StartFormTable::setTips(ui->label_tips, ui->label_tipsContext, title, text);
}

void StartCollectFlowForm::SetFlow(dao::model::Flow f)
{
    flow = f;
    // With no stored mapping, scriptMap and sheetName keep what they held before.
    const FlowParamMapping saved =
        FlowParamMappingService().getScriptParamMappingByFlow(flow.code, ParamMappingTypeConst::INPUT);
    if (saved.exist()) {
        scriptMap = StartFormTable::parseMapping(saved.script_param_mapping);
        sheetName = saved.sheet_name;
    }
    ShowData();
}

void StartCollectFlowForm::ShowData()
{
    QTableWidget* table = ui->tableWidget;
    // clear() also drops the header labels, so they are set again on each call.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(COLUMN_COUNT);
    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("字段名称"), QStringLiteral("参数名称"),
                                      QStringLiteral("字段内容"), QStringLiteral("脚本id"), QStringLiteral("是否关键字")});
    table->setColumnWidth(COL_NO, 101);
    table->setColumnWidth(COL_NAME, 190);
    table->setColumnWidth(COL_VALUE, 190);
    table->setColumnHidden(COL_PARAM, true);
    table->setColumnHidden(COL_ID, true);
    table->setColumnHidden(COL_KEY, true);

    int row = 0;
    for (const FlowScript& step : FlowService().listAllKeyFields(flow.code)) {
        // Operation steps take no value, so they get no row and nothing of theirs is stored or
        // sent.
        if (step.op_type == OPERATION)
            continue;
        StartFormTable::insertStepRow(table, row, step, COL_NO, COL_NAME, COL_KEY);
        table->setItem(row, COL_PARAM, new QTableWidgetItem(QString()));
        // A step missing from the mapping starts with an empty value.
        table->setItem(row, COL_VALUE, new QTableWidgetItem(scriptMap.value(step.code).toString()));
        table->setItem(row, COL_ID, new QTableWidgetItem(step.code));
        ++row;
    }
}

void StartCollectFlowForm::buildScriptMapFromTable()
{
    // Rebuilt from scratch, so removed rows leave no values behind; two rows with the same step
    // code keep the later row's value.
    scriptMap = QJsonObject();
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        const QTableWidgetItem* id = ui->tableWidget->item(row, COL_ID);
        const QTableWidgetItem* value = ui->tableWidget->item(row, COL_VALUE);
        if (id && value)
            scriptMap.insert(id->text(), value->text());
    }
}

QMap<QString, QVariant> StartCollectFlowForm::getScriptValueMapFromTable()
{
    return StartFormTable::valuesById(ui->tableWidget, COL_ID, COL_VALUE);
}

void StartCollectFlowForm::on_pushButton_start_clicked()
{
    // One run at a time: the dialog stays as it is when the flow runs.
    if (FlowMgmt::refusedWhileRunning(flow.code, this))
        return;
    // The typed values are stored before the run starts: refused (or the
    // flow deleted meanwhile), nothing runs and the dialog stays open with
    // them. Values of steps deleted meanwhile are neither stored nor sent.
    buildScriptMapFromTable();
    const FlowParamMappingService::RunSave saved =
        FlowParamMappingService().saveForRun(flow, scriptMap, sheetName, ParamMappingTypeConst::INPUT);
    // A flow that is gone and any other failed write are told apart; both leave the dialog open.
    if (saved == FlowParamMappingService::RunSave::FlowGone) {
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("任务不存在，无法运行"));
        return;
    }
    if (saved != FlowParamMappingService::RunSave::Stored) {
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("保存失败"));
        return;
    }
    QMap<QString, QVariant> values = getScriptValueMapFromTable();
    // Keeps only values whose step id is in scriptMap; erase returns the next element, so both
    // branches move on. For example, rows A and B with only A in scriptMap send A alone.
    for (auto it = values.begin(); it != values.end();)
        it = scriptMap.contains(it.key()) ? std::next(it) : values.erase(it);
    FlowService().startFlow(flow.code, values, false);
    // Closes as accepted only after the run has started.
    accept();
}

void StartCollectFlowForm::on_pushButton_cancel_clicked()
{
    // Stores nothing and starts nothing.
    reject();
}
