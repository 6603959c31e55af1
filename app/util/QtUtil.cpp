#include "app/util/QtUtil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void QtUtil::moveToDesktopCenter(QWidget* widget)
{
    if (!widget)
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    widget->move(area.x() + (area.width() - widget->width()) / 2, area.y() + (area.height() - widget->height()) / 2);
}
