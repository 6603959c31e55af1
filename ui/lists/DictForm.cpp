/*
 * Shows the values of one dictionary in a four-column table, with edit and delete buttons drawn in
 * column 3 by a RowButtonDelegate that passes on the clicked row. Nothing is listed until
 * setDictType is called. Add and edit open a parentless DictEditForm whose finished signal refills
 * the list, and delete goes through deleteListedRecord and then refills. Row i of the table is
 * always entry i of dictList.
 */
#include "ui/lists/DictForm.h"
#include "ui_DictForm.h"

#include "service/DictService.h"
#include "ui/lists/DictEditForm.h"
#include "ui/lists/ListRowButtons.h"
#include "ui/lists/ListRowDeletion.h"
#include "ui/lists/RowButtonDelegate.h"

#include <spdlog/spdlog.h>

DictForm::DictForm(QWidget* parent) : QDialog(parent), ui(new Ui::DictForm)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    styleListRowButtons(ui->tableWidget);
    // The delegate's lambdas capture this, so a click on either button runs the handler below with
    // the row it was drawn in.
    new RowButtonDelegate(ui->tableWidget, 3,
                          {listRowButton(QStringLiteral("editButton"), QStringLiteral(":/img/resources/img/edit.png"),
                                         [this](int row) { onEditClicked(row); }),
                           listRowButton(QStringLiteral("deleteButton"), QStringLiteral(":/img/resources/img/del.png"),
                                         [this](int row) { onDeleteClicked(row); })});
}

DictForm::~DictForm()
{
    delete ui;
}

void DictForm::setDictType(DictType type)
{
    dictType = type;
    showDictList();
}

void DictForm::showDictList()
{
    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setRowCount(0);

    // Values are listed under the same id that a new value is stored with
    // (the dictionary's dict_type_code), so what was added shows up here
    // also for a dictionary whose code and dict_type_code differ.
    dictList = DictService().listByDictType(dictType);

    // clear() removed the header labels as well, so they are set again on every refill.
    table->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("值名称"), QStringLiteral("值编码"),
                                      QStringLiteral("操作")});
    const QString headerStyle = QStringLiteral("background-color: #f2f2f2;");
    // Set only when it differs, so a refill does not re-polish the header.
    if (table->horizontalHeader()->styleSheet() != headerStyle)
        table->horizontalHeader()->setStyleSheet(headerStyle);
    table->setColumnWidth(0, 123);
    table->setColumnWidth(1, 123);
    table->setColumnWidth(2, 134);
    table->setColumnWidth(3, 109);

    spdlog::info("dictList size:{}", dictList.size());
    // The empty case still keeps the headers and column widths set above.
    if (dictList.isEmpty()) {
        table->setRowCount(0);
        return;
    }
    table->setRowCount(dictList.size());
    for (int i = 0; i < dictList.size(); ++i) {
        const Dict& dict = dictList.at(i);
        // Column 0 counts from 1: row 0 shows "1".
        table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        table->setItem(i, 1, new QTableWidgetItem(dict.name));
        table->setItem(i, 2, new QTableWidgetItem(dict.value));
    }
}

void DictForm::on_pushButton_add_clicked()
{
    spdlog::info("@DictForm::on_pushButton_add_clicked 新增字典值");
    // The editor has no parent and deletes itself; with this as the context object, the connection
    // is dropped if the list window is gone first.
    auto* editor = new DictEditForm(nullptr);
    editor->setDictType(dictType);
    connect(editor, &QDialog::finished, this, &DictForm::showDictList);
    editor->show();
}

void DictForm::onEditClicked(int row)
{
    // A row outside dictList, such as one from an earlier fill, does nothing.
    if (row < 0 || row >= dictList.size())
        return;
    auto* editor = new DictEditForm(nullptr);
    editor->setDict(dictList.at(row));
    connect(editor, &QDialog::finished, this, &DictForm::showDictList);
    editor->show();
}

void DictForm::onDeleteClicked(int row)
{
    // deleteListedRecord is handed the list, the table and the row, and calls back showDictList to
    // refill.
    deleteListedRecord(this, "DictForm", dictList, ui->tableWidget, row, [this] { showDictList(); });
}
