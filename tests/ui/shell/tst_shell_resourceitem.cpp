// Navigation entries on their own: ids in rows, finders over the entry list,
// icon modes, the page each kind builds, and who frees a row.

#include "TestSupport.h"

#include "model/Flow.h"
#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/HomeDialog.h"
#include "ui/shell/ShellResources.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace
{
// QIcon has no equality of its own, so icons are compared through the images they draw. Fixing the
// size at 28x28 and the format at ARGB32 makes two renderings of the same file compare equal as
// QImages, whatever format the pixmap came in.
QImage image(const QIcon& icon)
{
    return icon.pixmap(28, 28).toImage().convertToFormat(QImage::Format_ARGB32);
}
}

// Each test builds BotResourceItem entries directly, outside any main window, and checks one
// concern at a time: ids, icon modes, pages per kind, or row ownership.
class TestShellResourceItem : public QObject
{
    Q_OBJECT

private:
    // The home has to outlive the database connection that SQLiteHelper::init opens inside it.
    // That is why cleanupTestCase closes the connection before resetting this pointer.
    std::unique_ptr<TestSupport::TempHome> home;

private slots:
    // The order of these steps matters. Resources are registered first so the :/bot/... icon paths
    // resolve. The temporary home must exist before SQLiteHelper::init, and pagesByKind depends on
    // SQLiteHelper::add working.
    void initTestCase()
    {
        initVelmoraResources();
        home = std::make_unique<TestSupport::TempHome>();
        SQLiteHelper::init();
    }

    void cleanupTestCase()
    {
        // Deferred deletions are flushed first, so pages and entries queued with deleteLater are
        // destroyed while the connection still exists. Only then are the connection and the home
        // dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orm::Database::closeConnection();
        home.reset();
    }

