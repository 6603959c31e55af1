/*
 * Ties each navigation entry to a tree row and, for some entry types, to a content page. The entry
 * creates a BotResourceItemRow that points back at it, and whichever side is destroyed first
 * clears the other's pointer, so the row is deleted exactly once. The create methods set the id,
 * the type and the fixed text, and for home, flows and the two task lists they also create a
 * parentless page held through QPointer. Rows store the entry's id under Qt::UserRole in column 0,
 * and getIdFromTreeWidgetItem and the static list lookups use it to map a row or page back to its
 * entry.
 */
#include "ui/shell/BotResourceItem.h"

#include "app/util/StringUtil.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/lists/CompTaskForm.h"
#include "ui/lists/TodoTaskForm.h"
#include "ui/shell/HomeDialog.h"
#include "ui/shell/TabContentDialog.h"

#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QVariant>

// A tree row that tells its entry when it is deleted by somebody else (the
// tree widget, or its parent row), so the entry never deletes it twice.
class BotResourceItemRow : public QTreeWidgetItem
{
public:
    explicit BotResourceItemRow(BotResourceItem* owner) : QTreeWidgetItem(QTreeWidgetItem::Type), owner(owner) {}
    ~BotResourceItemRow() override
    {
        // The entry clears owner before it deletes the row itself, so this callback runs only when
        // the tree or a parent row deletes the row.
        if (owner)
            owner->rowDestroyed();
    }
    BotResourceItem* owner;
};

const QString BotResourceItem::TEXT_HOME = QStringLiteral("首页");
const QString BotResourceItem::TEXT_SCENE_ROOT = QStringLiteral("业务场景");
const QString BotResourceItem::TEXT_TASK = QStringLiteral("我的工作");
const QString BotResourceItem::TEXT_TASK_TODO = QStringLiteral("待办工作");
const QString BotResourceItem::TEXT_TASK_COMP = QStringLiteral("已办工作");

BotResourceItem::BotResourceItem(QObject* parent) : QObject(parent), treeWidgetItem(new BotResourceItemRow(this)) {}

BotResourceItem::~BotResourceItem()
{
    // Clearing owner before the delete stops the row's destructor from calling rowDestroyed on an
    // entry that is being destroyed.
    if (treeWidgetItem) {
        // Deleting the row takes it out of the tree; rows under it go with it
        // and tell their own entries.
        treeWidgetItem->owner = nullptr;
        delete treeWidgetItem;
        treeWidgetItem = nullptr;
    }
    if (tabWidget) {
        // A page inside the tab widget belongs to the tab widget now and goes
        // with it; a page outside it is ours alone.
        if (!tabWidget->parent())
            tabWidget->deleteLater();
    }
}

void BotResourceItem::rowDestroyed()
{
    treeWidgetItem = nullptr;
}

QWidget* BotResourceItem::getTabWidget() const
{
    return tabWidget.data();
}

QTreeWidgetItem* BotResourceItem::getTreeWidgetItem() const
{
    return treeWidgetItem;
}

void BotResourceItem::setPage(QWidget* page)
{
    tabWidget = page;
}

void BotResourceItem::createHome()
{
    setId(QString());
    setType(TYPE_HOME);
    setText(TEXT_HOME);
    setPage(new HomeDialog(nullptr));
    if (treeWidgetItem)
        treeWidgetItem->setToolTip(0, TEXT_HOME);
}

void BotResourceItem::createSceneRoot()
{
    setId(QString());
    setType(TYPE_SCENE_ROOT);
    setText(TEXT_SCENE_ROOT);
}

void BotResourceItem::createScene(const QString& sceneId)
{
    setId(sceneId);
    setType(TYPE_SCENE);
}

void BotResourceItem::createFlow(const QString& flowId, const QString& type)
{
    setId(flowId);
    setType(TYPE_FLOW);
    flowType = type;
    // Combine flows get a CombineFlowForm built from the id, and every other type gets a
    // FlowDetailForm.
    if (type == FlowTypeConst::COMBINE) {
        setPage(new CombineFlowForm(flowId, nullptr));
    } else {
        auto* page = new FlowDetailForm(nullptr);
        dao::model::Flow flow;
        flow.code = flowId;
        // Without a row the page gets a flow that carries only its id.
        (void)SQLiteHelper::get<dao::model::Flow>(flow);
        page->SetFlow(dao::model::Flow(flow));
        setPage(page);
    }
}

void BotResourceItem::createTask()
{
    setId(QString());
    setType(TYPE_TASK);
    setText(TEXT_TASK);
}

