/*
 * Moves and sizes widgets to fit the display. Centring measures the whole desktop. Fitting shrinks
 * a widget to a given rectangle, or else to the available area of its own screen, falling back to
 * the primary screen.
 */
#include "app/util/QtUtil.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QScreen>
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

void QtUtil::fitToScreen(QWidget* widget, const QRect& area)
{
    if (!widget)
        return;
    QRect target = area;
    if (target.isNull()) {
        const QScreen* screen = widget->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        target = screen->availableGeometry();
    }
    // boundedTo takes the smaller of each dimension separately: a 1600×1200 widget on a 1920×1040
    // area becomes 1600×1040.
    const QSize fitted = widget->size().boundedTo(target.size());
    if (fitted != widget->size())
        widget->resize(fitted);
}
