#pragma once

// What the run and delete tests do with the real main window: scenes and
// flows placed in the tree, the window started, a tree entry clicked and a
// menu action triggered, as the user does.

#include "tst_flowdetail_fixture.h"

#include "app/AppContext.h"
#include "model/Scene.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>

namespace FlowWindow
{
inline void addScene(const QString& code)
{
    Scene scene;
    scene.code = code;
    scene.name = QStringLiteral("场景") + code;
    QVERIFY(SQLiteHelper::add(scene));
}

inline void addSceneFlow(const QString& code, const QString& sceneCode, const QString& type)
{
    dao::model::Flow flow = FlowUiFixture::addFlow(code, type);
    flow.scene_code = sceneCode;
    QVERIFY(SQLiteHelper::update(flow));
}

inline void startWindow()
{
    theAppContext = new AppContext();
    theAppContext->botWindow->initAndShow();
}

inline BotWindow* window()
{
    return theAppContext->botWindow;
}

// Clicks the entry's row in the tree, as the user does before a menu.
inline void select(const QString& id)
{
    BotResourceItem* item = window()->findResourceItem(id);
    QVERIFY2(item && item->getTreeWidgetItem(), qPrintable(id));
    QTreeWidget* tree = window()->navigationTree();
    tree->scrollToItem(item->getTreeWidgetItem());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                      tree->visualItemRect(item->getTreeWidgetItem()).center());
    QCOMPARE(window()->getSelectedResourceItem(), item);
}

inline void trigger(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no menu action ") + text));
}

// The scene's delete from its tree menu, its question answered OK.
inline void deleteSceneFromTree(FlowUiFixture& fx, const QString& sceneId)
{
    select(sceneId);
    fx.answerer->answerButton(MessagePresenter::Ok);
    trigger(window()->sceneMenu(), QStringLiteral("刪除场景"));
}

// Closes the run dialogs left open and the main window (test cleanup).
inline void closeWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("StartFlowForm"))
            w->close();
    if (theAppContext) {
        delete theAppContext;
        theAppContext = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
}
