/*
 * Builds the product-function page from its form after initVelmoraResources has run, and deletes
 * the form on destruction.
 */
#include "ui/shell/HomeProdFuncDialog.h"

#include "ui_HomeProdFuncDialog.h"

#include "ui/shell/ShellResources.h"

HomeProdFuncDialog::HomeProdFuncDialog(QWidget* parent) : QDialog(parent), ui(new Ui::HomeProdFuncDialog)
{
    initVelmoraResources();
    ui->setupUi(this);
}

HomeProdFuncDialog::~HomeProdFuncDialog()
{
    delete ui;
}
