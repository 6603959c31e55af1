#pragma once

#include <QDialog>

// Creates a combined flow.
class CombineFlowCreateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CombineFlowCreateDialog(QWidget* parent = nullptr);
};
