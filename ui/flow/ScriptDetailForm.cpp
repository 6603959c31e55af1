/*
 * Edits one step of a flow and its check. SetScript copies the step and ShowScript fills the form:
 * it looks the step's check up by code, selects its kind and its target, and then records what is
 * shown (kind index, target id and the typed step). Picking another kind refills the target list
 * through fillTargets. Saving compares the form against that record and hands the step, its
 * changed columns and a CheckChange to saveChanges. Either button closes the dialog, which then
 * deletes itself.
 */
#include "ui/flow/ScriptDetailForm.h"
#include "ui_ScriptDetailForm.h"

#include "model/DictType.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "model/ScriptVerify.h"
#include "model/VerifyRule.h"
#include "model/VerifyTypeConst.h"
#include "service/DictTypeService.h"
#include "service/DictTypeVo.h"
#include "service/ScriptVerifyService.h"
#include "service/VerifyRuleService.h"
#include "ui/flow/StepEditorSupport.h"

using namespace StepEditor;

const QString ScriptDetailForm::CHOOSE = QStringLiteral("请选择");

namespace
{
const QString RULE_TEXT = QStringLiteral("校验规则");
const QString DICT_TEXT = QStringLiteral("字典集");
const QString ELEMENT_TEXT = QStringLiteral("元素");
const QString OPERATION_TEXT = QStringLiteral("操作");
}

ScriptDetailForm::ScriptDetailForm(QWidget* parent) : QDialog(parent), ui(new Ui::ScriptDetailForm)
{
    // Each close() deletes the dialog, so an opener must not use its pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    fillTargets(RULE_TEXT);
    // activated fires only on a user pick, even of the entry already shown, and not on
    // setCurrentText, so checkTouched records user choices only.
    connect(ui->comboBox_verifyType, QOverload<int>::of(&QComboBox::activated), this, [this] { checkTouched = true; });
    connect(ui->comboBox_verifyRule, QOverload<int>::of(&QComboBox::activated), this, [this] { checkTouched = true; });
}

ScriptDetailForm::~ScriptDetailForm()
{
    delete ui;
}

void ScriptDetailForm::fillTargets(const QString& verifyTypeText)
{
    ui->comboBox_verifyRule->clear();
    // "请选择" first: a step without a check keeps none unless the user picks one.
    ui->comboBox_verifyRule->addItem(CHOOSE);
    // Any kind text other than RULE_TEXT lists dictionaries; each entry keeps its code under
    // Qt::UserRole, where ShowScript and the save look for it.
    if (verifyTypeText == RULE_TEXT) {
        for (const VerifyRule& rule : VerifyRuleService().list())
            ui->comboBox_verifyRule->addItem(rule.name, rule.code);
    } else {
        for (const DictTypeVo& dict : DictTypeService().list())
            ui->comboBox_verifyRule->addItem(dict.name, dict.code);
    }
}

void ScriptDetailForm::on_comboBox_verifyType_currentTextChanged(const QString& text)
{
    fillTargets(text);
}

void ScriptDetailForm::SetScript(FlowScriptVo& s)
{
    script = s;
    ShowScript();
}

void ScriptDetailForm::ShowScript()
{
    ui->lineEdit_id->setText(script.code);
    ui->lineEdit_name->setText(script.name);

    const ScriptVerify check = ScriptVerifyService().getByScriptId(script.code);
    if (check.exist()) {
        bool targetExists = false;
        if (check.verify_type == VerifyTypeConst::RULE) {
            // Setting another kind's text refills the target list through currentTextChanged
            // before findData searches it.
            ui->comboBox_verifyType->setCurrentText(RULE_TEXT);
            VerifyRule rule;
            rule.code = check.verify_id;
            // A target deleted since the check was stored is not selected, and the list stays at
            // "请选择".
            targetExists = SQLiteHelper::get(rule);
        } else if (check.verify_type == VerifyTypeConst::DICT) {
            ui->comboBox_verifyType->setCurrentText(DICT_TEXT);
            DictType dict;
            dict.code = check.verify_id;
            targetExists = SQLiteHelper::get(dict);
        }
        // By code: two rules or dictionaries may share a name.
        if (targetExists) {
            const int index = ui->comboBox_verifyRule->findData(check.verify_id, Qt::UserRole);
            if (index >= 0)
                ui->comboBox_verifyRule->setCurrentIndex(index);
        }
    }
    // Read after the check is selected, so a save with both lists untouched sees no change to the
    // check.
    shownTypeIndex = ui->comboBox_verifyType->currentIndex();
    shownTargetId = ui->comboBox_verifyRule->currentData(Qt::UserRole).toString();
    checkTouched = false;

    showCommonFields(ui, script, ELEMENT_TEXT, OPERATION_TEXT);
    // Taken from the filled form rather than from the stored row, so only the user's edits count
    // as changed columns.
    shown = typedStep();
}

FlowScript ScriptDetailForm::typedStep() const
{
    // Fields the form does not show keep the values of the kept step.
    FlowScript step = script;
    step.code = ui->lineEdit_id->text();
    readCommonFields(ui, step, ELEMENT_TEXT);
    return step;
}

void ScriptDetailForm::on_pushButton_save_clicked()
{
    const FlowScript typed = typedStep();
    CheckChange check;
    check.targetId = ui->comboBox_verifyRule->currentData(Qt::UserRole).toString();
    // For example, a check shown as rule "R1", kind switched to dictionary: the kind index differs
    // and the target becomes "请选择" with no data, so changed is true.
    check.changed = checkTouched || ui->comboBox_verifyType->currentIndex() != shownTypeIndex
                    || check.targetId != shownTargetId;
    check.type = ui->comboBox_verifyType->currentText() == RULE_TEXT ? VerifyTypeConst::RULE : VerifyTypeConst::DICT;
    // A refused save keeps the editor open with what the user typed.
    if (saveChanges(this, "ScriptDetailForm", typed, changedColumns(shown, typed), check))
        close();
}

void ScriptDetailForm::on_pushButton_clicked()
{
    // Writes nothing; the dialog is deleted on close.
    close();
}
