#pragma once

#include <QMainWindow>

class BotWindowTitleWidget;
class QTabWidget;
class QTreeWidget;

// The frameless main window: title bar, navigation tree and content tabs.
class BotWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit BotWindow(QWidget* parent = nullptr);

    // The last start-up step: the user id setting, show, load the tree, open home.
    void initAndShow();

    BotWindowTitleWidget* titleWidget() const { return title; }
    QTreeWidget* navigationTree() const { return tree; }
    QTabWidget* contentTabs() const { return tabs; }

private:
    BotWindowTitleWidget* title = nullptr;
    QTreeWidget* tree = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* homePage = nullptr;
};
