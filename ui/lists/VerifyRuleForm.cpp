/*
 * Lists verify rules that match the name and code search fields, one table row for each entry of
 * verifyRuleList, with edit and delete buttons drawn by a RowButtonDelegate in column 3.
 * ShowRuleList is the single refill path. It runs on search, on reset, on every text change and
 * whenever an editor dialog finishes. Add and edit open a parentless VerifyRuleEditForm, and its
 * finished signal triggers the refill whether the user saved or cancelled.
 */
#include "ui/lists/VerifyRuleForm.h"
#include "ui_VerifyRuleForm.h"

#include "service/VerifyRuleService.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/ListRowDeletion.h"
#include "ui/lists/RowButtonDelegate.h"
#include "ui/lists/VerifyRuleEditForm.h"

#include <spdlog/spdlog.h>

VerifyRuleForm::VerifyRuleForm(QWidget* parent) : QDialog(parent), ui(new Ui::VerifyRuleForm)
{
    ui->setupUi(this);
    // Each menu choice makes a new window that nothing else keeps.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->pushButton_share->hide();
    styleListRowButtons(ui->tableWidget);
    QTableWidget* table = ui->tableWidget;
    new RowButtonDelegate(table, 3,
                          {listRowButton(QStringLiteral("editButton"), QStringLiteral(":/img/resources/img/edit.png"),
                                         [this](int row) { onEditClicked(row); }),
                           listRowButton(QStringLiteral("deleteButton"), QStringLiteral(":/img/resources/img/del.png"),
                                         [this, table](int row) { onDeleteClicked(table, row); })});
    ShowRuleList();
}

VerifyRuleForm::~VerifyRuleForm()
{
    delete ui;
}

void VerifyRuleForm::ShowRuleList()
{
    QTableWidget* table = ui->tableWidget;
    // clear() removes the header items too, so the labels and column widths are set again on every
    // refill.
    table->clear();

    verifyRuleList = VerifyRuleService().searchRules(ui->lineEdit_name->text(), ui->lineEdit_code->text());

    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("规则名称"), QStringLiteral("规则编码"),
                                      QStringLiteral("操作")});
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    table->setColumnWidth(0, 141);
    table->setColumnWidth(1, 272);
    table->setColumnWidth(2, 181);
    table->setColumnWidth(3, 222);

    spdlog::info("verifyRuleList size:{}", verifyRuleList.size());
    // Rows are emptied before the empty check, so a search with no match shows an empty table.
    table->setRowCount(0);
    if (verifyRuleList.isEmpty())
        return;

    table->setRowCount(verifyRuleList.size());
    for (int i = 0; i < verifyRuleList.size(); ++i) {
        const VerifyRule& rule = verifyRuleList.at(i);
        // The first column shows a 1-based position, for example "1" for row 0, not a stored
        // value.
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(rule.name));
        table->setItem(i, 2, new QTableWidgetItem(rule.rule_code));
    }
}

void VerifyRuleForm::on_pushButton_search_clicked()
{
    ShowRuleList();
}

void VerifyRuleForm::on_pushButton_reset_clicked()
{
    // A field that changes refreshes through its text-change slot.
    ui->lineEdit_name->setText(QString());
    ui->lineEdit_code->setText(QString());
    // This explicit refill covers the case where both fields were already empty, so no text-change
    // signal fires.
    ShowRuleList();
}

void VerifyRuleForm::on_lineEdit_name_textChanged(const QString&)
{
    ShowRuleList();
}

void VerifyRuleForm::on_lineEdit_code_textChanged(const QString&)
{
    ShowRuleList();
}

void VerifyRuleForm::on_pushButton_add_clicked()
{
    // The editor has no parent. It deletes itself on close, and the connection ends with it.
    auto* editor = new VerifyRuleEditForm(nullptr);
    connect(editor, &QDialog::finished, this, &VerifyRuleForm::ShowRuleList);
    editor->show();
}

void VerifyRuleForm::onEditClicked(int row)
{
    // Stale or out-of-range row indices from the delegate are ignored.
    if (row < 0 || row >= verifyRuleList.size())
        return;
    auto* editor = new VerifyRuleEditForm(nullptr);
    editor->setVerifyRule(verifyRuleList.at(row));
    connect(editor, &QDialog::finished, this, &VerifyRuleForm::ShowRuleList);
    editor->show();
}

void VerifyRuleForm::onDeleteClicked(QTableWidget* /*table*/, int row)
{
    // Only the rule's row goes; step checks that name it stay.
    deleteListedRecord(this, "VerifyRuleForm", verifyRuleList, ui->tableWidget, row, [this] { ShowRuleList(); });
}
