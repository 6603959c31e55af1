#include "ui/shell/LoadDialog.h"

#include "app/util/QtUtil.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

LoadDialog::LoadDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Zorbel办公小助手 正在启动…"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(420, 240);
    QtUtil::moveToDesktopCenter(this);
}

void LoadDialog::closeEvent(QCloseEvent* event)
{
    // The splash's own close only hides it; start-up decides when it goes.
    event->ignore();
    hide();
}
