#pragma once

#include "ui/shell/TabContentDialog.h"

// Placeholder page; its window is built in its own change.
class HomeDialog : public TabContentDialog
{
    Q_OBJECT
public:
    explicit HomeDialog(QWidget* parent = nullptr);

};
