#include "app/util/QtUtil.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QWidget>

void QtUtil::moveToDesktopCenter(QWidget* widget)
{
    if (!widget)
        return;
    // The whole desktop, measured from its origin; each half drops its remainder.
    const QDesktopWidget* desktop = QApplication::desktop();
    const QRect geometry = widget->geometry();
    widget->move(desktop->width() / 2 - geometry.width() / 2, desktop->height() / 2 - geometry.height() / 2);
}
