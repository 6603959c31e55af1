#pragma once

#include "model/Dict.h"
#include "model/DictType.h"

#include <QDialog>

namespace Ui
{
class DictEditForm;
}

// Adds a value to a dictionary or changes the name and code of one ("字典值管理").
// New mode from construction; setDict switches to edit mode. Deletes itself
// when closed.
class DictEditForm : public QDialog
{
    Q_OBJECT
public:
    explicit DictEditForm(QWidget* parent = nullptr);
    ~DictEditForm() override;

    // The owning dictionary; only a new value uses it.
    void setDictType(DictType type);
    void setDict(Dict value);

private slots:
    void on_pushButton_clicked();   // save
    void on_pushButton_2_clicked(); // cancel

private:
    Ui::DictEditForm* ui;
    DictType dictType;
    Dict dict;
    bool isNew = true;
};
