// The combined-flow tab and its sub-flow picker, driven through their widgets
// against a real SQLite file in a temporary HOME: what the picker hands over,
// how the page merges, stores, deletes and reorders the member links, and
// what happens when the database refuses a write.

#include "Screenshot.h"
#include "RowButtons.h"
#include "TestSupport.h"

#include "model/EnterCollectFlow.h"
#include "model/Flow.h"
#include "model/FlowTypeConst.h"
#include "model/SQLiteHelper.h"
#include "service/EnterCollectFlowService.h"
#include "service/FlowService.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowListForm.h"
#include "ui/flow/StartFlowForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(QList<dao::model::Flow>)

class TestCombineFlowPage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::TempHome> home;
    std::unique_ptr<TestSupport::MessageAnswerer> answers;
    int dbCount = 0;

    static void addFlow(const QString& code, const QString& type)
    {
        dao::model::Flow flow;
        flow.code = code;
        flow.name = QStringLiteral("任务") + code;
        flow.system_title = QStringLiteral("系统") + code;
        flow.type = type;
        flow.create_date = QStringLiteral("2024-01-01 00:00:00.000");
        QVERIFY(SQLiteHelper::add(flow));
    }

    static void link(const QString& parent, const QStringList& children)
    {
        EnterCollectFlowService().addSubFlowIds(parent, children);
    }

    // The stored links of the combined flow: "child:ordinal" in stored order.
    static QStringList storedLinks(const QString& parent = QStringLiteral("K"))
    {
        QStringList out;
        for (const EnterCollectFlow& l : EnterCollectFlowService().listByEnterFlowId(parent))
            out << QStringLiteral("%1:%2").arg(l.collect_flow_id).arg(l.ordinal);
        return out;
    }

    // The ids of the stored links of the parent, in stored order.
    static QStringList linkIds(const QString& parent = QStringLiteral("K"))
    {
        QStringList out;
        for (const EnterCollectFlow& l : EnterCollectFlowService().listByEnterFlowId(parent))
            out << l.code;
        return out;
    }

    static void exec(const QString& sql)
    {
        QSqlQuery q(orm::Database::connection());
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }

    static QTableWidget* table(QWidget* page) { return page->findChild<QTableWidget*>(QStringLiteral("tableWidgetSubFlows")); }

    // Column `column` of every row, top to bottom.
    static QStringList column(QTableWidget* t, int column)
    {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << (t->item(r, column) ? t->item(r, column)->text() : QString());
        return out;
    }

    static void clickRowButton(QTableWidget* t, int row, const QString& name)
    {
        QVERIFY(RowButtons::click(t, row, name));
    }

    // The picker that the last click of "选择子任务" opened.
    static FlowListForm* openPicker(CombineFlowForm* page)
    {
        const QList<FlowListForm*> before = pickers();
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("pushButtonSelectFlow")), Qt::LeftButton);
        for (FlowListForm* picker : pickers())
            if (!before.contains(picker))
                return picker;
        return nullptr;
    }

    static QList<FlowListForm*> pickers()
    {
        QList<FlowListForm*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* picker = qobject_cast<FlowListForm*>(w); picker && picker->isVisible())
                out << picker;
        return out;
    }

    // Ticks the picker's rows whose flow name is 任务<code>, in the given order.
    static void tick(FlowListForm* picker, const QStringList& codes)
    {
        auto* t = picker->findChild<QTableWidget*>(QStringLiteral("tableWidgetFlowList"));
        for (const QString& code : codes) {
            bool found = false;
            for (int r = 0; r < t->rowCount(); ++r) {
                if (t->item(r, 1)->text() == QStringLiteral("任务") + code) {
                    RowButtons::toggle(t, r, 0);
                    found = true;
                }
            }
            QVERIFY2(found, qPrintable(code));
        }
    }

    static void confirm(FlowListForm* picker)
    {
        QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
    }

