/*
 * Runs the main window: a navigation tree of BotResourceItem entries on the left and a tab widget
 * on the right that shows the entries' pages. Entries are children of the window and are listed in
 * resourceItemList, and tree rows and tabs are mapped back to them by id or by page. Scenes and
 * flows are added, renamed, opened, closed and dropped through the id-based methods, while the
 * tree's signals drive the selection icons, the context menus and opening on double-click. Opening
 * home hides the tab bar, and opening any other entry takes the home tab out.
 * FlowEvents::flowDeleted drops flows that are deleted outside the window.
 */
#include "ui/shell/BotWindow.h"

#include "ui_BotWindow.h"

#include "app/AppContext.h"
#include "app/util/QtUtil.h"
#include "model/FlowTypeConst.h"
#include "model/Handbook.h"
#include "service/FlowEvents.h"
#include "service/SystemConfigService.h"
#include "ui/assistant/HandbookDialog.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindowTitleWidget.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowMgmt.h"
#include "ui/shell/SceneCreateDialog.h"
#include "ui/shell/SceneMgmt.h"
#include "ui/shell/ShellResources.h"
#include "ui/shell/TabContentDialog.h"

#include <QCursor>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>

#include <spdlog/spdlog.h>

// One style shared by the three context menus, applied in newResourceMenu.
const QString BotWindow::MENU_QSS = QStringLiteral(
    "QMenu { font: 12pt \"国标黑体\"; color: rgb(51, 51, 51); background-color: rgb(201, 219, 247);"
    " width: 180px; padding: 4px; border-radius: 4px; }"
    "QMenu::item { height: 26px; width: 160px; padding-left: 8px; border-radius: 4px; }"
    "QMenu::item:selected { color: white; background-color: rgb(33, 99, 255); }");

namespace
{
// Three file names under RES for an entry's normal, selected and hover icons.
struct IconPair
{
    const char* normal;
    const char* selected;
    const char* hover;
};

const char* const RES = ":/bot/resources/ui2/";

// Each picture is decoded once and shared by every entry that shows it
// (thousands of flow entries use the same few pictures).
QIcon resIcon(const char* name)
{
    // A cache keyed by full resource path. A miss loads and stores the icon, a hit returns the
    // stored one, and QIcon copies share the decoded data.
    static auto* icons = new QHash<QString, QIcon>();
    const QString path = QString::fromLatin1(RES) + QString::fromLatin1(name);
    auto found = icons->constFind(path);
    if (found != icons->constEnd())
        return found.value();
    const QIcon icon(path);
    icons->insert(path, icon);
    return icon;
}

void giveIcons(BotResourceItem* item, const IconPair& icons)
{
    // setIcon also puts the normal icon on the entry's row. The other two are only stored until
    // setMode picks them.
    item->setIcon(resIcon(icons.normal));
    item->setIconSelected(resIcon(icons.selected));
    item->setIconHover(resIcon(icons.hover));
}

// The text, its tooltip and the pictures of a named entry (a scene or a flow).
void nameEntry(BotResourceItem* item, const QString& name, const IconPair& icons)
{
    item->setText(name);
    if (QTreeWidgetItem* row = item->getTreeWidgetItem())
        row->setToolTip(0, BotResourceItem::literalToolTip(name));
    giveIcons(item, icons);
}

// A tab's text and, as on the tree's rows, the full name as its tooltip: the
// tab bar elides long names.
void nameTab(QTabWidget* tabs, int index, const QString& name)
{
    tabs->setTabText(index, name);
    tabs->setTabToolTip(index, BotResourceItem::literalToolTip(name));
}

QMenu* newResourceMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(BotWindow::MENU_QSS);
    return menu;
}

// A menu action that calls `method` on the context's `part`, when both exist.
template <typename Part, typename Owner, typename Result>
void addPartAction(QMenu* menu, const QString& text, QObject* receiver, Part* AppContext::*part,
                   Result (Owner::*method)())
{
    // The part is read when the action fires, not when the menu is built. A part set up later
    // therefore still works, and a missing context or part makes the action do nothing.
    menu->addAction(text, receiver, [part, method] {
        if (theAppContext && theAppContext->*part)
            ((theAppContext->*part)->*method)();
    });
}

