#pragma once

// Shared fixture of the flow-manager, scene-manager and flow-dialog tests: a
// real SQLite file in a temporary HOME, the real application context with
// its main window shown (offscreen), message boxes answered in advance, and
// helpers that act on the navigation tree as a user does.

#include "Screenshot.h"
#include "TestSupport.h"

#include "app/AppContext.h"
#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowScript.h"
#include "model/SQLiteHelper.h"
#include "model/Scene.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"

#include <QAction>
#include <QMenu>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class ShellFixture
{
public:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answerer;

    // A fresh database; `withWindow` also builds the context and shows the
    // main window, which loads the tree from the database.
    void setUp(bool withWindow = true)
    {
        home.reset(new TestSupport::TempHome());
        answerer.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/data/VelmoraDB.db"));
        if (withWindow)
            startWindow();
    }

    void startWindow()
    {
        theAppContext = new AppContext();
        theAppContext->botWindow->initAndShow();
    }

    void tearDown()
    {
        if (theAppContext) {
            delete theAppContext;
            theAppContext = nullptr;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answerer.reset();
        home.reset();
    }

    BotWindow* window() const { return theAppContext ? theAppContext->botWindow : nullptr; }

    // ---- rows --------------------------------------------------------------

    Scene addScene(const QString& code, const QString& name)
    {
        Scene scene;
        scene.code = code;
        scene.name = name;
        scene.create_date = QStringLiteral("2024-01-01 00:00:00.000");
        if (!SQLiteHelper::add(scene))
            qWarning() << "scene not stored" << code;
        return scene;
    }

    dao::model::Flow addFlow(const QString& code, const QString& sceneCode, const QString& name, const QString& type)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.scene_code = sceneCode;
        flow.name = name;
        flow.type = type;
        flow.description = QStringLiteral("说明") + code;
        flow.create_date = QStringLiteral("2024-01-02 03:04:05.006");
        flow.browser_type = QStringLiteral("qax");
        if (!SQLiteHelper::add(flow))
            qWarning() << "flow not stored" << code;
        return flow;
    }

    FlowScript addStep(const QString& flowCode, const QString& code, bool key, int ordinal = 0)
    {
        FlowScript step;
        step.code = code;
        step.flow_code = flowCode;
        step.name = QStringLiteral("步骤") + code;
        step.op_type = QStringLiteral("element");
        step.is_key_field = key;
        step.ordinal = ordinal;
        if (!SQLiteHelper::add(step))
            qWarning() << "step not stored" << code;
        return step;
    }

    void link(const QString& parent, const QStringList& children)
    {
        int ordinal = 0;
        for (const QString& child : children) {
            EnterCollectFlow link;
            link.code = QStringLiteral("%1-%2").arg(parent, child);
            link.enter_flow_id = parent;
            link.collect_flow_id = child;
            link.ordinal = ordinal++;
            if (!SQLiteHelper::add(link))
                qWarning() << "link not stored" << link.code;
        }
    }

    // The sub-flow ids of a parent with their ordinals, as "id:ordinal", in
    // the order the links were written.
    QStringList links(const QString& parent)
    {
        QStringList out;
        QSqlQuery query(orm::Database::connection());
        query.prepare(QStringLiteral("SELECT collect_flow_id, ordinal FROM EnterCollectFlow "
                                     "WHERE enter_flow_id = ? ORDER BY rowid"));
        query.addBindValue(parent);
        if (!query.exec())
            qWarning() << query.lastError().text();
        while (query.next())
            out << query.value(0).toString() + QLatin1Char(':') + query.value(1).toString();
        return out;
    }

    int count(const QString& table, const QString& where = QString())
    {
        QSqlQuery query(orm::Database::connection());
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)
                            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        if (!query.exec(sql) || !query.next()) {
            qWarning() << sql << query.lastError().text();
            return -1;
        }
        return query.value(0).toInt();
    }

    dao::model::Flow storedFlow(const QString& code)
    {
        dao::model::Flow flow;
        flow.code = code;
        if (!SQLiteHelper::get(flow))
            flow.code.clear();
        return flow;
    }

    // Makes the database refuse a kind of write on a table (optionally only
    // for rows meeting `when`, written with NEW./OLD.).
    void refuse(const QString& event, const QString& table, const QString& when = QString())
    {
        QSqlQuery query(orm::Database::connection());
        const QString sql = QStringLiteral("CREATE TRIGGER \"refuse_%1_%2\" BEFORE %1 ON \"%2\" %3"
                                           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END")
                                .arg(event, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when + QLatin1Char(' '));
        if (!query.exec(sql))
            qWarning() << sql << query.lastError().text();
    }

    // Types text into a widget key by key (any characters, unlike
    // QTest::keyClicks, which knows only ASCII keys).
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // ---- tree ----------------------------------------------------------------

    BotResourceItem* entry(const QString& id) { return window()->findResourceItem(id); }

    // The ids of the rows under a scene's row, in row order.
    QStringList flowRows(const QString& sceneId)
    {
        QStringList ids;
        BotResourceItem* scene = entry(sceneId);
        if (!scene || !scene->getTreeWidgetItem())
            return ids;
        QTreeWidgetItem* row = scene->getTreeWidgetItem();
        for (int i = 0; i < row->childCount(); ++i) {
            QString id;
            BotResourceItem::getIdFromTreeWidgetItem(row->child(i), id);
            ids << id;
        }
        return ids;
    }

    // The ids of the scene rows under "业务场景", in row order.
    QStringList sceneRows()
    {
        QStringList ids;
        QTreeWidgetItem* root = window()->sceneRootItem()->getTreeWidgetItem();
        for (int i = 0; i < root->childCount(); ++i) {
            QString id;
            BotResourceItem::getIdFromTreeWidgetItem(root->child(i), id);
            ids << id;
        }
        return ids;
    }

    // Clicks the entry's row, as the user does before a menu action.
    void select(const QString& id)
    {
        BotResourceItem* item = entry(id);
        QVERIFY2(item && item->getTreeWidgetItem(), qPrintable(id));
        QTreeWidget* tree = window()->navigationTree();
        tree->scrollToItem(item->getTreeWidgetItem());
        const QRect rect = tree->visualItemRect(item->getTreeWidgetItem());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QCOMPARE(window()->getSelectedResourceItem(), item);
    }

    // Runs the action of a tree menu as if the user had chosen it.
    void menuAction(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no menu action ") + text));
    }

    // Whether the entry's page is one of the open tabs.
    bool tabOpen(const QString& id)
    {
        BotResourceItem* item = entry(id);
        return item && item->getTabWidget() && window()->contentTabs()->indexOf(item->getTabWidget()) >= 0;
    }
};
