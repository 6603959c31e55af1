/*
 * Edits one step of an enter flow, like the collect-step editor, and also maps the step to a
 * source step of a collect flow. Changing the flow box refills the step box from the collect flows
 * linked to the step's enter flow. ShowScript picks the flow holding the stored source step, which
 * fills the step box, and then selects that step. The snapshot `shown` is read last, so a save
 * writes only the columns the user changed after that.
 */
#include "ui/flow/EnterScriptDetailForm.h"
#include "ui_EnterScriptDetailForm.h"

#include "app/util/QtUtil.h"
#include "model/FlowScript.h"
#include "model/VerifyTypeConst.h"
#include "service/FlowDetailVo.h"
#include "service/FlowService.h"
#include "ui/flow/StepEditorSupport.h"

#include <QDebug>

using namespace StepEditor;

namespace
{
const QString ELEMENT_TEXT = QStringLiteral("页面元素");
const QString OPERATION_TEXT = QStringLiteral("页面操作");
}

EnterScriptDetailForm::EnterScriptDetailForm(QWidget* parent) : QDialog(parent), ui(new Ui::EnterScriptDetailForm)
{
    makeFrameless(this);
    ui->setupUi(this);
    // Taller than a 1366 × 768 screen: there the fields scroll instead.
    QtUtil::fitToScreen(this);
    // activated is emitted only for user picks; a re-pick of the shown entry also counts.
    connect(ui->comboBox_dic, QOverload<int>::of(&QComboBox::activated), this, [this] { checkTouched = true; });
    followDelayChoice(ui->comboBox_isDelay, ui->lineEdit_delayTime);
    // By index, not by text: two linked collect flows may share a name.
    connect(ui->comboBox_collect_flow, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &EnterScriptDetailForm::onCurrentFlowChanged);
}

EnterScriptDetailForm::~EnterScriptDetailForm()
{
    delete ui;
}

void EnterScriptDetailForm::SetScript(FlowScriptVo& s)
{
    script = s;
    ShowScript();
}

void EnterScriptDetailForm::ShowScript()
{
    ui->lineEdit_id->setText(script.code);
    ui->lineEdit_name->setText(script.name);
    showCommonFields(ui, script, ELEMENT_TEXT, OPERATION_TEXT);

    shownDictIndex = showDictChoice(ui->comboBox_dic, script.code);
    checkTouched = false;

    ui->lineEdit_dateTimeFormat->setText(script.date_format);
    ui->comboBox_enterType->setCurrentIndex(script.enter_type);

    // The collect flows linked to the step's enter flow, and the mapped step.
    QString enterFlowId = script.flow_code;
    // Each linked collect flow is listed with its steps. The loop below finds the first flow that
    // holds the stored source step.
    const QList<FlowDetailVo> linked = FlowService().listByEnterFlowId(enterFlowId);
    ui->comboBox_collect_flow->clear();
    // The first entry has no data, so choosing it gives an empty flow code and an empty step list.
    ui->comboBox_collect_flow->addItem(CHOOSE);
    QString sourceFlowCode;
    for (const FlowDetailVo& detail : linked) {
        ui->comboBox_collect_flow->addItem(detail.basicInfo.name, detail.basicInfo.code);
        // Once a flow is found, or when the step has no source, later flows are only added to the
        // list.
        if (!sourceFlowCode.isEmpty() || script.source_script_code.isEmpty())
            continue;
        for (const FlowScriptVo& step : detail.scripts) {
            if (step.code == script.source_script_code) {
                sourceFlowCode = detail.basicInfo.code;
                break;
            }
        }
    }
    if (!sourceFlowCode.isEmpty()) {
        const int flowIndex = ui->comboBox_collect_flow->findData(sourceFlowCode, Qt::UserRole);
        // Setting the index emits currentIndexChanged, which fills the step box. The search for
        // the step below depends on that.
        if (flowIndex >= 0)
            ui->comboBox_collect_flow->setCurrentIndex(flowIndex);
        // If the source step's flow is not linked any more, the step box stays empty. typedStep
        // then keeps the stored mapping.
        const int stepIndex = ui->comboBox_collect_script->findData(script.source_script_code, Qt::UserRole);
        if (stepIndex >= 0)
            ui->comboBox_collect_script->setCurrentIndex(stepIndex);
    }
    // Taken after both boxes are set, so filling them does not count as a change.
    shown = typedStep();
}

FlowScript EnterScriptDetailForm::typedStep() const
{
    FlowScript step = script;
    step.code = ui->lineEdit_id->text();
    // No source chosen ("请选择", or a stored source no linked flow holds any
    // more): the stored mapping stays.
    const QString sourceId = ui->comboBox_collect_script->currentData(Qt::UserRole).toString();
    // An empty id means no step is chosen, for example while the step box is empty.
    if (!sourceId.isEmpty()) {
        step.source_script_code = sourceId;
        step.source_script_name = ui->comboBox_collect_script->currentText();
    }
    readCommonFields(ui, step, ELEMENT_TEXT);
    readEntryFields(ui, step);
    return step;
}

void EnterScriptDetailForm::onCurrentFlowChanged(int index)
{
    // clear() on the flow box also lands here with index -1. itemData(-1) gives an empty code, so
    // the step box just stays empty.
    ui->comboBox_collect_script->clear();
    const QString text = ui->comboBox_collect_flow->itemText(index);
    qDebug() << "EnterScriptDetailForm::onCurrentTextChanged  text" << text;
    // The flow is looked up by its stored data, not its text, since two flows may share a name.
    const QString flowCode = ui->comboBox_collect_flow->itemData(index, Qt::UserRole).toString();
    if (!flowCode.isEmpty())
        updateComboBoxCollectScript(flowCode);
}

void EnterScriptDetailForm::updateComboBoxCollectScript(const QString& flowCode)
{
    QString enterFlowId = script.flow_code;
    // Each flow change reads the linked flows from the service again.
    const QList<FlowDetailVo> linked = FlowService().listByEnterFlowId(enterFlowId);
    ui->comboBox_collect_script->clear();
    for (const FlowDetailVo& detail : linked) {
        if (detail.basicInfo.code != flowCode)
            continue;
        for (const FlowScriptVo& step : detail.scripts) {
            qDebug() << "EnterScriptDetailForm::setComboBox_collect_flow flowScript name:" << step.name
                     << "size111:" << ui->comboBox_collect_script->count();
            ui->comboBox_collect_script->addItem(step.name, step.code);
        }
        // Only the first matching flow is used, so duplicate links do not list the same steps
        // twice.
        break; // a flow linked twice lists its steps once
    }
}

void EnterScriptDetailForm::on_pushButton_save_clicked()
{
    const FlowScript typed = typedStep();
    CheckChange check;
    // Either a user pick or a different index marks the dictionary check as changed.
    check.changed = checkTouched || ui->comboBox_dic->currentIndex() != shownDictIndex;
    check.type = VerifyTypeConst::DICT;
    check.targetId = ui->comboBox_dic->currentData(Qt::UserRole).toString();
    // A refused save keeps the editor open with what the user typed.
    if (saveChanges(this, "EnterScriptDetailForm", typed, changedColumns(shown, typed), check))
        close();
}

void EnterScriptDetailForm::on_pushButtonCancel_clicked()
{
    close();
}

void EnterScriptDetailForm::on_pushButtonClose_clicked()
{
    close();
}
