#pragma once

#include "model/DictType.h"

#include <QDialog>
#include <QList>

class QTableWidget;
namespace Ui
{
class DictTypeForm;
}

// The dictionary list window ("字典管理"): searches dictionaries by name and
// code, adds, edits and deletes them and opens each one's values. Created
// without a parent from a menu; it deletes itself when closed.
class DictTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit DictTypeForm(QWidget* parent = nullptr);
    ~DictTypeForm() override;

    // Refills the table from the database with the search texts as typed.
    void ShowDictTypeList();
    // Empties both search fields, then refills.
    void RefreshList();

    // Row actions; `table` is the window's own table.
    void onEditClicked(int row);
    void onDeleteClicked(QTableWidget* table, int row);
    void onDetailClicked(QTableWidget* table, int row);

private slots:
    void on_pushButton_add_clicked();
    void on_pushButton_share_clicked();
    void on_pushButton_search_clicked();
    void on_pushButton_reset_clicked();

private:
    Ui::DictTypeForm* ui;
    QList<DictType> dictTypeList; // entry i is table row i
};
