#pragma once

#include "ui/shell/TabContentDialog.h"

// Placeholder page; its window is built in its own change.
class TodoTaskForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit TodoTaskForm(QWidget* parent = nullptr);

};
