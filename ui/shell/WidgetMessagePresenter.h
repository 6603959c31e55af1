#pragma once

// Shows the requests of MessagePresenter as real message boxes and file dialogs.
class WidgetMessagePresenter
{
public:
    static void install();
};
