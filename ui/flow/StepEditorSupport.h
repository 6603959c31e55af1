#pragma once

#include "model/FlowScript.h"

#include <QString>
#include <QStringList>

class QComboBox;
class QDialog;
class QLineEdit;
class QWidget;
namespace orm { class Transaction; }

// What the editors of one recorded step (collect, enter and verify flows)
// share. The templates take the editor's generated form; the three forms give
// the shared widgets the same object names.
namespace StepEditor
{
extern const QString YES;
extern const QString NO;
// The first entry of a list of checks: no check.
extern const QString CHOOSE;
extern const QString ELEMENT;
extern const QString OPERATION;

// A frameless, see-through dialog made per edit click and deleted once closed.
// Called before the form is set up.
void makeFrameless(QDialog* dialog);

// "否" in the wait list clears the wait time and locks it; "是" unlocks it.
void followDelayChoice(QComboBox* isDelay, QLineEdit* delayTime);

// Fills the dictionary list ("请选择" first) and selects the dictionary of the
// step's stored check, if it still exists. Returns the index shown.
int showDictChoice(QComboBox* dictList, const QString& scriptCode);

// Stores the check of step `id` (kind `type`, target `targetId`) or, with no
// target, removes the step's stored check. False when the target is not
// stored (a deleted dictionary or rule): then nothing is written.
[[nodiscard]] bool saveCheck(const QString& id, const QString& type, const QString& targetId);

// The box of a refused save: "保存失败".
extern const QString SAVE_FAILED;
// The boxes of a save refused because what it writes for is gone: the edited
// step, its flow, the chosen source step ("采集任务字段") or its flow, or the
// dictionary or rule newly picked for the step's check.
extern const QString STEP_GONE;
extern const QString FLOW_GONE;
extern const QString SOURCE_GONE;
extern const QString DICT_GONE;
extern const QString RULE_GONE;

// Commits the save of step `id`. A failure is logged under `editor`'s name
// and told to the user (the box comes after the scope has ended); the editor
// then stays open with what was typed. True when the save is stored.
[[nodiscard]] bool commitSave(orm::Transaction& transaction, QWidget* parent, const char* editor, const QString& id);

// The columns in which `typed` differs from `shown`, both read from the same
// form: what the user changed since the editor showed the step.
QStringList changedColumns(const FlowScript& shown, const FlowScript& typed);

// The step's check as a save leaves it: untouched, or set to `targetId` of
// kind `type` (no target: removed).
struct CheckChange
{
    bool changed = false;
    QString type;
    QString targetId;
};

// Writes what the user changed of step `typed.code`: the `columns` of `typed`
// and the check, together, onto the row as stored now; the other columns keep
// what is stored (the extension may have changed them meanwhile). Inside the
// same transaction it first makes sure that the step and its flow still exist,
// when the source is among the columns the source step and its flow, and when
// the check changed its dictionary or rule; when one is gone nothing is
// written and the box says which. A refused or failed save returns false and
// the editor stays open with what was typed.
[[nodiscard]] bool saveChanges(QWidget* parent, const char* editor, const FlowScript& typed, const QStringList& columns,
                               const CheckChange& check);

// Shows the flags, wait, locator, element type, kind, creation time and
// default value of `script`; the kind reads `elementText` or `operationText`.
template <class Form>
void showCommonFields(Form* ui, const FlowScript& script, const QString& elementText, const QString& operationText)
{
    ui->comboBox_isKeyWord->setCurrentText(script.is_key_field ? YES : NO);
    ui->comboBox_isAttachment->setCurrentText(script.is_file_field ? YES : NO);
    ui->comboBox_isDelay->setCurrentText(script.need_delay_capture ? YES : NO);
    ui->lineEdit_delayTime->setEnabled(script.need_delay_capture);
    ui->lineEdit_delayTime->setText(QString::number(script.delay_capture_time));
    ui->plainTextEdit_xPath->setPlainText(script.locator_path);
    ui->lineEdit_elementType->setText(script.object_type);
    ui->lineEdit_opType->setText(script.op_type == ELEMENT ? elementText : operationText);
    ui->lineEdit_createTime->setText(script.create_date);
    ui->lineEdit_defaultValue->setText(script.default_value);
}

// Copies the name, flags, wait, locator, kind and default value shown into
// `step` (a wait time that is not a number is 0).
template <class Form>
void readCommonFields(Form* ui, FlowScript& step, const QString& elementText)
{
    step.name = ui->lineEdit_name->text();
    step.is_key_field = ui->comboBox_isKeyWord->currentText() == YES;
    step.is_file_field = ui->comboBox_isAttachment->currentText() == YES;
    step.need_delay_capture = ui->comboBox_isDelay->currentText() == YES;
    bool isNumber = false;
    const int delay = ui->lineEdit_delayTime->text().toInt(&isNumber, 10);
    step.delay_capture_time = isNumber ? delay : 0;
    step.locator_path = ui->plainTextEdit_xPath->toPlainText();
    step.op_type = ui->lineEdit_opType->text() == elementText ? ELEMENT : OPERATION;
    step.default_value = ui->lineEdit_defaultValue->text();
}

// Copies the element type, date format and entry mode shown into `step` (the
// editors of collect and enter steps).
template <class Form>
void readEntryFields(Form* ui, FlowScript& step)
{
    step.object_type = ui->lineEdit_elementType->text();
    step.date_format = ui->lineEdit_dateTimeFormat->text();
    // A stored entry mode the list does not offer stays as it is.
    if (ui->comboBox_enterType->currentIndex() >= 0)
        step.enter_type = ui->comboBox_enterType->currentIndex();
}
} // namespace StepEditor
