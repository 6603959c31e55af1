#include "ui/flow/ScriptDetailForm.h"
#include "ui_ScriptDetailForm.h"

#include "app/util/MessagePresenter.h"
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

#include <spdlog/spdlog.h>

const QString ScriptDetailForm::CHOOSE = QStringLiteral("请选择");

namespace
{
const QString YES = QStringLiteral("是");
const QString NO = QStringLiteral("否");
const QString RULE_TEXT = QStringLiteral("校验规则");
const QString DICT_TEXT = QStringLiteral("字典集");
const QString ELEMENT = QStringLiteral("element");
const QString OPERATION = QStringLiteral("operation");
const QString ELEMENT_TEXT = QStringLiteral("元素");
const QString OPERATION_TEXT = QStringLiteral("操作");
}

ScriptDetailForm::ScriptDetailForm(QWidget* parent) : QDialog(parent), ui(new Ui::ScriptDetailForm)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    fillTargets(RULE_TEXT);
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
            ui->comboBox_verifyType->setCurrentText(RULE_TEXT);
            VerifyRule rule;
            rule.code = check.verify_id;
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
    shownTypeIndex = ui->comboBox_verifyType->currentIndex();
    shownTargetId = ui->comboBox_verifyRule->currentData(Qt::UserRole).toString();
    checkTouched = false;

    ui->comboBox_isKeyWord->setCurrentText(script.is_key_field ? YES : NO);
    ui->comboBox_isAttachment->setCurrentText(script.is_file_field ? YES : NO);
    ui->comboBox_isDelay->setCurrentText(script.need_delay_capture ? YES : NO);
    ui->lineEdit_delayTime->setEnabled(script.need_delay_capture);
    ui->lineEdit_delayTime->setText(QString::number(script.delay_capture_time));
    ui->plainTextEdit_xPath->setPlainText(script.locator_path);
    ui->lineEdit_elementType->setText(script.object_type);
    ui->lineEdit_opType->setText(script.op_type == ELEMENT ? ELEMENT_TEXT : OPERATION_TEXT);
    ui->lineEdit_createTime->setText(script.create_date);
    ui->lineEdit_defaultValue->setText(script.default_value);
}

void ScriptDetailForm::on_pushButton_save_clicked()
{
    const QString id = ui->lineEdit_id->text();
    FlowScript step;
    step.code = id;
    if (!SQLiteHelper::get(step)) {
        // The step was deleted while the editor was open: nothing to write to.
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("该步骤已被删除，无法保存"));
        close();
        return;
    }

    step.name = ui->lineEdit_name->text();
    step.is_key_field = ui->comboBox_isKeyWord->currentText() == YES;
    step.is_file_field = ui->comboBox_isAttachment->currentText() == YES;
    step.need_delay_capture = ui->comboBox_isDelay->currentText() == YES;
    bool isNumber = false;
    const int delay = ui->lineEdit_delayTime->text().toInt(&isNumber, 10);
    step.delay_capture_time = isNumber ? delay : 0;
    step.locator_path = ui->plainTextEdit_xPath->toPlainText();
    step.op_type = ui->lineEdit_opType->text() == ELEMENT_TEXT ? ELEMENT : OPERATION;
    step.default_value = ui->lineEdit_defaultValue->text();

    // The step and its check change together.
    orm::Transaction transaction;
    orm::ignore(SQLiteHelper::update(step), "scoped"); // the commit reports it
    const QString targetId = ui->comboBox_verifyRule->currentData(Qt::UserRole).toString();
    const bool touched = checkTouched || ui->comboBox_verifyType->currentIndex() != shownTypeIndex || targetId != shownTargetId;
    if (touched) {
        ScriptVerifyService verifyService;
        if (!targetId.isEmpty()) {
            const QString type = ui->comboBox_verifyType->currentText() == RULE_TEXT ? VerifyTypeConst::RULE
                                                                                      : VerifyTypeConst::DICT;
            verifyService.save(id, type, targetId);
        } else {
            ScriptVerify check = verifyService.getByScriptId(id);
            if (check.exist())
                orm::ignore(SQLiteHelper::del(check), "scoped");
        }
    }
    if (!transaction.commit())
        spdlog::error("ScriptDetailForm::on_pushButton_save_clicked() 保存失败 {}", id.toStdString());
    close();
}

void ScriptDetailForm::on_pushButton_clicked()
{
    close();
}
