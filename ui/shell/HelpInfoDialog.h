#pragma once

#include <QDialog>

// The guided-help bubble placed beside a widget.
class HelpInfoDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HelpInfoDialog(QWidget* parent = nullptr);
};
