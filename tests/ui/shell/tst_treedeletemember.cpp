// A member of a combined flow deleted from the navigation tree while the
// combined flow's tab and its upload run dialog are open: the real main
// window on a real SQLite file in a temporary HOME.

#include "tst_flowmgmt_shell.h"

#include "model/FlowTypeConst.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/FlowMgmt.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

// Runs against the full main window through ShellFixture, which gives every test function a fresh
// database and window.
class TestTreeDeleteMember : public QObject
{
    Q_OBJECT

private:
    // setUp runs in init and tearDown in cleanup, around each test function.
    ShellFixture fx;

    // A null table gives an empty list. A missing cell gives an empty string, so the list still
    // has one entry per row.
    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; t && r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

private slots:
    void init() { fx.setUp(false); }

    void cleanup()
    {
        // Run dialogs are separate top-level windows. They are closed and their deferred deletions
        // flushed before the fixture tears down the database.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<StartFlowForm*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fx.tearDown();
    }

    void treeDeleteDropsMemberFromTabAndRunDialog()
    {
        fx.addScene(QStringLiteral("S1"), QStringLiteral("场景一"));
        // K is the combined flow. E1 to E3 each get one step: s1 and s2 are added with true and s3
        // with false. K links them in the order E1, E2, E3.
        fx.addFlow(QStringLiteral("K"), QStringLiteral("S1"), QStringLiteral("组合"), FlowTypeConst::COMBINE);
        fx.addFlow(QStringLiteral("E1"), QStringLiteral("S1"), QStringLiteral("录入一"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("E2"), QStringLiteral("S1"), QStringLiteral("录入二"), FlowTypeConst::ENTER);
        fx.addFlow(QStringLiteral("E3"), QStringLiteral("S1"), QStringLiteral("录入三"), FlowTypeConst::ENTER);
        fx.addStep(QStringLiteral("E1"), QStringLiteral("s1"), true);
        fx.addStep(QStringLiteral("E2"), QStringLiteral("s2"), true);
        fx.addStep(QStringLiteral("E3"), QStringLiteral("s3"), false);
        fx.link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
        // The window starts only after the data is stored, so its tree is built from it.
        fx.startWindow();

        fx.window()->openFlow(QStringLiteral("K"));
        QVERIFY(fx.tabOpen(QStringLiteral("K")));
        auto* page = qobject_cast<CombineFlowForm*>(fx.entry(QStringLiteral("K"))->getTabWidget());
        QVERIFY(page);
        auto* members = page->findChild<QTableWidget*>(QStringLiteral("tableWidgetSubFlows"));
        QCOMPARE(column(members, 1), (QStringList{"录入一", "录入二", "录入三"}));

        // pushButton_running opens the run dialog as its own top-level window. The dialog is found
        // by scanning the visible windows, and the QPointer tells the test whether it was
        // destroyed.
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pushButton_running")), Qt::LeftButton);
        QPointer<StartFlowForm> dialog;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        auto* fields = dialog->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        // Column 4 of the run dialog lists each member's step in member order.
        QCOMPARE(column(fields, 4), (QStringList{"s1", "s2", "s3"}));

        fx.select(QStringLiteral("E2"));
        // E2 is selected in the tree and deleted through the flow menu, the same way a user would
        // do it.
        fx.menuAction(fx.window()->flowMenu(), QStringLiteral("刪除"));
        QVERIFY(!fx.entry(QStringLiteral("E2")));
        QCOMPARE(fx.count(QStringLiteral("Flow"), QStringLiteral("code = 'E2'")), 0);

        // At once: the tab and the open dialog no longer list it.
        QCOMPARE(column(members, 0), (QStringList{"1", "2"}));
        QCOMPARE(column(members, 1), (QStringList{"录入一", "录入三"}));
        QVERIFY(dialog);
        QCOMPARE(column(fields, 0), (QStringList{"1", "2"}));
        QCOMPARE(column(fields, 4), (QStringList{"s1", "s3"}));
        // Nor when the tab shows again, nor for the run's start check.
        fx.window()->openFlow(QStringLiteral("E1"));
        fx.window()->openFlow(QStringLiteral("K"));
        QCOMPARE(column(members, 1), (QStringList{"录入一", "录入三"}));
        QVERIFY(theAppContext->flowMgmt->shouldPop(QStringLiteral("K")));
        // The steps added with true are s1 and s2. Only s1 belongs to a remaining member, which
        // gives the single key field expected here.
        QCOMPARE(theAppContext->flowMgmt->listAllKeyFields(QStringLiteral("K")).size(), 1);

        // Only the flow's row went: its link and its step stay.
        QCOMPARE(fx.links(QStringLiteral("K")), (QStringList{"E1:0", "E2:1", "E3:2"}));
        QCOMPARE(fx.count(QStringLiteral("FlowScript"), QStringLiteral("flow_code = 'E2'")), 1);
        // The answerer recorded no requests, so deleting a member sent nothing to a server.
        QVERIFY(fx.answerer->requests.isEmpty());
    }
};

QTEST_MAIN(TestTreeDeleteMember)
#include "tst_treedeletemember.moc"