const IconPair ICONS_HOME{"bot-res-home.png", "bot-res-home-sel1.png", "bot-res-home-hover.png"};
const IconPair ICONS_SCENE_ROOT{"bot-res-scene-root.png", "bot-res-scene-root-sel1.png",
                                "bot-res-scene-root-hover.png"};
const IconPair ICONS_SCENE{"bot-res-scene.png", "bot-res-scene-sel1.png", "bot-res-scene-hover.png"};
const IconPair ICONS_TASK{"bot-res-task.png", "bot-res-task-sel1.png", "bot-res-task-hover.png"};
const IconPair ICONS_TASK_TODO{"bot-res-task-todo.png", "bot-res-task-todo-sel1.png", "bot-res-task-todo-hover.png"};
const IconPair ICONS_TASK_DONE{"bot-res-task-done.png", "bot-res-task-done-sel1.png", "bot-res-task-done-hover.png"};

// Flows have no hover picture of their own; their selected one stands in.
IconPair flowIcons(const QString& type)
{
    if (type == FlowTypeConst::ENTER)
        return {"bot-res-flow-enter.png", "bot-res-flow-enter-sel1.png", "bot-res-flow-enter-sel1.png"};
    if (type == FlowTypeConst::VERIFY)
        return {"bot-res-flow-verify.png", "bot-res-flow-verify-sel1.png", "bot-res-flow-verify-sel1.png"};
    if (type == FlowTypeConst::COMBINE)
        return {"bot-res-flow-combine.png", "bot-res-flow-combine-sel1.png", "bot-res-flow-combine-sel1.png"};
    // Any type other than enter, verify and combine, including an empty one, gets the collect
    // pictures.
    return {"bot-res-flow-collect.png", "bot-res-flow-collect-sel1.png", "bot-res-flow-collect-sel1.png"};
}
}

BotWindow::BotWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::BotWindow)
{
    initVelmoraResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowIcon(QIcon(QStringLiteral(":/bot/resources/ui2/bot-icon.png")));

    // The title widget's two callbacks forward to notifyCurrentPage with true and with false,
    // which reach the current page's onParentMoveBegin and onParentMoveEnd.
    title = new BotWindowTitleWidget(
        this, [this] { notifyCurrentPage(true); }, [this] { notifyCurrentPage(false); }, this);
    ui->frameTitle->layout()->addWidget(title);

    QtUtil::fitToScreen(this);
    QtUtil::moveToDesktopCenter(this);

    ui->splitterBody->setSizes({258, 1182});
    ui->treeWidgetResource->setIconSize(QSize(28, 28));

    // Menus are built after the entries, and openResourceMenu dereferences them, so both must
    // exist before the window handles tree input.
    initResourceItem();
    initResourceMenu();

    // The extension deletes flows too: the window drops what it shows of
    // them at once, so the user is not left acting on a flow that is gone.
    connect(FlowEvents::instance(), &FlowEvents::flowDeleted, this, &BotWindow::dropDeletedFlow);
}

BotWindow::~BotWindow()
{
    // Entries go first, while the tree and the tab widget still exist: each
    // entry deletes the row it still owns (rows already deleted with the tree
    // or a parent row have told their entry) and lets go of its page, which
    // the tab widget owns while it shows it. Dropped entries are children of
    // the window as well, so they are found by their parent, not the list.
    selectedResourceItem = nullptr;
    resourceItemList.clear();
    const QList<BotResourceItem*> entries = findChildren<BotResourceItem*>(QString(), Qt::FindDirectChildrenOnly);
    for (BotResourceItem* entry : entries)
        delete entry;
    // ui goes last, after every entry has released its row and its page.
    delete ui;
}

QTreeWidget* BotWindow::navigationTree() const
{
    return ui->treeWidgetResource;
}

QTabWidget* BotWindow::contentTabs() const
{
    return ui->tabWidgetContent;
}

BotResourceItem* BotWindow::findResourceItem(const QString& id)
{
    return BotResourceItem::findById(resourceItemList, id);
}

// The steps run in this order: user id, show, loading of all scenes and flows, then the home tab,
// which openResourceItem makes current.
void BotWindow::initAndShow()
{
    if (theAppContext && theAppContext->systemConfigService)
        theAppContext->systemConfigService->initUserId();
    show();
    if (theAppContext && theAppContext->sceneMgmt)
        theAppContext->sceneMgmt->loadAllScenesAndFlows();
    openHome();
}

