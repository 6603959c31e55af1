#pragma once

#include <QDialog>

// The base of every content page shown in the main window's tabs. The three
// operations do nothing here; pages override what they need.
class TabContentDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TabContentDialog(QWidget* parent = nullptr);

    // Reload and redraw the page's content.
    virtual void refreshTabContent();
    // The main window has started being dragged by its title bar.
    virtual void onParentMoveBegin();
    // The drag of the main window has ended.
    virtual void onParentMoveEnd();
};
