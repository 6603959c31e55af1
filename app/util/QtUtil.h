#pragma once

class QWidget;

class QtUtil
{
public:
    // Moves the widget (not resizing it) so that it is centred on the whole
    // desktop: x = desktop width / 2 - widget width / 2, y likewise, each half
    // in whole pixels.
    static void moveToDesktopCenter(QWidget* widget);
};