void BotWindow::initResourceItem()
{
    selectedResourceItem = nullptr;

    // The resulting tree has home, the scene root and task at the top level, with the to-do and
    // completed lists under task. Only home's tab refuses to close.
    auto* home = new BotResourceItem(this);
    home->createHome();
    giveIcons(home, ICONS_HOME);
    home->setTabClosable(false);
    resourceItemList.append(home);
    resourceItemHome = home;

    auto* sceneRoot = new BotResourceItem(this);
    sceneRoot->createSceneRoot();
    giveIcons(sceneRoot, ICONS_SCENE_ROOT);
    resourceItemList.append(sceneRoot);
    resourceItemSceneRoot = sceneRoot;

    auto* task = new BotResourceItem(this);
    task->createTask();
    giveIcons(task, ICONS_TASK);
    resourceItemList.append(task);

    auto* todo = new BotResourceItem(this);
    todo->createTaskTodo();
    giveIcons(todo, ICONS_TASK_TODO);
    resourceItemList.append(todo);
    // The to-do and completed rows hang under the task row rather than at the top level.
    task->getTreeWidgetItem()->addChild(todo->getTreeWidgetItem());

    auto* comp = new BotResourceItem(this);
    comp->createTaskComp();
    giveIcons(comp, ICONS_TASK_DONE);
    resourceItemList.append(comp);
    task->getTreeWidgetItem()->addChild(comp->getTreeWidgetItem());

    QTreeWidget* tree = ui->treeWidgetResource;
    tree->setColumnWidth(0, 200);
    tree->addTopLevelItem(home->getTreeWidgetItem());
    tree->addTopLevelItem(sceneRoot->getTreeWidgetItem());
    tree->addTopLevelItem(task->getTreeWidgetItem());

    sceneRoot->getTreeWidgetItem()->setExpanded(true);
    task->getTreeWidgetItem()->setExpanded(true);
    tree->setCurrentItem(home->getTreeWidgetItem());
}

void BotWindow::initResourceMenu()
{
    // Right-clicking the scene root offers scene creation. Scene rows offer flow creation and
    // scene deletion, and flow rows offer run, edit, open and delete.
    menuRoot = newResourceMenu(this);
    addPartAction(menuRoot, QStringLiteral("创建场景"), this, &AppContext::sceneCreateDialog, &SceneCreateDialog::show);

    menuScene = newResourceMenu(this);
    addPartAction(menuScene, QStringLiteral("创建自动化任务"), this, &AppContext::flowCreateDialog,
                  &FlowCreateDialog::showCreate);
    addPartAction(menuScene, QStringLiteral("创建组合任务"), this, &AppContext::combineFlowCreateDialog,
                  &CombineFlowCreateDialog::show);
    addPartAction(menuScene, QStringLiteral("刪除场景"), this, &AppContext::sceneMgmt, &SceneMgmt::removeSelectedScene);

    menuFlow = newResourceMenu(this);
    addPartAction(menuFlow, QStringLiteral("运行"), this, &AppContext::flowMgmt, &FlowMgmt::startSelectedFlow);
    addPartAction(menuFlow, QStringLiteral("修改"), this, &AppContext::flowCreateDialog, &FlowCreateDialog::showUpdate);
    // Open acts on the selected entry, not on the right-clicked one recorded in menuEntryId.
    menuFlow->addAction(QStringLiteral("打开"), this, [this] {
        if (BotResourceItem* item = getSelectedResourceItem())
            openResourceItem(item);
    });
    addPartAction(menuFlow, QStringLiteral("刪除"), this, &AppContext::flowMgmt, &FlowMgmt::removeSelectedFlow);
}

void BotWindow::createScene(const QString& id, const QString& name)
{
    auto* item = new BotResourceItem(this);
    item->createScene(id);
    nameEntry(item, name, ICONS_SCENE);
    resourceItemList.append(item);
    // Without a scene-root row, the scene is listed but has no row in the tree.
    if (QTreeWidgetItem* rootRow = resourceItemSceneRoot->getTreeWidgetItem()) {
        rootRow->addChild(item->getTreeWidgetItem());
        item->getTreeWidgetItem()->setExpanded(true);
    }
}

