#pragma once

#include "model/Dict.h"
#include "model/DictType.h"

#include <QDialog>
#include <QList>

namespace Ui
{
class DictForm;
}

// The values of one dictionary ("字典管理"): adds, edits and deletes them.
// Opened without a parent by the dictionary list; deletes itself when closed.
class DictForm : public QDialog
{
    Q_OBJECT
public:
    explicit DictForm(QWidget* parent = nullptr);
    ~DictForm() override;

    // Keeps the dictionary (as it was when opened) and lists its values.
    void setDictType(DictType type);
    void showDictList();

    void onEditClicked(int row);
    void onDeleteClicked(int row);

private slots:
    void on_pushButton_add_clicked();

private:
    Ui::DictForm* ui;
    DictType dictType;
    QList<Dict> dictList; // entry i is table row i
};
