#pragma once

#include "model/VerifyRule.h"

#include <QDialog>
#include <QList>

class QTableWidget;
namespace Ui
{
class VerifyRuleForm;
}

// The rule list window ("校验规则"): searches rules by name and rule code while
// typing, adds, edits and deletes them. Created without a parent from a menu;
// it deletes itself when closed.
class VerifyRuleForm : public QDialog
{
    Q_OBJECT
public:
    explicit VerifyRuleForm(QWidget* parent = nullptr);
    ~VerifyRuleForm() override;

    // Refills the table from the database with the search texts as typed.
    void ShowRuleList();

    void onEditClicked(int row);
    void onDeleteClicked(QTableWidget* table, int row);

private slots:
    void on_pushButton_search_clicked();
    void on_pushButton_reset_clicked();
    void on_lineEdit_name_textChanged(const QString& text);
    void on_lineEdit_code_textChanged(const QString& text);
    void on_pushButton_add_clicked();

private:
    Ui::VerifyRuleForm* ui;
    QList<VerifyRule> verifyRuleList; // entry i is table row i
};
