/*
 * Builds one parentless QMenu with five text entries. Each entry's trigger is re-emitted as
 * menuActionTriggered carrying that entry's text, so listeners compare strings, not actions.
 */
#include "legacy/FlowMenu.h"

#include <QAction>
#include <QMenu>

FlowMenu::FlowMenu(QObject* parent) : QObject(parent), contextMenu(new QMenu())
{
    detailAction = contextMenu->addAction(QStringLiteral("详情"));
    shareAction = contextMenu->addAction(QStringLiteral("分享"));
    deleteAction = contextMenu->addAction(QStringLiteral("删除"));
    startAction = contextMenu->addAction(QStringLiteral("启动"));
    copyAction = contextMenu->addAction(QStringLiteral("复制"));
    for (QAction* action : {detailAction, shareAction, deleteAction, startAction, copyAction}) {
        const QString text = action->text();
        // The text is captured once, here, so renaming an action later does not change what is
        // emitted.
        connect(action, &QAction::triggered, this, [this, text] { emit menuActionTriggered(text); });
    }
}

FlowMenu::~FlowMenu()
{
    // The menu has no parent widget; it goes with its owner.
    delete contextMenu;
}

QMenu* FlowMenu::getMenu() const
{
    return contextMenu;
}
