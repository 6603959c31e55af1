#pragma once

#include <QDialog>

// The start-up splash.
class LoadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoadDialog(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};
