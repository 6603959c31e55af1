/*
 * The dictionary list window: the search fills a table of dictionaries whose column 3 holds edit,
 * delete and detail buttons drawn by a RowButtonDelegate. Row i of the table is always entry i of
 * dictTypeList, and each handler checks its row against that list. Edit, add and detail open
 * parentless windows (DictTypeEditForm, DictForm) whose finished signal reruns the search with the
 * current texts. Reset empties both search fields before searching, and delete goes through
 * deleteListedRecord and then refills.
 */
#include "ui/lists/DictTypeForm.h"
#include "ui_DictTypeForm.h"

#include "service/DictTypeService.h"
#include "ui/lists/DictForm.h"
#include "ui/lists/DictTypeEditForm.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/ListRowDeletion.h"
#include "ui/lists/RowButtonDelegate.h"

#include <spdlog/spdlog.h>

DictTypeForm::DictTypeForm(QWidget* parent) : QDialog(parent), ui(new Ui::DictTypeForm)
{
    ui->setupUi(this);
    // Each menu choice makes a new window that nothing else keeps.
    setAttribute(Qt::WA_DeleteOnClose);
    // The share button is hidden, and its slot below only logs.
    ui->pushButton_share->hide();
    styleListRowButtons(ui->tableWidget);
    QTableWidget* table = ui->tableWidget;
    // Each button passes its row; delete and detail also receive this window's table.
    new RowButtonDelegate(table, 3,
                          {listRowButton(QStringLiteral("editButton"), QStringLiteral(":/img/resources/img/edit.png"),
                                         [this](int row) { onEditClicked(row); }),
                           listRowButton(QStringLiteral("deleteButton"), QStringLiteral(":/img/resources/img/del.png"),
                                         [this, table](int row) { onDeleteClicked(table, row); }),
                           listRowButton(QStringLiteral("detailButton"), QStringLiteral(":/img/resources/img/detail.png"),
                                         [this, table](int row) { onDetailClicked(table, row); })});
    // Filled once at construction, with whatever the search fields hold from the form.
    ShowDictTypeList();
}

DictTypeForm::~DictTypeForm()
{
    delete ui;
}

void DictTypeForm::ShowDictTypeList()
{
    spdlog::info("@DictTypeForm::ShowDictTypeList()");
    QTableWidget* table = ui->tableWidget;
    // clear() drops the header items too, so labels and widths are set again on each refill.
    table->clear();
    table->setRowCount(0);

    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("字典名称"), QStringLiteral("字典编码"),
                                      QStringLiteral("操作")});
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    table->setColumnWidth(0, 174);
    table->setColumnWidth(1, 297);
    table->setColumnWidth(2, 202);
    table->setColumnWidth(3, 236);

    // Both texts go to the search untrimmed, so blanks count as part of them.
    dictTypeList = DictTypeService().searchDictTypes(ui->lineEdit_name->text(), ui->lineEdit_code->text());
    spdlog::info("list size:{}", dictTypeList.size());
    if (dictTypeList.isEmpty()) {
        spdlog::info("DictType 为0条.");
        table->setRowCount(0);
        return;
    }

    table->setRowCount(dictTypeList.size());
    for (int i = 0; i < dictTypeList.size(); ++i) {
        const DictType& type = dictTypeList.at(i);
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(type.name));
        // Column 2 shows dict_type_code, the id the values are stored under.
        table->setItem(i, 2, new QTableWidgetItem(type.dict_type_code));
    }
}

void DictTypeForm::RefreshList()
{
    // Both fields are emptied before the search runs, so it uses the empty texts.
    ui->lineEdit_name->setText(QString());
    ui->lineEdit_code->setText(QString());
    ShowDictTypeList();
}

void DictTypeForm::on_pushButton_add_clicked()
{
    spdlog::info("@DictTypeForm::on_pushButton_add_clicked 新增字典");
    auto* editor = new DictTypeEditForm(nullptr);
    // Closing the editor, by save or cancel, reruns the search with the current texts.
    connect(editor, &QDialog::finished, this, &DictTypeForm::ShowDictTypeList);
    editor->show();
}

void DictTypeForm::on_pushButton_share_clicked()
{
    spdlog::info("@DictTypeForm::on_pushButton_share_clicked 一键分享");
}

void DictTypeForm::on_pushButton_search_clicked()
{
    spdlog::info("@DictTypeForm::on_pushButton_search_clicked 查找");
    ShowDictTypeList();
}

void DictTypeForm::on_pushButton_reset_clicked()
{
    spdlog::info("@DictTypeForm::on_pushButton_reset_clicked 重置");
    RefreshList();
}

void DictTypeForm::onEditClicked(int row)
{
    spdlog::info("@点击编辑按钮");
    // A row outside dictTypeList does nothing.
    if (row < 0 || row >= dictTypeList.size())
        return;
    auto* editor = new DictTypeEditForm(nullptr);
    editor->SetDictType(dictTypeList.at(row));
    connect(editor, &QDialog::finished, this, &DictTypeForm::ShowDictTypeList);
    editor->show();
}

void DictTypeForm::onDeleteClicked(QTableWidget* /*table*/, int row)
{
    spdlog::info("@点击 删除按钮槽 按钮");
    // Only the dictionary's own row goes; its values and the step checks
    // that name it stay.
    deleteListedRecord(this, "DictTypeForm", dictTypeList, ui->tableWidget, row, [this] { ShowDictTypeList(); });
}

void DictTypeForm::onDetailClicked(QTableWidget* /*table*/, int row)
{
    spdlog::info("@点击 详情按钮 槽按钮");
    if (row < 0 || row >= dictTypeList.size())
        return;
    auto* values = new DictForm(nullptr);
    // The values window gets a copy of the dictionary as it was listed; a later rename here does
    // not reach an already open one.
    values->setDictType(dictTypeList.at(row));
    // Closing the values window also refills this list.
    connect(values, &QDialog::finished, this, &DictTypeForm::ShowDictTypeList);
    values->show();
}