void BotWindow::createFlow(const QString& flowId, const QString& sceneId, const QString& name, const QString& type)
{
    auto* item = new BotResourceItem(this);
    item->createFlow(flowId, type);
    nameEntry(item, name, flowIcons(type));
    item->setSceneId(sceneId);
    // The scene is looked up before the flow joins the list, so that a flow
    // that happens to carry its scene's id cannot become its own parent.
    BotResourceItem* scene = BotResourceItem::findById(resourceItemList, sceneId);
    resourceItemList.append(item);
    // When no entry with sceneId is listed, the flow entry is kept but its row stays outside the
    // tree.
    if (scene && scene->getTreeWidgetItem())
        scene->getTreeWidgetItem()->addChild(item->getTreeWidgetItem());
}

void BotWindow::updateFlow(const QString& id, const QString& name, const QString& type)
{
    BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
    if (!item)
        return;
    // nameEntry resets the row to the normal icon, so a selected flow gets its selected icon back
    // here.
    nameEntry(item, name, flowIcons(type));
    if (item == selectedResourceItem)
        item->setMode(BotResourceItem::MODE_SELECTED);
}

void BotWindow::refreshFlow(const QString& id)
{
    BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
    if (!item)
        return;
    item->refreshFlow();
    // If the page is open, its tab is retitled from the entry's text after the page refresh.
    if (QWidget* page = item->getTabWidget()) {
        const int index = ui->tabWidgetContent->indexOf(page);
        if (index >= 0)
            nameTab(ui->tabWidgetContent, index, item->getText());
    }
}

bool BotWindow::removeFlow(const QString& id)
{
    BotResourceItem* flow = BotResourceItem::findById(resourceItemList, id);
    if (!flow)
        return false;
    // A flow whose scene is not listed is left in place and reported as not removed.
    BotResourceItem* scene = BotResourceItem::findById(resourceItemList, flow->getSceneId());
    if (!scene)
        return false;
    dropEntry(flow, scene->getTreeWidgetItem());
    return true;
}

bool BotWindow::removeScene(const QString& id)
{
    BotResourceItem* scene = BotResourceItem::findById(resourceItemList, id);
    // Only scene entries qualify. The root, home and task entries are refused.
    if (!scene || scene->getType() != BotResourceItem::TYPE_SCENE)
        return false;
    dropEntry(scene, resourceItemSceneRoot->getTreeWidgetItem());
    return true;
}

void BotWindow::dropEntry(BotResourceItem* entry, QTreeWidgetItem* parentRow)
{
    QTreeWidgetItem* row = entry->getTreeWidgetItem();
    // removeChild only detaches the row, which stays owned by the entry. The entry stays a child
    // of the window until the window's destructor deletes it.
    if (row && parentRow && row->parent() == parentRow)
        parentRow->removeChild(row);
    if (selectedResourceItem == entry)
        selectedResourceItem = nullptr;
    // Removal from the list is by id, so it takes out the first listed entry with that id.
    BotResourceItem::removeById(resourceItemList, entry->getId());
}

void BotWindow::dropDeletedFlow(const QString& id)
{
    BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
    if (!item || item->getType() != BotResourceItem::TYPE_FLOW)
        return;
    // A menu open on the flow's row would act on an entry that is gone.
    if (menuFlow && menuFlow->isVisible() && menuEntryId == id)
        menuFlow->close();
    // The tab is closed while the entry is still listed, because closeFlow finds it by id.
    closeFlow(id);
    if (!removeFlow(id)) {
        // No scene entry holds its row: the entry goes all the same.
        QTreeWidgetItem* row = item->getTreeWidgetItem();
        // parent() is null for a top-level or detached row. In that case dropEntry only clears the
        // selection and unlists the entry.
        dropEntry(item, row ? row->parent() : nullptr);
    }
}

void BotWindow::openFlow(const QString& id)
{
    if (BotResourceItem* item = BotResourceItem::findById(resourceItemList, id))
        openResourceItem(item);
}

