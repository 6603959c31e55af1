#pragma once

#include <QDialog>

namespace Ui
{
class HomeProdFuncDialog;
}

// The product-function picture in a scroll area.
class HomeProdFuncDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HomeProdFuncDialog(QWidget* parent = nullptr);
    ~HomeProdFuncDialog() override;

private:
    Ui::HomeProdFuncDialog* ui;
};
