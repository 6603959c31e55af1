/*
 * Declares the start-up splash; its button and a window close both only hide it.
 */
#pragma once

#include <QDialog>

namespace Ui
{
class LoadDialog;
}

// The start-up splash.
class LoadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoadDialog(QWidget* parent = nullptr);
    ~LoadDialog() override;

public slots:
    void on_pushButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::LoadDialog* ui;
};