private slots:
    void initTestCase() { qRegisterMetaType<QList<dao::model::Flow>>(); }

    void init()
    {
        home.reset(new TestSupport::TempHome());
        answers.reset(new TestSupport::MessageAnswerer());
        SQLiteHelper::init(home->path() + QStringLiteral("/db%1/VelmoraDB.db").arg(++dbCount));
        addFlow(QStringLiteral("K"), FlowTypeConst::COMBINE);
        for (const QString& code : {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3"), QStringLiteral("E4")})
            addFlow(code, FlowTypeConst::ENTER);
        addFlow(QStringLiteral("C1"), FlowTypeConst::COLLECT);
    }

    void cleanup()
    {
        for (FlowListForm* picker : pickers())
            picker->close();
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orm::Database::closeConnection();
        answers.reset();
        home.reset();
    }

    // What a picker hands over: the checked flows in checking order, on every
    // close but a rejection by Escape.
    void pickerHandsOverInCheckingOrder_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // row indexes, each click toggles
        QTest::addColumn<QString>("closeBy");
        QTest::addColumn<QStringList>("expected"); // empty + no emission for "escape"

        QTest::newRow("rows 3,1,2 by 确定") << QList<int>{2, 0, 1} << "button" << QStringList{"E3", "E1", "E2"};
        QTest::newRow("by the close control") << QList<int>{3, 1} << "close" << QStringList{"E4", "E2"};
        QTest::newRow("checked then unchecked") << QList<int>{1, 1} << "button" << QStringList{};
        QTest::newRow("re-checked goes last") << QList<int>{0, 1, 0, 0} << "button" << QStringList{"E2", "E1"};
        QTest::newRow("nothing checked") << QList<int>{} << "button" << QStringList{};
        QTest::newRow("escape hands nothing over") << QList<int>{0} << "escape" << QStringList{};
    }

    void pickerHandsOverInCheckingOrder()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, closeBy);
        QFETCH(QStringList, expected);

        FlowListForm picker;
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto* t = picker.findChild<QTableWidget*>(QStringLiteral("tableWidgetFlowList"));
        // Only the enter flows, in stored order.
        QCOMPARE(column(t, 1), (QStringList{"任务E1", "任务E2", "任务E3", "任务E4"}));
        QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("选择"));

        QSignalSpy spy(&picker, &FlowListForm::sendSubFlows);
        for (int row : clicks)
            RowButtons::toggle(t, row, 0);
        if (closeBy == QLatin1String("button"))
            confirm(&picker);
        else if (closeBy == QLatin1String("close"))
            picker.close();
        else
            QTest::keyClick(&picker, Qt::Key_Escape);

        QVERIFY(!picker.isVisible());
        if (closeBy == QLatin1String("escape")) {
            QCOMPARE(spy.size(), 0);
            return;
        }
        QCOMPARE(spy.size(), 1);
        QStringList codes;
        for (const dao::model::Flow& f : spy.at(0).at(0).value<QList<dao::model::Flow>>())
            codes << f.code;
        QCOMPARE(codes, expected);
    }

    void pickerNameFieldNarrowsAndKeepsPicks()
    {
        FlowListForm picker;
        picker.show();
        auto* t = picker.findChild<QTableWidget*>(QStringLiteral("tableWidgetFlowList"));
        QSignalSpy spy(&picker, &FlowListForm::sendSubFlows);
        RowButtons::toggle(t, 1, 0); // E2
        QTest::keyClicks(picker.findChild<QLineEdit*>(QStringLiteral("lineEdit")), QStringLiteral("E3"));
        QCOMPARE(column(t, 1), QStringList{"任务E3"});
        RowButtons::toggle(t, 0, 0); // E3
        picker.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->clear();
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(RowButtons::checkState(t, 1, 0), Qt::Checked);
        QCOMPARE(RowButtons::checkState(t, 2, 0), Qt::Checked);
        picker.close();
        QStringList codes;
        for (const dao::model::Flow& f : spy.at(0).at(0).value<QList<dao::model::Flow>>())
            codes << f.code;
        QCOMPARE(codes, (QStringList{"E2", "E3"}));
    }

    // Pickers add their flows without duplicates; every close stores the
    // table's order with ordinals 0..n-1; a reload shows the stored order.
    void pickersMergeAndStore()
    {
        link(QStringLiteral("K"), {QStringLiteral("E2")});
        CombineFlowForm page(QStringLiteral("K"));
        page.resize(1200, 800);
        page.show();
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("lineEditFowName"))->text(), QStringLiteral("任务K"));
        QCOMPARE(column(table(&page), 1), QStringList{"任务E2"});

        // Two pickers open at once, closed in turn.
        FlowListForm* first = openPicker(&page);
        FlowListForm* second = openPicker(&page);
        QVERIFY(first && second && first != second);
        tick(first, {QStringLiteral("E3"), QStringLiteral("E2"), QStringLiteral("E1")});
        tick(second, {QStringLiteral("E1"), QStringLiteral("E4")});
        confirm(first);
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "任务E3", "任务E1"}));
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E3:1", "E1:2"}));
        second->close();
        QCOMPARE(column(table(&page), 0), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "任务E3", "任务E1", "任务E4"}));
        QCOMPARE(column(table(&page), 2), (QStringList{"系统E2", "系统E3", "系统E1", "系统E4"}));
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E3:1", "E1:2", "E4:3"}));

        // The flow row itself is kept: a column changed elsewhere survives the save.
        dao::model::Flow stored;
        stored.code = QStringLiteral("K");
        QVERIFY(SQLiteHelper::get(stored));
        stored.description = QStringLiteral("改过的描述");
        QVERIFY(SQLiteHelper::update(stored));
        FlowListForm* third = openPicker(&page);
        third->close(); // nothing checked: the list is saved as it is
        QVERIFY(SQLiteHelper::get(stored));
        QCOMPARE(stored.description, QStringLiteral("改过的描述"));
        QCOMPARE(stored.type, FlowTypeConst::COMBINE);

        CombineFlowForm reloaded(QStringLiteral("K"));
        QCOMPARE(column(table(&reloaded), 1), (QStringList{"任务E2", "任务E3", "任务E1", "任务E4"}));
        TestSupport::saveScreenshot(&page, QStringLiteral("combined-flow-tab"));
    }

    // The member list is replaced as a whole: a refused new link (or a
    // refused removal of an old one) keeps the old list, the page says so and
    // shows the stored members, which are what a run will run.
    void refusedSaveKeepsStoredLinks_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("link refused") << QStringLiteral("BEFORE INSERT ON EnterCollectFlow WHEN NEW.collect_flow_id = 'E4'");
        QTest::newRow("old link kept") << QStringLiteral("BEFORE DELETE ON EnterCollectFlow");
    }

    void refusedSaveKeepsStoredLinks()
    {
        QFETCH(QString, trigger);
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        clickRowButton(table(&page), 0, QStringLiteral("pushButtonDown")); // moved and stored
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1"}));
        exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(trigger));
        FlowListForm* picker = openPicker(&page);
        tick(picker, {QStringLiteral("E3"), QStringLiteral("E4")});
        confirm(picker);
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1"}));
        QCOMPARE(column(table(&page), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "任务E1"}));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.at(0).kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.at(0).title, QStringLiteral("保存子任务"));
        QCOMPARE(answers->requests.at(0).text, QStringLiteral("保存失败"));

        // Once the database takes it, the same picking is stored and shown.
        exec(QStringLiteral("DROP TRIGGER refuse"));
        picker = openPicker(&page);
        tick(picker, {QStringLiteral("E3"), QStringLiteral("E4")});
        confirm(picker);
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1", "E3:2", "E4:3"}));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "任务E1", "任务E3", "任务E4"}));
        QCOMPARE(answers->requests.size(), 1);
    }

    // A member renamed while the page was hidden shows its current name when
    // the page is shown again, in the order last moved to.
    void renamedMemberShownOnShow()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        clickRowButton(table(&page), 0, QStringLiteral("pushButtonDown"));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "任务E1"}));
        page.hide();
        exec(QStringLiteral("UPDATE Flow SET name = '新名E1', system_title = '新系统' WHERE code = 'E1'"));
        page.show();
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E2", "新名E1"}));
        QCOMPARE(column(table(&page), 2), (QStringList{"系统E2", "新系统"}));
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1"}));
    }

    void deleteRemovesLinkAtOnce()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        clickRowButton(table(&page), 1, QStringLiteral("pushButtonDelete"));
        QCOMPARE(column(table(&page), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E1", "任务E3"}));
        // The rest keep their ordinals until the next save.
        QCOMPARE(storedLinks(), (QStringList{"E1:0", "E3:2"}));

        // The redrawn buttons act on their new rows; the last delete empties all.
        clickRowButton(table(&page), 1, QStringLiteral("pushButtonDelete"));
        clickRowButton(table(&page), 0, QStringLiteral("pushButtonDelete"));
        QCOMPARE(table(&page)->rowCount(), 0);
        QVERIFY(storedLinks().isEmpty());
        QVERIFY(answers->requests.isEmpty());
    }

    void failedDeleteKeepsRowAndSaysSo()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2")});
        exec(QStringLiteral("CREATE TRIGGER keep_e2 BEFORE DELETE ON EnterCollectFlow "
                            "WHEN OLD.collect_flow_id = 'E2' BEGIN SELECT RAISE(ABORT, 'kept'); END"));
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        clickRowButton(table(&page), 1, QStringLiteral("pushButtonDelete"));
        QCOMPARE(column(table(&page), 1), (QStringList{"任务E1", "任务E2"}));
        QCOMPARE(storedLinks(), (QStringList{"E1:0", "E2:1"}));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.at(0).kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.at(0).title, QStringLiteral("删除子任务"));
        QVERIFY(answers->requests.at(0).text.contains(QStringLiteral("任务E2")));

        // A row whose link is not stored at all (a save that never landed)
        // can still be taken out of the table.
        exec(QStringLiteral("DELETE FROM EnterCollectFlow WHERE collect_flow_id = 'E1'"));
        clickRowButton(table(&page), 0, QStringLiteral("pushButtonDelete"));
        QCOMPARE(column(table(&page), 1), QStringList{"任务E2"});
        QCOMPARE(answers->requests.size(), 1);
    }

    // Moving a row stores the new order at once (ordinals 0 … n − 1 in table
    // order, each link keeping its id): a reload, a new page and a run all
    // take the moved order.
    void moveStoresOrder()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
        const QStringList ids = linkIds();
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        QTableWidget* t = table(&page);

        clickRowButton(t, 0, QStringLiteral("pushButtonUp"));   // first row up: nothing
        clickRowButton(t, 2, QStringLiteral("pushButtonDown")); // last row down: nothing
        QCOMPARE(column(t, 1), (QStringList{"任务E1", "任务E2", "任务E3"}));
        QCOMPARE(storedLinks(), (QStringList{"E1:0", "E2:1", "E3:2"}));

        clickRowButton(t, 0, QStringLiteral("pushButtonDown"));
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E1", "任务E3"}));
        QCOMPARE(t->currentRow(), 1);
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1", "E3:2"}));
        clickRowButton(t, 2, QStringLiteral("pushButtonUp"));
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E3", "任务E1"}));
        QCOMPARE(column(t, 2), (QStringList{"系统E2", "系统E3", "系统E1"}));
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E3:1", "E1:2"}));
        QStringList movedIds = linkIds();
        std::sort(movedIds.begin(), movedIds.end());
        QStringList sortedIds = ids;
        std::sort(sortedIds.begin(), sortedIds.end());
        QCOMPARE(movedIds, sortedIds);

        page.refreshTabContent();
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E3", "任务E1"}));
        CombineFlowForm reopened(QStringLiteral("K"));
        QCOMPARE(column(table(&reopened), 1), (QStringList{"任务E2", "任务E3", "任务E1"}));
        QStringList runOrder;
        for (const dao::model::Flow& member : FlowService().listSubFlows(QStringLiteral("K")))
            runOrder << member.code;
        QCOMPARE(runOrder, (QStringList{"E2", "E3", "E1"}));

        // A picker close stores the order shown; the buttons stay with their
        // rows: delete on row 0 takes the first member.
        clickRowButton(t, 0, QStringLiteral("pushButtonDown"));
        FlowListForm* picker = openPicker(&page);
        tick(picker, {QStringLiteral("E2")});
        confirm(picker);
        QCOMPARE(storedLinks(), (QStringList{"E3:0", "E2:1", "E1:2"}));
        clickRowButton(t, 0, QStringLiteral("pushButtonDelete"));
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E1"}));
        QCOMPARE(storedLinks(), (QStringList{"E2:1", "E1:2"}));
        QVERIFY(answers->requests.isEmpty());
    }

    // A move the database refuses is said, and the rows go back to the
    // stored order, which is the order a run still takes.
    void refusedMoveSaysSoAndKeepsOrder()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        QTableWidget* t = table(&page);
        // Refuses the last link written again: the others were, and go back.
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON EnterCollectFlow WHEN NEW.collect_flow_id = 'E3' "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        clickRowButton(t, 0, QStringLiteral("pushButtonDown"));
        QCOMPARE(storedLinks(), (QStringList{"E1:0", "E2:1", "E3:2"}));
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3"}));
        QCOMPARE(column(t, 1), (QStringList{"任务E1", "任务E2", "任务E3"}));
        QCOMPARE(answers->requests.size(), 1);
        QCOMPARE(answers->requests.at(0).kind, MessagePresenter::Kind::Warning);
        QCOMPARE(answers->requests.at(0).title, QStringLiteral("保存子任务"));
        QCOMPARE(answers->requests.at(0).text, QStringLiteral("子任务顺序保存失败，组合任务仍按原顺序运行。"));

        // Once the database takes it, the same move is stored.
        exec(QStringLiteral("DROP TRIGGER refuse"));
        clickRowButton(t, 0, QStringLiteral("pushButtonDown"));
        QCOMPARE(storedLinks(), (QStringList{"E2:0", "E1:1", "E3:2"}));
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E1", "任务E3"}));
        QCOMPARE(answers->requests.size(), 1);
    }

    // The row buttons and the picker's check boxes by keyboard: a moved row
    // keeps the keyboard on its button, so Space moves it on.
    void keyboardReachesRowButtonsAndTicks()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1"), QStringLiteral("E2"), QStringLiteral("E3")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableWidget* t = table(&page);
        QVERIFY(RowButtons::press(t, 0, QStringLiteral("pushButtonDown")));
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E1", "任务E3"}));
        QTest::keyClick(t, Qt::Key_Space);
        QCOMPARE(column(t, 1), (QStringList{"任务E2", "任务E3", "任务E1"}));
        QVERIFY(RowButtons::press(t, 0, QStringLiteral("pushButtonDelete"), Qt::Key_Return));
        QCOMPARE(column(t, 1), (QStringList{"任务E3", "任务E1"}));
        QCOMPARE(column(t, 0), (QStringList{"1", "2"}));
        QCOMPARE(storedLinks(), (QStringList{"E3:1", "E1:2"}));

        FlowListForm* picker = openPicker(&page);
        QVERIFY(picker);
        auto* list = picker->findChild<QTableWidget*>(QStringLiteral("tableWidgetFlowList"));
        list->setFocus();
        list->setCurrentCell(3, 0);
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(RowButtons::checkState(list, 3, 0), Qt::Checked);
        confirm(picker);
        QCOMPARE(column(t, 1), (QStringList{"任务E3", "任务E1", "任务E4"}));
    }

    void unknownFlowShowsNothing()
    {
        CombineFlowForm page(QStringLiteral("NOPE"));
        QVERIFY(page.findChild<QLineEdit*>(QStringLiteral("lineEditFowName"))->text().isEmpty());
        QCOMPARE(table(&page)->rowCount(), 0);
        CombineFlowForm empty(QStringLiteral("K"));
        QCOMPARE(table(&empty)->rowCount(), 0);
        QCOMPARE(table(&empty)->horizontalHeaderItem(3)->text(), QStringLiteral("操作"));
    }

    // "上传文件" opens a separate run dialog in upload mode; the page stays as it was.
    void uploadOpensRunDialog()
    {
        link(QStringLiteral("K"), {QStringLiteral("E1")});
        CombineFlowForm page(QStringLiteral("K"));
        page.show();
        auto* run = page.findChild<QPushButton*>(QStringLiteral("pushButton_running"));
        QTest::mouseClick(run, Qt::LeftButton);
        StartFlowForm* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<StartFlowForm*>(w); d && d->isVisible())
                dialog = d;
        QVERIFY(dialog);
        QVERIFY(!dialog->parent());
        QCOMPARE(run->text(), QStringLiteral("上传文件"));
        QPointer<StartFlowForm> watched(dialog);
        dialog->close();
        QTRY_VERIFY(watched.isNull());
    }
};

QTEST_MAIN(TestCombineFlowPage)
#include "tst_combineflowpage.moc"
