#pragma once

#include "ui/shell/TabContentDialog.h"

// Placeholder page; its window is built in its own change.
class CompTaskForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit CompTaskForm(QWidget* parent = nullptr);

};
