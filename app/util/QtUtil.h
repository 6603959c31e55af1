#pragma once

#include <QRect>

class QWidget;

class QtUtil
{
public:
    // Moves the widget (not resizing it) so that it is centred on the whole
    // desktop: x = desktop width / 2 - widget width / 2, y likewise, each half
    // in whole pixels.
    static void moveToDesktopCenter(QWidget* widget);

    // Shrinks the widget, when it is larger, to the size of `area` (by default
    // the available area of the screen it is on: the desktop less its panels),
    // so that a window designed for a large display still fits whole on a
    // small one. A widget that fits keeps its size; the minimum size holds.
    static void fitToScreen(QWidget* widget, const QRect& area = QRect());
};
