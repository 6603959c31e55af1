#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTreeWidgetItem;
class QWidget;
class BotResourceItemRow;

// One entry of the main window's navigation tree: its tree row, its id and
// type, its icons and, for the entries that open a tab, the content page that
// it creates and owns.
//
// Ownership: the row belongs to whoever deletes it first. A row attached to
// the tree (or under another row) goes with the tree or with its parent row;
// the entry is told when that happens and then does not delete it again. The
// page is held by QPointer: while it sits in the tab widget the tab widget
// owns it, otherwise the entry deletes it.
class BotResourceItem : public QObject
{
    Q_OBJECT
public:
    static const int TYPE_HOME = 1;
    static const int TYPE_SCENE_ROOT = 2;
    static const int TYPE_SCENE = 3;
    static const int TYPE_FLOW = 4;
    static const int TYPE_TASK = 5;
    static const int TYPE_TASK_TODO = 6;
    static const int TYPE_TASK_COMP = 7;

    static const int MODE_NORMAL = 1;
    static const int MODE_SELECTED = 2;
    static const int MODE_HOVER = 4;

    static const QString TEXT_HOME;
    static const QString TEXT_SCENE_ROOT;
    static const QString TEXT_TASK;
    static const QString TEXT_TASK_TODO;
    static const QString TEXT_TASK_COMP;

    explicit BotResourceItem(QObject* parent = nullptr);
    ~BotResourceItem() override;

    // Create operations: id, type and the fixed parts (and the page).
    void createHome();
    void createSceneRoot();
    void createScene(const QString& id);
    void createFlow(const QString& flowId, const QString& flowType);
    void createTask();
    void createTaskTodo();
    void createTaskComp();

    QString getId() const { return id; }
    QString getText() const { return text; }
    QString getSceneId() const { return sceneId; }
    QString getFlowType() const { return flowType; }
    int getType() const { return type; }
    bool getTabClosable() const { return tabClosable; }
    // The page, or null (also after the page was destroyed by its owner).
    QWidget* getTabWidget() const;
    // The row, or null once it was deleted with the tree or its parent row.
    QTreeWidgetItem* getTreeWidgetItem() const;

    // An empty id gives the entry a new one.
    void setId(const QString& id);
    void setType(int type);
    void setSceneId(const QString& sceneId);
    void setTabClosable(bool closable);
    void setText(const QString& text);
    void setIcon(const QIcon& icon);
    void setIconSelected(const QIcon& icon);
    void setIconHover(const QIcon& icon);
    QIcon getIcon() const { return icon; }
    QIcon getIconSelected() const { return iconSelected; }
    QIcon getIconHover() const { return iconHover; }
    // Puts the icon of the mode into the row; false for an unknown mode.
    bool setMode(int mode);

    // refreshTabContent() of the page, when there is one.
    void refreshFlow();
    bool isTreeWidgetItem(QTreeWidgetItem* row) const;

    // A row tooltip that shows `text` as it is. Qt draws a tooltip as rich
    // text whenever it looks like HTML; a scene or flow name comes from
    // requests and servers, and its tags must stay text (an <img> would have
    // Qt read the file it names on the GUI thread).
    static QString literalToolTip(const QString& text);

    static bool setIdToTreeWidgetItem(QTreeWidgetItem* row, const QString& id);
    static bool getIdFromTreeWidgetItem(QTreeWidgetItem* row, QString& id);
    static BotResourceItem* findById(QList<BotResourceItem*>& list, const QString& id);
    static BotResourceItem* findByTabWidget(QList<BotResourceItem*>& list, QWidget* page);
    static bool removeById(QList<BotResourceItem*>& list, const QString& id);

private:
    friend class BotResourceItemRow;
    void setPage(QWidget* page);
    void rowDestroyed();

    QString id;
    int type = 0;
    QString flowType;
    QString text;
    QIcon icon;
    QIcon iconSelected;
    QIcon iconHover;
    QString sceneId;
    bool tabClosable = true;
    BotResourceItemRow* treeWidgetItem = nullptr;
    QPointer<QWidget> tabWidget;
};
