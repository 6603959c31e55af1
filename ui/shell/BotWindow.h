#pragma once

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class BotResourceItem;
class BotWindowTitleWidget;
class Handbook;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui
{
class BotWindow;
}

// The frameless main window: title bar, navigation tree and content tabs.
// The managers and dialogs call its entry operations after each database
// change; it never reads scenes or flows itself.
class BotWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The one style sheet of the tree menus and of the title-bar menus.
    static const QString MENU_QSS;

    explicit BotWindow(QWidget* parent = nullptr);
    ~BotWindow() override;

    // The last start-up step: the user id setting, show, load the tree, open home.
    void initAndShow();

    // Entry operations (nothing happens for an id that no entry has).
    void createScene(const QString& id, const QString& name);
    void createFlow(const QString& flowId, const QString& sceneId, const QString& name, const QString& type);
    void updateFlow(const QString& id, const QString& name, const QString& type);
    void refreshFlow(const QString& id);
    bool removeFlow(const QString& id);
    bool removeScene(const QString& id);
    void openFlow(const QString& id);
    // Adds the flow's tab after the others without showing it: a flow page is
    // built when it is first shown, so the tab costs little until picked.
    void addFlowTab(const QString& id);
    // Opens the flows' tabs as openFlow would one after the other: in this
    // order, the last one current. The others are only added (addFlowTab).
    void openFlows(const QStringList& ids);
    void closeFlow(const QString& id);
    void openHome();
    bool openResourceItem(BotResourceItem* item);
    BotResourceItem* getSelectedResourceItem();
    void updateSelectedResourceItem();
    void openHandbook(const Handbook& handbook);

    BotWindowTitleWidget* titleWidget() const { return title; }
    QTreeWidget* navigationTree() const;
    QTabWidget* contentTabs() const;
    // The entries in creation order (dropped ones are no longer listed).
    const QList<BotResourceItem*>& resourceItems() const { return resourceItemList; }
    BotResourceItem* homeItem() const { return resourceItemHome; }
    BotResourceItem* sceneRootItem() const { return resourceItemSceneRoot; }
    BotResourceItem* findResourceItem(const QString& id);
    QMenu* rootMenu() const { return menuRoot; }
    QMenu* sceneMenu() const { return menuScene; }
    QMenu* flowMenu() const { return menuFlow; }

protected:
    bool event(QEvent* event) override;

private slots:
    void on_treeWidgetResource_itemPressed(QTreeWidgetItem* item, int column);
    void on_treeWidgetResource_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_treeWidgetResource_itemSelectionChanged();
    void on_tabWidgetContent_tabCloseRequested(int index);

private:
    void initResourceItem();
    void initResourceMenu();
    void openResourceMenu(QTreeWidgetItem* item);
    // The listed entry behind a tree row (null when none); `id` gets the row's id.
    BotResourceItem* entryOfRow(QTreeWidgetItem* row, QString& id);
    void notifyCurrentPage(bool begin);
    // Takes the entry's row out of the parent row (when it sits there), clears
    // the selection when it is the entry, and drops the entry from the list.
    void dropEntry(BotResourceItem* entry, QTreeWidgetItem* parentRow);
    // A flow deleted elsewhere (by the extension, or by the tree's own
    // delete): its tab and its entry go, as the tree's "刪除" does.
    void dropDeletedFlow(const QString& id);

    Ui::BotWindow* ui;
    BotWindowTitleWidget* title = nullptr;
    QList<BotResourceItem*> resourceItemList;
    BotResourceItem* resourceItemHome = nullptr;
    BotResourceItem* resourceItemSceneRoot = nullptr;
    BotResourceItem* selectedResourceItem = nullptr;
    QMenu* menuRoot = nullptr;
    QMenu* menuScene = nullptr;
    QMenu* menuFlow = nullptr;
    // The id of the entry whose menu is open ("" when none).
    QString menuEntryId;
};
