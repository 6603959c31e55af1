#include "ui/shell/BotWindow.h"

#include "app/AppContext.h"
#include "app/util/QtUtil.h"
#include "model/ProjectStatusConst.h"
#include "service/ProjectService.h"
#include "service/SystemConfigService.h"
#include "ui/shell/BotWindowTitleWidget.h"
#include "ui/shell/SceneMgmt.h"

#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

BotWindow::BotWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::Window);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("MainWindow"));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    central->setStyleSheet(QStringLiteral("#centralWidget { background: white; }"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    title = new BotWindowTitleWidget(central);
    layout->addWidget(title);

    auto* splitter = new QSplitter(central);
    tree = new QTreeWidget(splitter);
    tree->setHeaderHidden(true);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("首页"))));
    // The to-do entry shows how many open tasks there are; the constructor
    // reads them once, so the database must be ready before the window is built.
    const int openTasks =
        ProjectService().searchByTypeAndNameAndFlowName(ProjectStatusConst::TODO, QString(), QString()).size();
    todoItem = new QTreeWidgetItem(QStringList(QStringLiteral("待办任务（%1）").arg(openTasks)));
    tree->addTopLevelItem(todoItem);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("已办任务"))));
    tabs = new QTabWidget(splitter);
    tabs->setTabsClosable(true);
    homePage = new QLabel(QStringLiteral("欢迎使用Zorbel办公小助手！"));
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    resize(1280, 800);
    QtUtil::moveToDesktopCenter(this);
}

void BotWindow::initAndShow()
{
    if (theAppContext && theAppContext->systemConfigService)
        theAppContext->systemConfigService->initUserId();
    show();
    if (theAppContext && theAppContext->sceneMgmt)
        theAppContext->sceneMgmt->loadAllScenesAndFlows();
    if (tabs->indexOf(homePage) < 0)
        tabs->addTab(homePage, QStringLiteral("首页"));
    tabs->setCurrentWidget(homePage);
}

namespace
{
constexpr int ID_ROLE = Qt::UserRole + 1;
}

QTreeWidgetItem* BotWindow::findItem(const QString& id) const
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->data(0, ID_ROLE).toString() == id)
            return item;
    }
    return nullptr;
}

void BotWindow::addSceneItem(const QString& sceneId, const QString& sceneName)
{
    if (findItem(sceneId))
        return;
    auto* item = new QTreeWidgetItem(QStringList(sceneName));
    item->setData(0, ID_ROLE, sceneId);
    tree->addTopLevelItem(item);
}

void BotWindow::addFlowItem(const QString& sceneId, const QString& flowId, const QString& flowName)
{
    QTreeWidgetItem* scene = findItem(sceneId);
    if (!scene)
        return;
    auto* item = new QTreeWidgetItem(QStringList(flowName));
    item->setData(0, ID_ROLE, flowId);
    scene->addChild(item);
}
