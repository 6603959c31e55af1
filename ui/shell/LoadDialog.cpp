#include "ui/shell/LoadDialog.h"

#include "ui_LoadDialog.h"

#include "app/util/QtUtil.h"
#include "ui/shell/ShellResources.h"

#include <QCloseEvent>

LoadDialog::LoadDialog(QWidget* parent) : QDialog(parent), ui(new Ui::LoadDialog)
{
    initVelmoraResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    QtUtil::moveToDesktopCenter(this);
}

LoadDialog::~LoadDialog()
{
    delete ui;
}

void LoadDialog::on_pushButton_clicked()
{
    hide();
}

void LoadDialog::closeEvent(QCloseEvent* event)
{
    // The splash's own close only hides it; start-up decides when it goes.
    event->ignore();
    hide();
}
