#pragma once

#include <QDialog>

// Creates or modifies a flow.
class FlowCreateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FlowCreateDialog(QWidget* parent = nullptr);
};
