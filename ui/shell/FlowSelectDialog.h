#pragma once

#include <QDialog>

// Picks the collect flows that feed an enter flow.
class FlowSelectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FlowSelectDialog(QWidget* parent = nullptr);
};
