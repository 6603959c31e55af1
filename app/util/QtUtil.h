#pragma once

class QWidget;

class QtUtil
{
public:
    // Centres the widget on the primary screen's available area.
    static void moveToDesktopCenter(QWidget* widget);
};