    void idsAndFinders()
    {
        QObject owner;
        auto* a = new BotResourceItem(&owner);
        // Setting an empty id makes the entry create its own: 32 lowercase hex digits, as the
        // regular expression requires.
        a->setId(QString());
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a->getId()).hasMatch());
        QString fromRow;
        // The row carries the id, so reading it back from the row must succeed and give the same
        // string.
        QVERIFY(BotResourceItem::getIdFromTreeWidgetItem(a->getTreeWidgetItem(), fromRow));
        QCOMPARE(fromRow, a->getId());
        QVERIFY(a->isTreeWidgetItem(a->getTreeWidgetItem()));

        auto* b = new BotResourceItem(&owner);
        // b and c get the same id on purpose, and setId keeps the duplicate exactly as given.
        b->setId(QStringLiteral("same"));
        auto* c = new BotResourceItem(&owner);
        c->setId(QStringLiteral("same"));
        QCOMPARE(c->getId(), QStringLiteral("same"));
        QList<BotResourceItem*> list{a, b, c};
        // When ids repeat, findById returns the first match in list order, which is b rather than
        // c.
        QCOMPARE(BotResourceItem::findById(list, QStringLiteral("same")), b);
        QVERIFY(!BotResourceItem::findById(list, QStringLiteral("other")));

        // No page: null for a null page even though entries without page exist.
        QVERIFY(!BotResourceItem::findByTabWidget(list, nullptr));

        // An unknown id returns false and leaves the list at three entries. A duplicated id
        // removes only its first match, b, and keeps c in its place.
        QVERIFY(!BotResourceItem::removeById(list, QStringLiteral("other")));
        QCOMPARE(list.size(), 3);
        QVERIFY(BotResourceItem::removeById(list, QStringLiteral("same")));
        QCOMPARE(list, (QList<BotResourceItem*>{a, c}));
        // b still has owner as its QObject parent, so the test does not delete it here.
        QVERIFY(b->getTreeWidgetItem()); // dropped, not destroyed
    }

    // Four cases: no data at all, an empty string, a number, and a non-empty string. Only the last
    // one is read as an id.
    void rowIdReading_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no value") << QVariant() << false;
        QTest::newRow("empty string") << QVariant(QString()) << false;
        QTest::newRow("number") << QVariant(42) << false;
        QTest::newRow("string") << QVariant(QStringLiteral("abc")) << true;
    }

    void rowIdReading()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, ok);
        // The row stands alone, outside any tree. The value goes into column 0 under Qt::UserRole,
        // which is where the reader looks.
        QTreeWidgetItem row;
        if (value.isValid())
            row.setData(0, Qt::UserRole, value);
        // The id is preset to "kept" so the test can tell whether a failed read wrote to the
        // output argument.
        QString id = QStringLiteral("kept");
        QCOMPARE(BotResourceItem::getIdFromTreeWidgetItem(&row, id), ok);
        // For missing and non-string data the output must stay "kept". For the empty-string case
        // only the false result is checked.
        if (!value.isValid() || value.type() != QVariant::String)
            QCOMPARE(id, QStringLiteral("kept"));
    }

    void iconModes()
    {
        BotResourceItem item;
        const QIcon normal(QStringLiteral(":/bot/resources/ui2/bot-res-scene.png"));
        const QIcon selected(QStringLiteral(":/bot/resources/ui2/bot-res-scene-sel1.png"));
        const QIcon hover(QStringLiteral(":/bot/resources/ui2/bot-res-scene-hover.png"));
        // A missing resource would give null icons that all draw the same empty image, which would
        // make every comparison below pass for nothing.
        QVERIFY(!normal.isNull() && !selected.isNull() && !hover.isNull());
        item.setIcon(normal);
        item.setIconSelected(selected);
        item.setIconHover(hover);
        QCOMPARE(image(item.getTreeWidgetItem()->icon(0)), image(normal));
        // Mode 3 is rejected with false and does not change the shown icon.
        QVERIFY(!item.setMode(3));
        QCOMPARE(image(item.getTreeWidgetItem()->icon(0)), image(normal));
        // Each accepted mode swaps column 0's icon for the matching one, and MODE_NORMAL brings
        // back the first icon.
        QVERIFY(item.setMode(BotResourceItem::MODE_SELECTED));
        QCOMPARE(image(item.getTreeWidgetItem()->icon(0)), image(selected));
        QVERIFY(item.setMode(BotResourceItem::MODE_HOVER));
        QCOMPARE(image(item.getTreeWidgetItem()->icon(0)), image(hover));
        QVERIFY(item.setMode(BotResourceItem::MODE_NORMAL));
        QCOMPARE(image(item.getTreeWidgetItem()->icon(0)), image(normal));
    }

    void pagesByKind()
    {
        dao::model::Flow stored;
        stored.code = QStringLiteral("f1");
        stored.name = QStringLiteral("已存");
        stored.type = QStringLiteral("collectTodo");
        // The flow is stored before the entry with code f1 and type collectTodo is created below.
        QVERIFY(SQLiteHelper::add(stored));

        BotResourceItem combine;
        // Type "combine" gives a CombineFlowForm page, while getType still reports TYPE_FLOW.
        combine.createFlow(QStringLiteral("c1"), QStringLiteral("combine"));
        QCOMPARE(combine.getType(), BotResourceItem::TYPE_FLOW);
        QVERIFY(qobject_cast<CombineFlowForm*>(combine.getTabWidget()));
        // The page has no QObject parent, so nothing frees it on its behalf; rowOwnership shows
        // that the entry frees it.
        QVERIFY(!combine.getTabWidget()->parent());

        BotResourceItem todo;
        // Type collectTodo gives a FlowDetailForm, and getFlowType returns the type string that
        // was passed in.
        todo.createFlow(QStringLiteral("f1"), QStringLiteral("collectTodo"));
        QVERIFY(qobject_cast<FlowDetailForm*>(todo.getTabWidget()));
        QCOMPARE(todo.getFlowType(), QStringLiteral("collectTodo"));

        BotResourceItem homeEntry;
        homeEntry.createHome();
        QVERIFY(qobject_cast<HomeDialog*>(homeEntry.getTabWidget()));
        // For the home entry, the text and the row's tooltip are the same string.
        QCOMPARE(homeEntry.getText(), QStringLiteral("首页"));
        QCOMPARE(homeEntry.getTreeWidgetItem()->toolTip(0), QStringLiteral("首页"));
        QVERIFY(homeEntry.getTabClosable()); // the window marks it, not the entry

        BotResourceItem root;
        // A scene root builds no page and leaves the row's tooltip empty.
        root.createSceneRoot();
        QVERIFY(!root.getTabWidget());
        QVERIFY(root.getTreeWidgetItem()->toolTip(0).isEmpty());
    }

    // Rows deleted with their tree or their parent row are not deleted again
    // by their entries, in either order of destruction.
    void rowOwnership()
    {
        QObject owner;
        // Both entries have owner as their parent, and the flow's row is hung under the scene's
        // row.
        auto* scene = new BotResourceItem(&owner);
        scene->createScene(QStringLiteral("s"));
        auto* flow = new BotResourceItem(&owner);
        flow->createFlow(QStringLiteral("f"), QStringLiteral("collect"));
        QPointer<QWidget> page(flow->getTabWidget());
        scene->getTreeWidgetItem()->addChild(flow->getTreeWidgetItem());
        {
            // The tree exists only inside this block. Destroying it deletes its top-level row
            // together with that row's children, so both rows go with it.
            QTreeWidget tree;
            tree.addTopLevelItem(scene->getTreeWidgetItem());
        }
        // Both entries notice that their rows are gone and report null, so they have nothing left
        // to delete.
        QVERIFY(!scene->getTreeWidgetItem());
        QVERIFY(!flow->getTreeWidgetItem());
        // With no row, setText still works and setMode keeps its checks: 7 is rejected and
        // MODE_SELECTED is accepted.
        flow->setText(QStringLiteral("still usable"));
        QVERIFY(!flow->setMode(7));
        QVERIFY(flow->setMode(BotResourceItem::MODE_SELECTED));
        delete flow;
        // Deferred deletions are flushed before the check, so the page counts as freed whether the
        // entry deletes it at once or through deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!page); // a page outside any tab widget is the entry's to free

        // The parent entry goes first: its row takes the child row along.
        auto* parentEntry = new BotResourceItem(&owner);
        // The child entry's row hangs under the parent entry's row. Deleting the parent entry
        // deletes its row, and QTreeWidgetItem deletes its children with it.
        auto* childEntry = new BotResourceItem(&owner);
        parentEntry->getTreeWidgetItem()->addChild(childEntry->getTreeWidgetItem());
        delete parentEntry;
        QVERIFY(!childEntry->getTreeWidgetItem());
        // Deleting the child entry afterwards must not touch the row that is already gone.
        delete childEntry;
    }
};

QTEST_MAIN(TestShellResourceItem)
#include "tst_shell_resourceitem.moc"
