#pragma once

#include "model/VerifyRule.h"

#include <QDialog>

namespace Ui
{
class VerifyRuleEditForm;
}

// Adds a rule or changes its name, check expression and remark
// ("校验规则管理"). Add mode from construction; setVerifyRule switches to edit
// mode. Deletes itself when closed.
class VerifyRuleEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit VerifyRuleEditForm(QWidget* parent = nullptr);
    ~VerifyRuleEditForm() override;

    void setVerifyRule(VerifyRule rule);

private slots:
    void on_pushButton_clicked();   // save
    void on_pushButton_2_clicked(); // cancel

private:
    Ui::VerifyRuleEditForm* ui;
    bool isNew = true;
    VerifyRule verifyRule;
};
