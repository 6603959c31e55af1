/*
 * A dialog that edits one recorded step. SetScript copies the step, and ShowScript fills the
 * fields. ShowScript then reads the fields back through typedStep into `shown`, the snapshot a
 * save compares against. Saving sends the changed columns and the dictionary check to saveChanges.
 */
#include "ui/flow/BaseScriptDetailForm.h"
#include "ui_BaseScriptDetailForm.h"

#include "app/util/QtUtil.h"
#include "model/FlowScript.h"
#include "model/VerifyTypeConst.h"
#include "ui/flow/StepEditorSupport.h"

#include <QDebug>

using namespace StepEditor;

namespace
{
const QString ELEMENT_TEXT = QStringLiteral("元素");
const QString OPERATION_TEXT = QStringLiteral("操作");
}

BaseScriptDetailForm::BaseScriptDetailForm(QWidget* parent) : QDialog(parent), ui(new Ui::BaseScriptDetailForm)
{
    // An editor is made per edit click and never shown again once closed.
    makeFrameless(this);
    ui->setupUi(this);
    // Taller than a 1366 × 768 screen: there the fields scroll instead.
    QtUtil::fitToScreen(this);
    // activated fires only on a user's pick, including a pick of the entry already shown.
    // Comparing indexes alone would miss that pick.
    connect(ui->comboBox_dic, QOverload<int>::of(&QComboBox::activated), this, [this] { checkTouched = true; });
    followDelayChoice(ui->comboBox_isDelay, ui->lineEdit_delayTime);
}

BaseScriptDetailForm::~BaseScriptDetailForm()
{
    delete ui;
}

void BaseScriptDetailForm::SetScript(FlowScriptVo& s)
{
    script = s;
    ShowScript();
}

void BaseScriptDetailForm::ShowScript()
{
    ui->lineEdit_id->setText(script.code);
    ui->lineEdit_name->setText(script.name);
    showCommonFields(ui, script, ELEMENT_TEXT, OPERATION_TEXT);

    shownDictIndex = showDictChoice(ui->comboBox_dic, script.code);
    // Reset on each ShowScript, so a reshown step starts with no pick counted.
    checkTouched = false;
    qDebug() << "ui->comboBox_dic count " << ui->comboBox_dic->count();

    ui->lineEdit_dateTimeFormat->setText(script.date_format);
    ui->comboBox_enterType->setCurrentIndex(script.enter_type);
    // The snapshot is read from the filled fields, not from the stored step. A value the fields
    // show differently therefore does not count as a change on save.
    shown = typedStep();
}

FlowScript BaseScriptDetailForm::typedStep() const
{
    // Starts from the kept copy, so columns with no field here keep their stored values.
    FlowScript step = script;
    step.code = ui->lineEdit_id->text();
    readCommonFields(ui, step, ELEMENT_TEXT);
    readEntryFields(ui, step);
    return step;
}

void BaseScriptDetailForm::on_pushButton_save_clicked()
{
    const FlowScript typed = typedStep();
    CheckChange check;
    // Example: showDictChoice returned 2 and the user left entry 2 alone, so changed stays false
    // unless they re-picked it.
    check.changed = checkTouched || ui->comboBox_dic->currentIndex() != shownDictIndex;
    check.type = VerifyTypeConst::DICT;
    check.targetId = ui->comboBox_dic->currentData(Qt::UserRole).toString();
    // A refused save keeps the editor open with what the user typed.
    if (saveChanges(this, "BaseScriptDetailForm", typed, changedColumns(shown, typed), check))
        close();
}

void BaseScriptDetailForm::on_pushButtonCancel_clicked()
{
    close();
}

void BaseScriptDetailForm::on_pushButtonClose_clicked()
{
    close();
}
