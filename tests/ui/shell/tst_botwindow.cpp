// The main window on a real database in a temporary HOME: the fixed tree,
// the entry operations the managers call, tabs, context menus by entry type,
// the drag callbacks, the help document, and repeated construction and
// destruction (run under the sanitizer build, a double free or a use after
// free shows up here).

#include "Screenshot.h"
#include "TestSupport.h"
#include "WindowTestHome.h"

#include "app/AppContext.h"
#include "model/Flow.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "model/orm/Orm.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/lists/CompTaskForm.h"
#include "ui/lists/TodoTaskForm.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/BotWindowTitleWidget.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/HomeDialog.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace
{
// Qt resource prefix of the tree icons, joined with a file name in resImage.
const char* const RES = ":/bot/resources/ui2/";

// Renders an icon at 28×28, the tree's icon size, and converts it to one pixel format, so that two
// icons compare equal exactly when their pixels match.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The expected picture for a resource file name, rendered the same way as a row's icon so the two
// can be compared with QCOMPARE.
QImage resImage(const char* name)
{
    return iconImage(QIcon(QString::fromLatin1(RES) + QString::fromLatin1(name)));
}

// Receives the URLs that QDesktopServices would hand to the desktop.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to the handler, in order; the help test expects exactly one.
    QList<QUrl> urls;
public slots:
    // Its name must match the "open" slot given to QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { urls.append(url); }
};

// Delivers a mouse event synchronously to one widget, computing its local position from the global
// one; the window system is bypassed, so the widget sees exactly this press, move or release.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
}

// Each test gets a fresh home from setUpHome and gives it up in tearDownHome. Most tests build a
// BotWindow on the stack and add entries through its own operations, not through the database.
class TestBotWindow : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private:

    // Writes a scene straight into the database. Only a window that loads at startup, as in
    // startupShowsScenesAndFlowsFromDatabase, sees it.
    static void addScene(const QString& code, const QString& name)
    {
        Scene scene;
        scene.code = code;
        scene.name = name;
        scene.create_date = QStringLiteral("2024-01-01 00:00:00.000");
        QVERIFY(SQLiteHelper::add(scene));
    }

    // Writes a flow row under the given scene code; the type chooses the row's icon and the kind
    // of page the window builds.
    static void addFlow(const QString& code, const QString& scene, const QString& name, const QString& type)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.scene_code = scene;
        flow.name = name;
        flow.type = type;
        flow.create_date = QStringLiteral("2024-01-01 00:00:00.000");
        QVERIFY(SQLiteHelper::add(flow));
    }

    // Presses a row with the given button through the window system, as the
    // mouse does, and returns the popup menu that opened (closed again), or null.
    static QMenu* pressRow(QTreeWidget* tree, QTreeWidgetItem* row, Qt::MouseButton button)
    {
        // Guarded, so the returned pointer becomes null if the menu object is destroyed after it
        // has been seen.
        QPointer<QMenu> seen;
        QTimer poll;
        poll.setInterval(10);
        // Every 10 ms the poll closes any active popup menu. If the window opens its menu with a
        // blocking call inside the press, this timer runs in that nested loop and lets the press
        // return.
        QObject::connect(&poll, &QTimer::timeout, [&seen] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                seen = menu;
                menu->close();
            }
        });
        poll.start();
        // Scrolling first puts the row inside the viewport, so that the centre of its visual
        // rectangle is a point on the row.
        tree->scrollToItem(row);
        const QPoint local = tree->visualItemRect(row).center();
        QWindow* window = tree->window()->windowHandle();
        // QTest sends these events to the top-level QWindow, so the row centre is mapped from
        // viewport coordinates into that window's coordinates.
        const QPoint inWindow = tree->viewport()->mapTo(tree->window(), local);
        // A menu opens inside the press (the poll closes it there) or, shown
        // without waiting, is still up once the release has been handled.
        QTest::mousePress(window, button, Qt::NoModifier, inWindow);
        QTest::mouseRelease(window, button, Qt::NoModifier, inWindow);
        poll.stop();
        // This catches a menu that was shown without blocking and is still open after the release.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            seen = menu;
            menu->close();
        }
        return seen.data();
    }

