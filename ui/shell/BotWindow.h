#pragma once

#include <QMainWindow>

class BotWindowTitleWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The frameless main window: title bar, navigation tree and content tabs.
class BotWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit BotWindow(QWidget* parent = nullptr);

    // The last start-up step: the user id setting, show, load the tree, open home.
    void initAndShow();

    // Navigation entries of a scene and of a flow under its scene.
    void addSceneItem(const QString& sceneId, const QString& sceneName);
    void addFlowItem(const QString& sceneId, const QString& flowId, const QString& flowName);

    BotWindowTitleWidget* titleWidget() const { return title; }
    QTreeWidget* navigationTree() const { return tree; }
    QTabWidget* contentTabs() const { return tabs; }

private:
    BotWindowTitleWidget* title = nullptr;
    QTreeWidget* tree = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* homePage = nullptr;
    QTreeWidgetItem* todoItem = nullptr;
    QTreeWidgetItem* findItem(const QString& id) const;
};
