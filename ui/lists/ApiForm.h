#pragma once

#include <QDialog>

namespace Ui
{
class ApiForm;
}

// The empty interface management dialog ("接口管理"). Nothing opens it.
class ApiForm : public QDialog
{
    Q_OBJECT
public:
    explicit ApiForm(QWidget* parent = nullptr);
    ~ApiForm() override;

private:
    Ui::ApiForm* ui;
};
