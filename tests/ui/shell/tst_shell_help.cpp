// The guided-help bubble (its placement rule as a table, its lines and its
// "下一步") and the home page's two-step tour and image buttons.

#include "TestSupport.h"
#include "WindowTestHome.h"

#include "app/AppContext.h"
#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/HelpInfoDialog.h"
#include "ui/shell/HelpInfoWidget.h"
#include "ui/shell/HomeDialog.h"
#include "ui/shell/ShellResources.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(HelpInfoDialog::Arrow)

namespace
{
// Sends a bare WindowActivate event straight to the widget, so the page reacts as if its window
// had just become active without waiting on the window system; tourStateMachine uses it both to
// start the tour and to check that later activations change nothing.
void activate(QWidget* widget)
{
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(widget, &event);
}

// Finds one of the bubble's four arrow labels by object name; callers dereference the result
// directly, so a renamed label fails the test with a crash rather than a message.
QLabel* arrowLabel(HelpInfoDialog* bubble, const char* name)
{
    return bubble->findChild<QLabel*>(QLatin1String(name));
}
}

// The home is set up once in initTestCase and torn down in cleanupTestCase, so every slot here
// shares it, including the answerer used by imageButtons.
class TestShellHelp : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private:

private slots:
    void initTestCase()
    {
        initVelmoraResources();
        TaskAgentDialog::setServerCandidates({});
        setUpHome();
    }

    void cleanupTestCase()
    {
        tearDownHome();
    }

    // ---- the placement rule -----------------------------------------------

    void placement_data()
    {
        // Each row gives the anchor centre, one gap passed as both the x and y gap, the desktop
        // height, the position code, and the expected top-left and arrow.
        QTest::addColumn<QPoint>("center");
        QTest::addColumn<int>("gap");
        QTest::addColumn<int>("desktopHeight");
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<HelpInfoDialog::Arrow>("arrow");
        // The size is kept only as a record of the W and H below; placement passes the same 316 ×
        // 161 literal, and Q_UNUSED silences the warning.
        const QSize bubble(316, 161);
        Q_UNUSED(bubble);
        using A = HelpInfoDialog::Arrow;
        // W = 316, H = 161 in every row; halves truncate (161 / 2 = 80).
        QTest::newRow("below") << QPoint(500, 300) << 14 << 1000 << 1 << QPoint(500 - 158, 314) << A::Top;
        // Above: x is centred as 500 − 158 = 342, y = 300 − 161 − 14 = 125, and the arrow sits on
        // the bubble's bottom edge.
        QTest::newRow("above") << QPoint(500, 300) << 14 << 1000 << 2 << QPoint(342, 300 - 161 - 14) << A::Bottom;
        // Right: x = 500 + 14 = 514, y = 300 − 80 = 220, so the bubble's vertical middle lies on
        // the anchor.
        QTest::newRow("right") << QPoint(500, 300) << 14 << 1000 << 3 << QPoint(514, 220) << A::Left;
        // Left: x = 500 − 316 − 14 = 170, and y is centred as in the right row.
        QTest::newRow("left") << QPoint(500, 300) << 14 << 1000 << 4 << QPoint(500 - 316 - 14, 220) << A::Right;
        // Code 0 chooses by the anchor's y against half the desktop height; 300 is in the upper
        // half, so the bubble goes below.
        QTest::newRow("auto, upper half") << QPoint(500, 300) << 14 << 1000 << 0 << QPoint(342, 314) << A::Top;
        // y equal to the half (500 of 1000) still goes below, so the comparison includes the
        // boundary.
        QTest::newRow("auto, exactly half") << QPoint(500, 500) << 14 << 1000 << 0 << QPoint(342, 514) << A::Top;
        // With a height of 1001 the half truncates to 500, and y 500 still goes below.
        QTest::newRow("auto, odd height") << QPoint(500, 500) << 14 << 1001 << 0 << QPoint(342, 514) << A::Top;
        // One pixel past the half flips to above: y = 501 − 161 − 14 = 326.
        QTest::newRow("auto, lower half") << QPoint(500, 501) << 14 << 1000 << 0 << QPoint(342, 501 - 161 - 14)
                                          << A::Bottom;
        // Codes outside 0 to 4 return the centre itself as the top-left and Arrow::Unchanged.
        QTest::newRow("other value") << QPoint(500, 300) << 14 << 1000 << 7 << QPoint(500, 300) << A::Unchanged;
        QTest::newRow("negative value") << QPoint(5, 6) << 14 << 1000 << -1 << QPoint(5, 6) << A::Unchanged;
        // Gap 4 is what anchorPoint gives when there is no anchor widget; y = 40 − 80 = −40 shows
        // the result is not clamped to the desktop.
        QTest::newRow("no anchor, right") << QPoint(40, 40) << 4 << 1000 << 3 << QPoint(44, 40 - 80) << A::Left;
    }

    void placement()
    {
        QFETCH(QPoint, center);
        QFETCH(int, gap);
        QFETCH(int, desktopHeight);
        QFETCH(int, position);
        QFETCH(QPoint, topLeft);
        QFETCH(HelpInfoDialog::Arrow, arrow);
        // place is called with no widget, so the whole rule is checked as pure arithmetic on the
        // row's values.
        const HelpInfoDialog::Placement p =
            HelpInfoDialog::place(center, gap, gap, QSize(316, 161), desktopHeight, position);
        QCOMPARE(p.topLeft, topLeft);
        QCOMPARE(p.arrow, arrow);
    }

    void anchorPointAndGaps()
    {
        QWidget window;
        window.move(100, 50);
        auto* button = new QPushButton(&window);
        button->setGeometry(30, 40, 20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPoint center;
        int gx = 0;
        int gy = 0;
        // anchorPoint fills its out-parameters: the widget's centre in global coordinates and gaps
        // of 14 on both axes.
        HelpInfoDialog::anchorPoint(button, center, gx, gy);
        QCOMPARE(center, button->mapToGlobal(QPoint(10, 10)));
        QCOMPARE(gx, 14);
        QCOMPARE(gy, 14);

        QCursor::setPos(321, 123);
        HelpInfoDialog::anchorPoint(nullptr, center, gx, gy);
        // Compared with QCursor::pos() rather than the literal, so the check still holds where the
        // platform does not move the cursor.
        QCOMPARE(center, QCursor::pos());
        QCOMPARE(gx, 4);
        QCOMPARE(gy, 4);

        // Placed to the right of a 20 × 20 button: left edge 14 right of its
        // centre, vertical middle on its centre; only the left arrow shows.
        HelpInfoDialog bubble(nullptr);
        bubble.setHelpInfo(QStringLiteral("标题"), {QStringLiteral("一行")});
        bubble.showHelpInfo(button, HelpInfoDialog::POSITION_RIGHT);
        const QPoint c = button->mapToGlobal(QPoint(10, 10));
        QCOMPARE(bubble.pos().x(), c.x() + 14);
        // The vertical middle uses integer halving of the bubble's real height, as in the table.
        QCOMPARE(bubble.pos().y(), c.y() - bubble.height() / 2);
        QVERIFY(arrowLabel(&bubble, "labelLeftArrow")->isVisible());
        QVERIFY(!arrowLabel(&bubble, "labelTopArrow")->isVisible());
        QVERIFY(!arrowLabel(&bubble, "labelBottomArrow")->isVisible());
        QVERIFY(!arrowLabel(&bubble, "labelRightArrow")->isVisible());
        // Kept so the below placement can show that choosing a side does not resize the bubble.
        const QSize sizeRight = bubble.size();

        // Below: the top arrow; the size does not depend on the side.
        bubble.showHelpInfo(button, HelpInfoDialog::POSITION_BELOW);
        QVERIFY(arrowLabel(&bubble, "labelTopArrow")->isVisible());
        QVERIFY(!arrowLabel(&bubble, "labelLeftArrow")->isVisible());
        QCOMPARE(bubble.size(), sizeRight);
        // Another value keeps the arrows as they were.
        bubble.showHelpInfo(button, 9);
        QVERIFY(arrowLabel(&bubble, "labelTopArrow")->isVisible());
        // With code 9 the top-left is the centre itself, matching the "other value" row of the
        // table.
        QCOMPARE(bubble.pos(), c);
    }

    void linesAndNextStep()
    {
        HelpInfoDialog bubble(nullptr);
        QVERIFY(bubble.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(bubble.windowFlags() & Qt::WindowStaysOnTopHint);
        const QString longLine = QStringLiteral("这是一行很长的帮助说明文字，它会在二百三十二像素之内自动换行，不会把气泡撑宽。");
        bubble.setHelpInfo(QStringLiteral("第一步"), {QStringLiteral("甲"), longLine, QStringLiteral("丙")});
        QCOMPARE(bubble.title(), QStringLiteral("第一步"));
        QCOMPARE(bubble.lineCount(), 3);
        const QList<HelpInfoWidget*> lines = bubble.findChildren<HelpInfoWidget*>();
        QCOMPARE(lines.size(), 3);
        QLayout* layout = lines[0]->parentWidget()->layout();
        // The line widgets share one layout with 20 px between lines.
        QCOMPARE(layout->spacing(), 20);
        QStringList order;
        for (int i = 0; i < layout->count(); ++i)
            order << qobject_cast<HelpInfoWidget*>(layout->itemAt(i)->widget())->text();
        QCOMPARE(order, (QStringList{QStringLiteral("甲"), longLine, QStringLiteral("丙")}));
        QVERIFY(bubble.width() <= 316);
        // Each line is 286 px wide and its label wraps, so the long line grows in height instead
        // of widening the bubble past 316.
        QCOMPARE(lines[1]->width(), 286);
        QVERIFY(lines[1]->findChild<QLabel*>(QStringLiteral("labelText"))->wordWrap());

        auto* next = bubble.findChild<QPushButton*>(QStringLiteral("pushButtonNext"));
        bubble.showHelpInfo(nullptr, 1);
        // Without a callback the next button stays hidden.
        QVERIFY(!next->isVisible());
        bool visibleWhenCalled = true;
        int calls = 0;
        bubble.setNextCallback([&] {
            visibleWhenCalled = bubble.isVisible();
            ++calls;
        });
        // Setting the callback shows the button on a bubble that is already on screen.
        QVERIFY(next->isVisible());
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(calls, 1);
        // The bubble is hidden before the callback runs.
        QVERIFY(!visibleWhenCalled);

        bubble.showHelpInfo(nullptr, 1);
        QTest::mouseClick(bubble.findChild<QPushButton*>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
        QVERIFY(!bubble.isVisible());
        // Closing hides the bubble without calling the next callback.
        QCOMPARE(calls, 1);
    }

    // ---- the home page's tour ------------------------------------------------

    void tourStateMachine()
    {
        QWidget window;
        auto* page = new HomeDialog(&window);
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* upload = page->findChild<QPushButton*>(QStringLiteral("pushButtonHandbookUpload"));
        auto* agent = page->findChild<QPushButton*>(QStringLiteral("pushButtonTaskAgent"));

        // Not started: no bubble; hiding the page then is harmless.
        QVERIFY(!page->helpShowed());
        // No bubble exists before the first activation.
        QVERIFY(!page->uploadHelp());

        // First activation: step 1 left of the upload button.
        activate(page);
        // QPointer lets the later checks see when a bubble has been deleted.
        QPointer<HelpInfoDialog> step1 = page->uploadHelp();
        QPointer<HelpInfoDialog> step2 = page->agentHelp();
        QVERIFY(step1 && step1->isVisible());
        QVERIFY(step2 && !step2->isVisible());
        QCOMPARE(step1->title(), QStringLiteral("第一步，上传操作手册"));
        const QPoint uc = upload->mapToGlobal(QPoint(upload->width() / 2, upload->height() / 2));
        // The bubble's right edge sits 4 px left of the button's left edge: for a 100 px wide
        // button centred at x 600 it ends at 546.
        QCOMPARE(step1->pos().x() + step1->width(), uc.x() - upload->width() / 2 - 4);
        QVERIFY(arrowLabel(step1, "labelRightArrow")->isVisible());

        // A later activation shows nothing new.
        activate(page);
        // The bubble is neither rebuilt nor shown again.
        QCOMPARE(page->uploadHelp(), step1.data());

        // "下一步": step 1 hidden, step 2 below the assistant button.
        QTest::mouseClick(step1->findChild<QPushButton*>(QStringLiteral("pushButtonNext")), Qt::LeftButton);
        QVERIFY(!step1->isVisible());
        QVERIFY(step2->isVisible());
        QCOMPARE(step2->title(), QStringLiteral("第二步，开始配置"));
        const QPoint ac = agent->mapToGlobal(QPoint(agent->width() / 2, agent->height() / 2));
        QCOMPARE(step2->pos().y(), ac.y() + agent->height() / 2 + 4);

        // A drag while step 2 shows removes it; its end starts again at step 1.
        page->onParentMoveBegin();
        // Deletion is deferred, so pending deletes are run before the QPointer is checked.
        TestSupport::flushDeletes();
        QVERIFY(!step2);
        QVERIFY(!page->helpShowed());
        page->onParentMoveEnd();
        // The restarted tour has a new bubble for step 1.
        QVERIFY(page->uploadHelp() && page->uploadHelp()->isVisible());
        QVERIFY(page->helpShowed());
        TestSupport::flushDeletes();
        QVERIFY(!step1); // the hidden bubble of the earlier round is gone too

        // Closing step 1 ends the tour: neither activation nor a drag brings it back.
        QPointer<HelpInfoDialog> again = page->uploadHelp();
        QTest::mouseClick(again->findChild<QPushButton*>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
        QVERIFY(!again->isVisible());
        activate(page);
        page->onParentMoveBegin();
        page->onParentMoveEnd();
        TestSupport::flushDeletes();
        // After a close, neither activation nor a drag replaces or reshows the bubble.
        QCOMPARE(page->uploadHelp(), again.data());
        QVERIFY(!again->isVisible());
        QVERIFY(!page->agentHelp()->isVisible());
    }

    void hidingThePageHidesTheBubble()
    {
        QWidget window;
        auto* page = new HomeDialog(&window);
        window.show();
        // Hiding before the tour must cope with no bubble existing yet.
        page->hide(); // before the tour: nothing to hide
        page->show();
        page->showHelp();
        QVERIFY(page->uploadHelp()->isVisible());
        page->hide();
        QVERIFY(!page->uploadHelp()->isVisible());
        page->show();
        // Showing the page again leaves the bubble hidden and helpShowed still true.
        QVERIFY(!page->uploadHelp()->isVisible());
        QVERIFY(page->helpShowed());
    }

    void imageButtons()
    {
        // The buttons reach their dialogs through theAppContext, so a fresh context is installed
        // before the page is built.
        theAppContext = new AppContext();
        HomeDialog page(nullptr);
        auto* upload = page.findChild<QPushButton*>(QStringLiteral("pushButtonHandbookUpload"));
        auto* agent = page.findChild<QPushButton*>(QStringLiteral("pushButtonTaskAgent"));
        QCOMPARE(upload->styleSheet(), QStringLiteral("border-image: url(:/home/resources/ui2/home-up.png);"));
        // The assistant button starts with its disable picture even though it stays enabled, as
        // checked at the end of this test.
        QCOMPARE(agent->styleSheet(), QStringLiteral("border-image: url(:/home/resources/ui2/home-agent-disable.png);"));

        // The assistant: shown when hidden, only activated when visible.
        QVERIFY(theAppContext->taskAgentDialog->isHidden());
        QTest::mouseClick(agent, Qt::LeftButton);
        QVERIFY(theAppContext->taskAgentDialog->isVisible());
        QTest::mouseClick(agent, Qt::LeftButton);
        // A second click on the already visible assistant leaves it visible.
        QVERIFY(theAppContext->taskAgentDialog->isVisible());
        theAppContext->taskAgentDialog->hide();

        // The upload: a cancelled file choice leaves the dialog hidden and the pictures as they were.
        const int before = answerer->requests.size();
        // A queued empty path answers the file choice as cancelled; a growing request count shows
        // the choice was asked for.
        answerer->answerPath(QString());
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(answerer->requests.size() > before);
        QVERIFY(theAppContext->handbookUploadDialog->isHidden());
        QCOMPARE(upload->styleSheet(), QStringLiteral("border-image: url(:/home/resources/ui2/home-up.png);"));
        QVERIFY(upload->isEnabled() && agent->isEnabled());
    }
};

// QTEST_MAIN creates the application object and runs every private slot, with placement_data
// feeding placement row by row.
QTEST_MAIN(TestShellHelp)
#include "tst_shell_help.moc"
