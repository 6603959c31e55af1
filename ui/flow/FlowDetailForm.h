#pragma once

#include "ui/shell/TabContentDialog.h"
#include "model/Flow.h"

// Placeholder page; its window is built in its own change.
class FlowDetailForm : public TabContentDialog
{
    Q_OBJECT
public:
    explicit FlowDetailForm(QWidget* parent = nullptr);
    void SetFlow(const dao::model::Flow& flow);
};