void BotResourceItem::createTaskTodo()
{
    setId(QString());
    setText(TEXT_TASK_TODO);
    setType(TYPE_TASK_TODO);
    setPage(new TodoTaskForm(nullptr));
    if (treeWidgetItem)
        treeWidgetItem->setToolTip(0, TEXT_TASK_TODO);
}

void BotResourceItem::createTaskComp()
{
    setId(QString());
    setText(TEXT_TASK_COMP);
    setType(TYPE_TASK_COMP);
    setPage(new CompTaskForm(nullptr));
    if (treeWidgetItem)
        treeWidgetItem->setToolTip(0, TEXT_TASK_COMP);
}

void BotResourceItem::setId(const QString& newId)
{
    // An empty id is replaced with a fresh UUID, so the id is never empty after setId, and a
    // present row receives that same id.
    id = newId.isEmpty() ? StringUtil::createUuid() : newId;
    if (treeWidgetItem)
        setIdToTreeWidgetItem(treeWidgetItem, id);
}

void BotResourceItem::setType(int newType)
{
    type = newType;
}

void BotResourceItem::setSceneId(const QString& newSceneId)
{
    sceneId = newSceneId;
}

void BotResourceItem::setTabClosable(bool closable)
{
    tabClosable = closable;
}

void BotResourceItem::setText(const QString& newText)
{
    text = newText;
    if (treeWidgetItem)
        treeWidgetItem->setText(0, text);
}

void BotResourceItem::setIcon(const QIcon& newIcon)
{
    icon = newIcon;
    if (treeWidgetItem)
        treeWidgetItem->setIcon(0, icon);
}

void BotResourceItem::setIconSelected(const QIcon& newIcon)
{
    iconSelected = newIcon;
}

void BotResourceItem::setIconHover(const QIcon& newIcon)
{
    iconHover = newIcon;
}

bool BotResourceItem::setMode(int mode)
{
    // The mode values are 1, 2 and 4. Any other value returns false and leaves the row's icon as
    // it was. Without a row, the chosen icon is not shown but the call still returns true.
    const QIcon* chosen = nullptr;
    switch (mode) {
    case MODE_NORMAL:
        chosen = &icon;
        break;
    case MODE_SELECTED:
        chosen = &iconSelected;
        break;
    case MODE_HOVER:
        chosen = &iconHover;
        break;
    default:
        return false;
    }
    if (treeWidgetItem)
        treeWidgetItem->setIcon(0, *chosen);
    return true;
}

void BotResourceItem::refreshFlow()
{
    if (auto* page = qobject_cast<TabContentDialog*>(tabWidget.data()))
        page->refreshTabContent();
}

bool BotResourceItem::isTreeWidgetItem(QTreeWidgetItem* row) const
{
    QString rowId;
    if (!row || !getIdFromTreeWidgetItem(row, rowId))
        return false;
    return rowId == id;
}

QString BotResourceItem::literalToolTip(const QString& text)
{
    // Text that does not look like rich text is returned unchanged. Otherwise it is escaped and
    // wrapped so Qt shows it literally: for example, "a<b>" becomes a pre-wrap paragraph holding
    // "a&lt;b&gt;", which keeps spaces and line breaks.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

bool BotResourceItem::setIdToTreeWidgetItem(QTreeWidgetItem* row, const QString& id)
{
    if (row)
        row->setData(0, Qt::UserRole, QVariant(id));
    // Returns true even when row is null and nothing was stored.
    return true;
}

bool BotResourceItem::getIdFromTreeWidgetItem(QTreeWidgetItem* row, QString& id)
{
    if (!row)
        return false;
    const QVariant value = row->data(0, Qt::UserRole);
    // Rows without a string id, and rows with an empty one, count as having no id.
    if (value.type() != QVariant::String)
        return false;
    id = value.toString();
    return !id.isEmpty();
}

BotResourceItem* BotResourceItem::findById(QList<BotResourceItem*>& list, const QString& id)
{
    // The first entry with a matching id wins, and null entries are skipped.
    for (BotResourceItem* item : list)
        if (item && item->getId() == id)
            return item;
    return nullptr;
}

BotResourceItem* BotResourceItem::findByTabWidget(QList<BotResourceItem*>& list, QWidget* page)
{
    // A null page would match every entry that has no page, so it is rejected first.
    if (!page)
        return nullptr;
    for (BotResourceItem* item : list)
        if (item && item->getTabWidget() == page)
            return item;
    return nullptr;
}

bool BotResourceItem::removeById(QList<BotResourceItem*>& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i] && list[i]->getId() == id) {
            // Only the list slot is removed. The BotResourceItem object itself is not deleted
            // here.
            list.removeAt(i);
            return true;
        }
    }
    return false;
}