void BotWindow::addFlowTab(const QString& id)
{
    BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
    // Missing entries and home give no page, so nothing is added for them.
    QWidget* page = item && item != resourceItemHome ? item->getTabWidget() : nullptr;
    QTabWidget* tabs = ui->tabWidgetContent;
    // A page already in the tabs is left where it is, and a new tab is not made current.
    if (page && tabs->indexOf(page) < 0)
        nameTab(tabs, tabs->addTab(page, item->getText()), item->getText());
}

void BotWindow::openFlows(const QStringList& ids)
{
    BotResourceItem* last = nullptr;
    for (const QString& id : ids) {
        BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
        // Unknown ids, home and entries without a page are skipped. For example, for the ids [a,
        // home, b] only a and b get tabs, and b is opened.
        if (!item || item == resourceItemHome || !item->getTabWidget())
            continue;
        addFlowTab(id);
        last = item;
    }
    if (!last)
        return;
    // The last page comes to the front before the home page goes, so that no
    // page in between is shown (and built) on the way.
    ui->tabWidgetContent->setCurrentWidget(last->getTabWidget());
    openResourceItem(last);
}

void BotWindow::closeFlow(const QString& id)
{
    BotResourceItem* item = BotResourceItem::findById(resourceItemList, id);
    if (!item || !item->getTabWidget())
        return;
    QTabWidget* tabs = ui->tabWidgetContent;
    const int index = tabs->indexOf(item->getTabWidget());
    if (index >= 0)
        tabs->removeTab(index);
    // When the last tab is gone, the home page comes back, so the tab widget is not left empty.
    if (tabs->count() == 0)
        openHome();
}

void BotWindow::openHome()
{
    // Depends on resourceItemHome being set in initResourceItem. openResourceItem returns false
    // for a null entry.
    openResourceItem(resourceItemHome);
}

bool BotWindow::openResourceItem(BotResourceItem* item)
{
    // Entries without a page, namely the scene root, scenes and task, cannot be opened.
    if (!item || !item->getTabWidget())
        return false;
    QTabWidget* tabs = ui->tabWidgetContent;
    QWidget* page = item->getTabWidget();
    if (item == resourceItemHome) {
        // Opening home only hides the bar. Tabs already open stay in the widget behind it.
        tabs->tabBar()->hide();
    } else {
        // Any other page first takes the home tab out and then shows the bar.
        if (QWidget* homePage = resourceItemHome ? resourceItemHome->getTabWidget() : nullptr) {
            const int homeIndex = tabs->indexOf(homePage);
            if (homeIndex >= 0)
                tabs->removeTab(homeIndex);
        }
        tabs->tabBar()->show();
    }
    if (tabs->indexOf(page) < 0)
        nameTab(tabs, tabs->addTab(page, item->getText()), item->getText());
    tabs->setCurrentWidget(page);
    return true;
}

BotResourceItem* BotWindow::getSelectedResourceItem()
{
    return selectedResourceItem;
}

void BotWindow::updateSelectedResourceItem()
{
    if (selectedResourceItem) {
        // The old selection drops back to its normal icon even when no new entry is found.
        selectedResourceItem->setMode(BotResourceItem::MODE_NORMAL);
        selectedResourceItem = nullptr;
    }
    const QList<QTreeWidgetItem*> rows = ui->treeWidgetResource->selectedItems();
    // The first selected row that maps to a listed entry becomes the selection. Rows without an id
    // are passed over.
    for (QTreeWidgetItem* row : rows) {
        QString id;
        if (!BotResourceItem::getIdFromTreeWidgetItem(row, id))
            continue;
        if (BotResourceItem* item = BotResourceItem::findById(resourceItemList, id)) {
            selectedResourceItem = item;
            item->setMode(BotResourceItem::MODE_SELECTED);
            break;
        }
    }
}

void BotWindow::openHandbook(const Handbook& handbook)
{
    // Each call builds a new page that no entry owns, so findByTabWidget never matches it. Its tab
    // is therefore closable, and notifyCurrentPage ignores it.
    auto* page = new HandbookDialog(nullptr);
    page->openHandbook(handbook);
    QTabWidget* tabs = ui->tabWidgetContent;
    nameTab(tabs, tabs->addTab(page, handbook.name), handbook.name);
    tabs->tabBar()->show();
    tabs->setCurrentWidget(page);
}

void BotWindow::on_treeWidgetResource_itemPressed(QTreeWidgetItem* item, int)
{
    // The button state must be the right button alone. A press with another button held opens no
    // menu.
    if (QGuiApplication::mouseButtons() != Qt::RightButton)
        return;
    openResourceMenu(item);
}

