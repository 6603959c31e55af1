#pragma once

#include "model/DictType.h"

#include <QDialog>

namespace Ui
{
class DictTypeEditForm;
}

// Adds a dictionary or changes the name and remark of one. New mode from
// construction; SetDictType switches to edit mode. Deletes itself when closed.
class DictTypeEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit DictTypeEditForm(QWidget* parent = nullptr);
    ~DictTypeEditForm() override;

    void SetDictType(DictType type);

private slots:
    void on_pushButton_clicked();   // save
    void on_pushButton_2_clicked(); // cancel

private:
    Ui::DictTypeEditForm* ui;
    bool isNew = true;
    DictType dictType;
};
