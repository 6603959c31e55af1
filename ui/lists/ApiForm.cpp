/*
 * Sets up the generated form when built and deletes it when destroyed.
 */
#include "ui/lists/ApiForm.h"
#include "ui_ApiForm.h"

ApiForm::ApiForm(QWidget* parent) : QDialog(parent), ui(new Ui::ApiForm)
{
    ui->setupUi(this);
}

ApiForm::~ApiForm()
{
    delete ui;
}
