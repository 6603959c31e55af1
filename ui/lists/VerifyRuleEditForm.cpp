/*
 * Edits one rule in a dialog. The constructor leaves it in add mode, setVerifyRule copies a rule
 * into the fields and switches to update mode, and the save button writes a new row or updates the
 * held rule before closing.
 */
#include "ui/lists/VerifyRuleEditForm.h"
#include "ui_VerifyRuleEditForm.h"

#include "app/util/MessagePresenter.h"
#include "app/util/StringUtil.h"
#include "model/SQLiteHelper.h"
#include "ui/lists/DictListDates.h"

#include <spdlog/spdlog.h>

VerifyRuleEditForm::VerifyRuleEditForm(QWidget* parent) : QDialog(parent), ui(new Ui::VerifyRuleEditForm)
{
    ui->setupUi(this);
    // Pasted formatting is refused, so toPlainText returns the expression exactly as it was
    // entered.
    ui->textEdit->setAcceptRichText(false);
    setAttribute(Qt::WA_DeleteOnClose);
}

VerifyRuleEditForm::~VerifyRuleEditForm()
{
    delete ui;
}

void VerifyRuleEditForm::setVerifyRule(VerifyRule rule)
{
    verifyRule = rule;
    isNew = false;
    ui->lineEdit->setText(verifyRule.name);
    ui->textEdit->setPlainText(verifyRule.expression);
    ui->lineEdit_comment->setText(verifyRule.description);
}

void VerifyRuleEditForm::on_pushButton_clicked()
{
    // Stored as typed: the extension applies the expression, nothing here checks it.
    bool written = false;
    if (isNew) {
        VerifyRule rule;
        rule.name = ui->lineEdit->text();
        rule.expression = ui->textEdit->toPlainText();
        rule.description = ui->lineEdit_comment->text();
        // A new rule gets a fresh UUID as both its code and its rule code.
        rule.code = StringUtil::createUuid();
        rule.rule_code = rule.code;
        rule.create_date = listRecordCreateDate();
        written = SQLiteHelper::add(rule);
    } else {
        verifyRule.name = ui->lineEdit->text();
        verifyRule.expression = ui->textEdit->toPlainText();
        verifyRule.description = ui->lineEdit_comment->text();
        written = SQLiteHelper::update(verifyRule);
    }
    if (!written) {
        // The dialog stays open with what the user typed.
        spdlog::warn("VerifyRuleEditForm: write failed: {}", orm::lastError().toStdString());
        MessagePresenter::warning(this, QStringLiteral("警告"), QStringLiteral("保存失败"));
        return;
    }
    // Closing emits finished, which the list window uses to refill, and then deletes the dialog
    // through WA_DeleteOnClose.
    close();
}

void VerifyRuleEditForm::on_pushButton_2_clicked()
{
    close();
}
