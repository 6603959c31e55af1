#pragma once

#include "ui/shell/TabContentDialog.h"

// Placeholder page; its window is built in its own change.
class CombineFlowForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit CombineFlowForm(const QString& flowId, QWidget* parent = nullptr);

};