private slots:
    void initTestCase()
    {
        // Clears the server candidates that TaskAgentDialog uses, once for the whole test case.
        TaskAgentDialog::setServerCandidates({});
    }

    void init()
    {
        setUpHome();
    }

    void cleanup()
    {
        tearDownHome();
    }

    void fixedTreeAtConstruction()
    {
        // The window is built without initAndShow, so it has only its fixed entries and nothing
        // from the database.
        BotWindow window;
        QCOMPARE(window.objectName(), QStringLiteral("BotWindow"));
        QCOMPARE(window.windowTitle(), QStringLiteral("MainWindow"));
        // The window has no system frame; its title bar is its own widget, which the drag test
        // moves it by.
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QTreeWidget* tree = window.navigationTree();
        // Three top-level rows, with two fixed task lists under the third. The scene root starts
        // with no scenes here.
        QCOMPARE(tree->topLevelItemCount(), 3);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("首页"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("业务场景"));
        QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("我的工作"));
        QTreeWidgetItem* work = tree->topLevelItem(2);
        QCOMPARE(work->childCount(), 2);
        QCOMPARE(work->child(0)->text(0), QStringLiteral("待办工作"));
        QCOMPARE(work->child(1)->text(0), QStringLiteral("已办工作"));
        QCOMPARE(work->child(0)->toolTip(0), QStringLiteral("待办工作"));
        QVERIFY(tree->topLevelItem(1)->isExpanded());
        QVERIFY(work->isExpanded());
        // Group rows have no tooltip, while list rows carry their text as a tooltip.
        QVERIFY(tree->topLevelItem(1)->toolTip(0).isEmpty());

        // Home is selected and shows its selected picture; the others their normal one.
        QCOMPARE(window.getSelectedResourceItem(), window.homeItem());
        // Home starts selected and so shows its "-sel1" picture; the other rows show their normal
        // pictures.
        QCOMPARE(iconImage(tree->topLevelItem(0)->icon(0)), resImage("bot-res-home-sel1.png"));
        QCOMPARE(iconImage(tree->topLevelItem(1)->icon(0)), resImage("bot-res-scene-root.png"));
        QCOMPARE(iconImage(work->child(1)->icon(0)), resImage("bot-res-task-done.png"));

        // The pages of the entries exist from the start; no tab yet.
        QVERIFY(qobject_cast<HomeDialog*>(window.homeItem()->getTabWidget()));
        // In resourceItems, entries 3 and 4 are the to-do and completed lists; their pages are
        // built with the window.
        QVERIFY(qobject_cast<TodoTaskForm*>(window.resourceItems().at(3)->getTabWidget()));
        QVERIFY(qobject_cast<CompTaskForm*>(window.resourceItems().at(4)->getTabWidget()));
        // Until openHome or initAndShow, the tab widget holds no page at all.
        QCOMPARE(window.contentTabs()->count(), 0);
        QCOMPARE(window.contentTabs()->currentIndex(), -1);
        QCOMPARE(window.findChild<QSplitter*>(QStringLiteral("splitterBody"))->sizes().size(), 2);
        QCOMPARE(tree->iconSize(), QSize(28, 28));
    }

    void startupShowsScenesAndFlowsFromDatabase()
    {
        addScene(QStringLiteral("s1"), QStringLiteral("户籍业务"));
        addFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("采集人口信息"), QStringLiteral("collect"));
        addFlow(QStringLiteral("f2"), QStringLiteral("s1"), QStringLiteral("录入迁入登记"), QStringLiteral("enter"));
        // Here the window comes from AppContext. initAndShow fills the tree from the database and
        // shows the window.
        theAppContext = new AppContext();
        BotWindow* window = theAppContext->botWindow;
        window->initAndShow();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QTreeWidgetItem* root = window->navigationTree()->topLevelItem(1);
        QCOMPARE(root->childCount(), 1);
        QTreeWidgetItem* scene = root->child(0);
        QCOMPARE(scene->text(0), QStringLiteral("户籍业务"));
        QCOMPARE(scene->toolTip(0), QStringLiteral("户籍业务"));
        // Scene rows come expanded, so their flows are visible at once.
        QVERIFY(scene->isExpanded());
        QCOMPARE(scene->childCount(), 2);
        QCOMPARE(scene->child(0)->text(0), QStringLiteral("采集人口信息"));
        // The icon follows the flow type: the second flow has type "enter" and shows
        // bot-res-flow-enter.png.
        QCOMPARE(iconImage(scene->child(1)->icon(0)), resImage("bot-res-flow-enter.png"));

        // The home page fills the tab area without a tab bar.
        QTabWidget* tabs = window->contentTabs();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentWidget(), window->homeItem()->getTabWidget());
        // When home is the only page, the tab bar is hidden, so the home page fills the area
        // without a tab.
        QVERIFY(!tabs->tabBar()->isVisible());

        TestSupport::saveScreenshot(window, QStringLiteral("main-window"));
    }

    void tabsOpenReopenCloseAndHomeReturns()
    {
        BotWindow window;
        window.show();
        // createScene and createFlow change only the window's tree and entries; they write nothing
        // to the database.
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        window.createFlow(QStringLiteral("f2"), QStringLiteral("s1"), QStringLiteral("乙"), QStringLiteral("verify"));
        QTabWidget* tabs = window.contentTabs();
        QWidget* homePage = window.homeItem()->getTabWidget();
        window.openHome();
        QCOMPARE(tabs->count(), 1);
        QVERIFY(tabs->tabBar()->isHidden());

        window.openFlow(QStringLiteral("f1"));
        // Opening a flow removes the home page from the tab widget, so the count stays 1.
        QCOMPARE(tabs->count(), 1); // home's tab went
        QCOMPARE(tabs->indexOf(homePage), -1);
        QVERIFY(!tabs->tabBar()->isHidden());
        QCOMPARE(tabs->tabText(0), QStringLiteral("甲"));
        // Opening a flow that already has a tab switches to it; no second tab is added.
        window.openFlow(QStringLiteral("f1"));
        QCOMPARE(tabs->count(), 1);
        window.openFlow(QStringLiteral("f2"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);

        // Home comes back alone; the flow tabs return behind the next opened one.
        window.openHome();
        QVERIFY(tabs->tabBar()->isHidden());
        QCOMPARE(tabs->currentWidget(), homePage);
        window.openFlow(QStringLiteral("f1"));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->indexOf(homePage), -1);

        // The close button of a tab removes it; closing the last brings home back.
        QWidget* pageF1 = window.findResourceItem(QStringLiteral("f1"))->getTabWidget();
        // The close button sits on the right side of the tab; clicking it removes tab 0.
        auto* close = tabs->tabBar()->tabButton(0, QTabBar::RightSide);
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(tabs->count(), 1);
        QPointer<QWidget> kept(pageF1);
        QVERIFY(kept); // closing a tab does not destroy its page
        // Removing the last flow tab puts the home page back, with the tab bar hidden.
        window.closeFlow(QStringLiteral("f2"));
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentWidget(), homePage);
        QVERIFY(tabs->tabBar()->isHidden());

        // The home tab cannot be closed.
        emit tabs->tabCloseRequested(0);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->currentWidget(), homePage);

        // closeFlow of a page that is not in the tab widget, and of an unknown id.
        window.closeFlow(QStringLiteral("f1"));
        window.closeFlow(QStringLiteral("nope"));
        QCOMPARE(tabs->count(), 1);
    }

    // The button is stored as an int. An empty menu name means no menu is expected, and the lookup
    // below then gives null. Only a right press on the scene root, a scene or a flow opens a menu.
    void contextMenuByEntryType_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("menu");
        const int right = Qt::RightButton;
        QTest::newRow("scene root, right") << "root" << right << "root";
        QTest::newRow("scene, right") << "scene" << right << "scene";
        QTest::newRow("flow, right") << "flow" << right << "flow";
        QTest::newRow("home, right") << "home" << right << "";
        QTest::newRow("task group, right") << "task" << right << "";
        QTest::newRow("to-do, right") << "todo" << right << "";
        QTest::newRow("completed, right") << "comp" << right << "";
        QTest::newRow("flow, left") << "flow" << int(Qt::LeftButton) << "";
        QTest::newRow("scene, middle") << "scene" << int(Qt::MiddleButton) << "";
    }

    void contextMenuByEntryType()
    {
        QFETCH(QString, entry);
        QFETCH(int, button);
        QFETCH(QString, menu);
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeWidget* tree = window.navigationTree();
        QTreeWidgetItem* root = tree->topLevelItem(1);
        // Maps each case name to its row: home, the scene root, the scene s1, the flow f1, the
        // task group and its two lists.
        const QMap<QString, QTreeWidgetItem*> rows{{"home", tree->topLevelItem(0)},
                                                    {"root", root},
                                                    {"scene", root->child(0)},
                                                    {"flow", root->child(0)->child(0)},
                                                    {"task", tree->topLevelItem(2)},
                                                    {"todo", tree->topLevelItem(2)->child(0)},
                                                    {"comp", tree->topLevelItem(2)->child(1)}};
        const QMap<QString, QMenu*> menus{
            {"root", window.rootMenu()}, {"scene", window.sceneMenu()}, {"flow", window.flowMenu()}};
        QMenu* opened = pressRow(tree, rows[entry], Qt::MouseButton(button));
        // Compares pointers, so the popup must be the window's own menu object for that row type,
        // or null when none is expected.
        QCOMPARE(opened, menus.value(menu, nullptr));
        if (opened) {
            // The press selected the row first: the menu acts on that entry.
            QCOMPARE(window.getSelectedResourceItem()->getTreeWidgetItem(), rows[entry]);
            // Each context menu carries the window's shared MENU_QSS style sheet.
            QCOMPARE(opened->styleSheet(), BotWindow::MENU_QSS);
        }
    }

    void menuTexts()
    {
        BotWindow window;
        // Collects action texts in menu order, so the comparisons below also fix the order of the
        // actions.
        auto texts = [](QMenu* menu) {
            QStringList list;
            for (QAction* action : menu->actions())
                list << action->text();
            return list;
        };
        QCOMPARE(texts(window.rootMenu()), QStringList{QStringLiteral("创建场景")});
        // The texts are compared exactly as written, escape sequences included.
        QCOMPARE(texts(window.sceneMenu()), (QStringList{QStringLiteral("创建自动化任务"), QStringLiteral("创建组合任务"),
                                                         QStringLiteral("\u522A除场景")}));
        QCOMPARE(texts(window.flowMenu()), (QStringList{QStringLiteral("运行"), QStringLiteral("修改"),
                                                        QStringLiteral("打开"), QStringLiteral("\u522A除")}));
        // "打开" opens the selected flow's tab.
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        // Making f1's row current selects its entry; action 2 of the flow menu then opens that
        // selected entry's tab.
        window.navigationTree()->setCurrentItem(window.findResourceItem(QStringLiteral("f1"))->getTreeWidgetItem());
        window.flowMenu()->actions().at(2)->trigger();
        QCOMPARE(window.contentTabs()->currentWidget(), window.findResourceItem(QStringLiteral("f1"))->getTabWidget());
    }

    void createUpdateRefreshRemoveEntries()
    {
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景一"));
        window.createScene(QStringLiteral("s2"), QStringLiteral("场景二"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        window.createFlow(QStringLiteral("f2"), QStringLiteral("s1"), QStringLiteral("组合"), QStringLiteral("combine"));
        // Flow f3 names a scene code that has no entry, so the window gives it an entry without a
        // tree row.
        window.createFlow(QStringLiteral("f3"), QStringLiteral("none"), QStringLiteral("孤"), QStringLiteral("enter"));
        QTreeWidgetItem* root = window.navigationTree()->topLevelItem(1);
        QCOMPARE(root->childCount(), 2);
        QTreeWidgetItem* s1 = root->child(0);
        QCOMPARE(s1->childCount(), 2);
        QCOMPARE(s1->child(1)->toolTip(0), QStringLiteral("组合"));
        // A "combine" flow gets a CombineFlowForm page; the other flow types get a FlowDetailForm.
        QVERIFY(qobject_cast<CombineFlowForm*>(window.findResourceItem(QStringLiteral("f2"))->getTabWidget()));
        QVERIFY(qobject_cast<FlowDetailForm*>(window.findResourceItem(QStringLiteral("f1"))->getTabWidget()));
        QCOMPARE(window.findResourceItem(QStringLiteral("f1"))->getSceneId(), QStringLiteral("s1"));

        // A flow whose scene has no entry has no row, but its page opens.
        BotResourceItem* orphan = window.findResourceItem(QStringLiteral("f3"));
        QVERIFY(orphan);
        // The orphan's row has no parent and belongs to no tree, but openFlow can still show its
        // page.
        QVERIFY(!orphan->getTreeWidgetItem()->parent());
        QVERIFY(!orphan->getTreeWidgetItem()->treeWidget());
        window.openFlow(QStringLiteral("f3"));
        QCOMPARE(window.contentTabs()->currentWidget(), orphan->getTabWidget());

        // Renaming changes row text, tooltip and icons at once; the tab text
        // only with the following refresh.
        window.openFlow(QStringLiteral("f1"));
        QTabWidget* tabs = window.contentTabs();
        const int tab = tabs->indexOf(window.findResourceItem(QStringLiteral("f1"))->getTabWidget());
        // updateFlow renames f1 and changes its type to "verify", which switches the row icon to
        // bot-res-flow-verify.png.
        window.updateFlow(QStringLiteral("f1"), QStringLiteral("甲二"), QStringLiteral("verify"));
        QCOMPARE(s1->child(0)->text(0), QStringLiteral("甲二"));
        QCOMPARE(s1->child(0)->toolTip(0), QStringLiteral("甲二"));
        QCOMPARE(iconImage(s1->child(0)->icon(0)), resImage("bot-res-flow-verify.png"));
        // The tab keeps its old text until refreshFlow is called.
        QCOMPARE(tabs->tabText(tab), QStringLiteral("甲"));
        window.refreshFlow(QStringLiteral("f1"));
        QCOMPARE(tabs->tabText(tab), QStringLiteral("甲二"));

        // Removal detaches the row and drops the entry; the page lives on.
        QPointer<QWidget> page(window.findResourceItem(QStringLiteral("f2"))->getTabWidget());
        // removeFlow returns true only when it removes an entry; a second call for f2 returns
        // false.
        QVERIFY(window.removeFlow(QStringLiteral("f2")));
        QCOMPARE(s1->childCount(), 1);
        QVERIFY(!window.findResourceItem(QStringLiteral("f2")));
        QVERIFY(page);
        QVERIFY(!window.removeFlow(QStringLiteral("f2")));

        // After its scene went, a flow of it can no longer be removed.
        QVERIFY(window.removeScene(QStringLiteral("s1")));
        QCOMPARE(root->childCount(), 1);
        QCOMPARE(root->child(0)->text(0), QStringLiteral("场景二"));
        QVERIFY(!window.removeFlow(QStringLiteral("f1")));
        QVERIFY(window.findResourceItem(QStringLiteral("f1")));
        QVERIFY(!window.removeScene(QStringLiteral("s1")));
    }

    // Operations naming an id that no entry has change nothing.
    void unknownIdsChangeNothing()
    {
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        // The number of entries before the calls; every call below names the unknown id "x" or
        // passes null, and none of them may change this count.
        const int entries = window.resourceItems().size();
        window.updateFlow(QStringLiteral("x"), QStringLiteral("名"), QStringLiteral("collect"));
        window.refreshFlow(QStringLiteral("x"));
        window.openFlow(QStringLiteral("x"));
        window.closeFlow(QStringLiteral("x"));
        QVERIFY(!window.removeFlow(QStringLiteral("x")));
        QVERIFY(!window.removeScene(QStringLiteral("x")));
        QVERIFY(!window.openResourceItem(nullptr));
        QCOMPARE(window.resourceItems().size(), entries);
        // No tab was ever opened, so the count stays 0; the scene root still holds just s1.
        QCOMPARE(window.contentTabs()->count(), 0);
        QCOMPARE(window.navigationTree()->topLevelItem(1)->childCount(), 1);
    }

    void doubleClickOpensListsOnly()
    {
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.show();
        QTreeWidget* tree = window.navigationTree();
        // Emits the double-click signal directly, which skips mouse handling and tests only the
        // window's reaction to it.
        auto doubleClick = [tree](QTreeWidgetItem* row) { emit tree->itemDoubleClicked(row, 0); };
        doubleClick(tree->topLevelItem(1));
        doubleClick(tree->topLevelItem(1)->child(0));
        doubleClick(tree->topLevelItem(2));
        // Double clicks on the scene root, a scene and the task group open no tab.
        QCOMPARE(window.contentTabs()->count(), 0);
        doubleClick(tree->topLevelItem(2)->child(0));
        QVERIFY(qobject_cast<TodoTaskForm*>(window.contentTabs()->currentWidget()));
        doubleClick(tree->topLevelItem(2)->child(1));
        QVERIFY(qobject_cast<CompTaskForm*>(window.contentTabs()->currentWidget()));
        // Each task list opens its own tab; a double click on home then makes the home page
        // current.
        QCOMPARE(window.contentTabs()->count(), 2);
        doubleClick(tree->topLevelItem(0));
        QVERIFY(qobject_cast<HomeDialog*>(window.contentTabs()->currentWidget()));
    }

    // With a thousand flows the task lists stand a thousand rows down: the
    // tree shows a scroll bar, and dragging it to its end brings them into
    // view, where a double click on "待办工作" opens its list.
    void longTreeScrollsToTheTaskLists()
    {
        BotWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        // A thousand flows under one expanded scene push the task group far below the visible part
        // of the tree.
        for (int i = 0; i < 1000; ++i)
            window.createFlow(QStringLiteral("f%1").arg(i), QStringLiteral("s1"), QStringLiteral("流程%1").arg(i),
                              QStringLiteral("collect"));
        QTreeWidget* tree = window.navigationTree();
        QTreeWidgetItem* todo = tree->topLevelItem(2)->child(0);
        QCOMPARE(todo->text(0), BotResourceItem::TEXT_TASK_TODO);
        QScrollBar* bar = tree->verticalScrollBar();
        // QTRY_VERIFY waits while events are processed, because the scroll bar appears only after
        // the tree lays out its rows.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(!tree->viewport()->rect().intersects(tree->visualItemRect(todo)));

        // A click below the handle pages down, as the mouse does.
        const int top = bar->value();
        // The handle starts at the top, so a point 20 pixels above the bar's bottom lies below it,
        // and the click moves the value down by a page.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, bar->height() - 20));
        QTRY_VERIFY(bar->value() > top);
        bar->setValue(bar->maximum()); // the handle dragged to the end
        QVERIFY(tree->viewport()->rect().contains(tree->visualItemRect(todo)));
        QVERIFY(tree->viewport()->rect().contains(tree->visualItemRect(tree->topLevelItem(2)->child(1))));
        const QPoint at = tree->viewport()->mapTo(&window, tree->visualItemRect(todo).center());
        // A real double click through the window system, at the row centre mapped into window
        // coordinates.
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_VERIFY(qobject_cast<TodoTaskForm*>(window.contentTabs()->currentWidget()));
    }

    void doubleClickFlowOpensItsTabThroughTheManager()
    {
        // The window comes from AppContext here, so the double click on a flow row goes through
        // the manager wiring rather than through the bare window.
        theAppContext = new AppContext();
        BotWindow* window = theAppContext->botWindow;
        window->createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window->createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        emit window->navigationTree()->itemDoubleClicked(
            window->findResourceItem(QStringLiteral("f1"))->getTreeWidgetItem(), 0);
        QCOMPARE(window->contentTabs()->currentWidget(), window->findResourceItem(QStringLiteral("f1"))->getTabWidget());
    }

    void selectionSwitchesIcons()
    {
        BotWindow window;
        QTreeWidget* tree = window.navigationTree();
        QTreeWidgetItem* todo = tree->topLevelItem(2)->child(0);
        // Selecting the to-do row swaps its icon for its "-sel1" picture, and home goes back to
        // its normal picture.
        tree->setCurrentItem(todo);
        QCOMPARE(window.getSelectedResourceItem()->getType(), BotResourceItem::TYPE_TASK_TODO);
        QCOMPARE(iconImage(todo->icon(0)), resImage("bot-res-task-todo-sel1.png"));
        QCOMPARE(iconImage(tree->topLevelItem(0)->icon(0)), resImage("bot-res-home.png"));
        // With no selection the window reports no selected entry, and the to-do row shows its
        // normal icon again.
        tree->clearSelection();
        QVERIFY(!window.getSelectedResourceItem());
        QCOMPARE(iconImage(todo->icon(0)), resImage("bot-res-task-todo.png"));
    }

    // A drag by the title bar reaches the page of the current tab: the home
    // page starts its tour at the end of a drag, and removes a visible bubble
    // when one begins.
    void dragCallbacksReachCurrentPage()
    {
        BotWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openHome();
        // openHome makes the home page the current tab, which is what receives the title bar's
        // drag callbacks.
        auto* homePage = qobject_cast<HomeDialog*>(window.homeItem()->getTabWidget());
        BotWindowTitleWidget* bar = window.titleWidget();
        const QPoint start = bar->mapToGlobal(QPoint(600, 20));

        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const QPoint before = window.pos();
        // The move carries the left button down; the window follows the mouse by the same offset
        // of 30 by 12.
        sendMouse(bar, QEvent::MouseMove, start + QPoint(30, 12), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(window.pos(), before + QPoint(30, 12));
        QVERIFY(!homePage->helpShowed());
        // The release ends the drag; the home page then runs its tour and shows the upload bubble.
        sendMouse(bar, QEvent::MouseButtonRelease, start + QPoint(30, 12), Qt::LeftButton, Qt::NoButton);
        QVERIFY(homePage->helpShowed()); // end reached the page
        QVERIFY(homePage->uploadHelp() && homePage->uploadHelp()->isVisible());

        // A new press begins a drag; the home page removes its visible bubble, so uploadHelp()
        // becomes null.
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!homePage->uploadHelp()); // begin reached the page
        QVERIFY(!homePage->helpShowed());
        sendMouse(bar, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
        QVERIFY(homePage->helpShowed());

        // With a flow tab current, the home page hears nothing.
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("甲"), QStringLiteral("collect"));
        window.openFlow(QStringLiteral("f1"));
        // The bubble shown after the second release is watched while a flow tab is current.
        QPointer<HelpInfoDialog> bubble(homePage->uploadHelp());
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
        // Running deferred deletions first means a bubble removed by this drag would already be
        // gone; it still exists, so the home page was not called.
        TestSupport::flushDeletes();
        QVERIFY(bubble);
    }

    void helpDocumentGoesToUrlHandler()
    {
        UrlSink sink;
        // Registers the sink for "file" URLs, so that opening the document is recorded here
        // instead of starting a viewer.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
        BotWindow window;
        QMenu* help = window.titleWidget()->helpMenu();
        QCOMPARE(help->actions().size(), 2);
        QCOMPARE(help->actions().at(0)->text(), QStringLiteral("帮助文档"));
        const QString path = BotWindowTitleWidget::helpDocumentPath();
        // The document is expected next to the application binary, under a fixed file name.
        QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/orvin-velmora-handbook.pdf"));

        // Missing: a warning and nothing opened.
        QFile::remove(path);
        help->actions().at(0)->trigger();
        QVERIFY(sink.urls.isEmpty());
        QCOMPARE(answerer->requests.size(), 1);
        QCOMPARE(answerer->requests[0].kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answerer->requests[0].title, QStringLiteral("错误"));
        QCOMPARE(answerer->requests[0].text, QStringLiteral("帮助文档未找到！"));

        // Present: handed to the desktop's viewer.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the file's existence matters here; its contents are not checked.
        file.write("%PDF-1.4\n");
        file.close();
        help->actions().at(0)->trigger();
        QFile::remove(path);
        // The file URL went to the sink exactly once, and no further box appeared.
        QCOMPARE(sink.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        QCOMPARE(answerer->requests.size(), 1);

        // "版本更新" does nothing.
        help->actions().at(1)->trigger();
        QCOMPARE(answerer->requests.size(), 1);
        // Unregisters the sink before it goes out of scope.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Built and torn down repeatedly with pages in and out of the tab widget,
    // rows under other rows, dropped entries and visible bubbles: every page
    // is freed exactly once.
    void constructAndDestroyRepeatedly()
    {
        // Four rounds: odd rounds also remove f1 and the scene s2, and the last round frees the
        // window with deleteLater instead of delete.
        for (int round = 0; round < 4; ++round) {
            // Guarded pointers to every entry page; each must be null after the window is gone.
            QList<QPointer<QWidget>> pages;
            QPointer<HelpInfoDialog> bubble;
            {
                auto* window = new BotWindow();
                window->show();
                window->createScene(QStringLiteral("s1"), QStringLiteral("场景一"));
                window->createScene(QStringLiteral("s2"), QStringLiteral("场景二"));
                for (int i = 0; i < 4; ++i)
                    window->createFlow(QStringLiteral("f%1").arg(i), i < 2 ? QStringLiteral("s1") : QStringLiteral("s2"),
                                       QStringLiteral("流程%1").arg(i), i == 3 ? QStringLiteral("combine")
                                                                             : QStringLiteral("collect"));
                // A flow under a missing scene has a page but no tree row.
                window->createFlow(QStringLiteral("lost"), QStringLiteral("none"), QStringLiteral("孤"),
                                   QStringLiteral("enter"));
                for (BotResourceItem* item : window->resourceItems())
                    if (item->getTabWidget())
                        pages << QPointer<QWidget>(item->getTabWidget());
                // After this setup the home page is out of the tab widget, the help bubble is
                // visible, f0's page is in a tab and f3's page was taken out again.
                window->openHome();
                auto* homePage = qobject_cast<HomeDialog*>(window->homeItem()->getTabWidget());
                homePage->showHelp();
                bubble = homePage->uploadHelp();
                window->openFlow(QStringLiteral("f0"));
                window->openFlow(QStringLiteral("f3"));
                window->closeFlow(QStringLiteral("f3"));
                if (round % 2) {
                    QVERIFY(window->removeFlow(QStringLiteral("f1")));
                    QVERIFY(window->removeScene(QStringLiteral("s2")));
                }
                if (round == 3)
                    window->deleteLater();
                else
                    delete window;
            }
            // The second pass runs any deferred deletion posted while the first one ran.
            TestSupport::flushDeletes();
            TestSupport::flushDeletes();
            // The help bubble is freed together with the window.
            QVERIFY(!bubble);
            for (const QPointer<QWidget>& page : pages)
                QVERIFY2(!page, qPrintable(QStringLiteral("round %1: a page outlived the window").arg(round)));
        }
    }
};

// The moc include is needed for the Q_OBJECT classes in this file: UrlSink and the test class.
QTEST_MAIN(TestBotWindow)
#include "tst_botwindow.moc"