BotResourceItem* BotWindow::entryOfRow(QTreeWidgetItem* row, QString& id)
{
    if (!BotResourceItem::getIdFromTreeWidgetItem(row, id))
        return nullptr;
    return BotResourceItem::findById(resourceItemList, id);
}

void BotWindow::openResourceMenu(QTreeWidgetItem* row)
{
    QString id;
    BotResourceItem* item = entryOfRow(row, id);
    if (!item)
        return;
    QMenu* menu = nullptr;
    switch (item->getType()) {
    case BotResourceItem::TYPE_SCENE_ROOT:
        menu = menuRoot;
        break;
    case BotResourceItem::TYPE_SCENE:
        menu = menuScene;
        break;
    case BotResourceItem::TYPE_FLOW:
        menu = menuFlow;
        break;
    default:
        return;
    }
    // exec blocks until the menu closes. While it is open, menuEntryId names the entry, so
    // dropDeletedFlow can close a menu whose flow was deleted.
    menuEntryId = id;
    menu->exec(QCursor::pos());
    menuEntryId.clear();
}

void BotWindow::on_treeWidgetResource_itemDoubleClicked(QTreeWidgetItem* row, int)
{
    QString id;
    BotResourceItem* item = entryOfRow(row, id);
    if (!item)
        return;
    auto openAndRefresh = [this](BotResourceItem* entry) {
        openResourceItem(entry);
        if (auto* page = qobject_cast<TabContentDialog*>(entry->getTabWidget()))
            page->refreshTabContent();
    };
    switch (item->getType()) {
    // Home and the to-do list share this path, and the log line names the to-do list for both.
    case BotResourceItem::TYPE_HOME:
    case BotResourceItem::TYPE_TASK_TODO:
        spdlog::info("@case BotResourceItem::TYPE_TASK_TODO 双击待办列表");
        openAndRefresh(item);
        break;
    case BotResourceItem::TYPE_TASK_COMP:
        spdlog::info("@case BotResourceItem::TYPE_TASK_COMP 双击已办列表");
        openAndRefresh(item);
        break;
    case BotResourceItem::TYPE_FLOW:
        // Flows are opened through the flow manager, which receives the entry's id.
        if (theAppContext && theAppContext->flowMgmt)
            theAppContext->flowMgmt->openFlow(id);
        break;
    default:
        break;
    }
}

void BotWindow::on_treeWidgetResource_itemSelectionChanged()
{
    updateSelectedResourceItem();
}

void BotWindow::on_tabWidgetContent_tabCloseRequested(int index)
{
    QTabWidget* tabs = ui->tabWidgetContent;
    BotResourceItem* item = BotResourceItem::findByTabWidget(resourceItemList, tabs->widget(index));
    // Entries marked not closable, such as home, refuse. Pages without an entry, such as
    // handbooks, close normally.
    if (item && !item->getTabClosable())
        return;
    tabs->removeTab(index);
    if (tabs->count() == 0)
        openHome();
}

void BotWindow::notifyCurrentPage(bool begin)
{
    QWidget* current = ui->tabWidgetContent->currentWidget();
    if (!current)
        return;
    BotResourceItem* item = BotResourceItem::findByTabWidget(resourceItemList, current);
    // Only pages owned by an entry and derived from TabContentDialog are told. Handbook pages are
    // skipped.
    if (!item)
        return;
    auto* page = qobject_cast<TabContentDialog*>(current);
    if (!page)
        return;
    if (begin)
        page->onParentMoveBegin();
    else
        page->onParentMoveEnd();
}

bool BotWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        qDebug() << "BotWindow activated!";
        QTabWidget* tabs = ui->tabWidgetContent;
        const int index = tabs->currentIndex();
        const QString tabName = tabs->tabText(index);
        spdlog::info("主页重新激活：刷新当前tab页:tabName={},index = {}", tabName.toStdString(), index);
        if (tabName == BotResourceItem::TEXT_HOME)
            spdlog::info("@首页");
    } else if (event->type() == QEvent::WindowDeactivate) {
        qDebug() << "BotWindow deactivated!";
    }
    return QMainWindow::event(event);
}
