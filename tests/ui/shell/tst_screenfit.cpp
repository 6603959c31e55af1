// The main window on an office display: with flow tabs open it still fits a
// 1366 × 768 screen with its title-bar buttons inside, keeps its designed
// size where the screen is large enough, elides long tab texts with "…" (the
// tab's tooltip gives the whole name), and the selected tree row keeps its
// expand arrow.

#include "TestSupport.h"
#include "WindowTestHome.h"

#include "app/util/QtUtil.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotResourceItem.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/BotWindowTitleWidget.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPushButton>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace
{
const QRect OFFICE_SCREEN(0, 0, 1366, 768);

// The text a tab bar draws for a tab, as its paint event computes it.
class TabBarPeek : public QTabBar
{
public:
    using QTabBar::initStyleOption;
};

QString drawnTabText(QTabBar* bar, int index)
{
    QStyleOptionTab option;
    // The protected member, reached through the subclass's name but called on
    // the real tab bar (no cast to a type the object does not have).
    void (QTabBar::*init)(QStyleOptionTab*, int) const = &TabBarPeek::initStyleOption;
    (bar->*init)(&option, index);
    return option.text;
}
}

class TestScreenFit : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private slots:
    void initTestCase() { TaskAgentDialog::setServerCandidates({}); }
    void init() { setUpHome(); }
    void cleanup() { tearDownHome(); }

    void fitsAnOfficeScreenWithFlowTabsOpen()
    {
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("采集"), QStringLiteral("collect"));
        window.createFlow(QStringLiteral("f2"), QStringLiteral("s1"), QStringLiteral("录入"), QStringLiteral("enter"));
        window.createFlow(QStringLiteral("m1"), QStringLiteral("s1"), QStringLiteral("组合"), QStringLiteral("combine"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openFlow(QStringLiteral("f1"));
        window.openFlow(QStringLiteral("f2"));
        window.openFlow(QStringLiteral("m1"));
        for (BotResourceItem* item : window.resourceItems())
            if (item->getType() == BotResourceItem::TYPE_TASK_TODO || item->getType() == BotResourceItem::TYPE_TASK_COMP)
                window.openResourceItem(item);
        window.openFlow(QStringLiteral("f1"));
        QApplication::processEvents();

        // No page forces the window's minimum above the office screen.
        const QSize minimum = window.minimumSize().expandedTo(window.minimumSizeHint());
        QVERIFY2(minimum.width() <= OFFICE_SCREEN.width() && minimum.height() <= OFFICE_SCREEN.height(),
                 qPrintable(QStringLiteral("minimum %1 x %2").arg(minimum.width()).arg(minimum.height())));

        // At the screen's size every title-bar button lies inside the window.
        window.setGeometry(OFFICE_SCREEN);
        QTRY_COMPARE(window.size(), OFFICE_SCREEN.size());
        QApplication::processEvents();
        auto* title = window.findChild<BotWindowTitleWidget*>();
        QVERIFY(title);
        for (const char* name : {"pushButtonFile", "pushButtonTool", "pushButtonHelp", "pushButtonMin", "pushButtonMax",
                                 "pushButtonClose"}) {
            auto* button = title->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && button->isVisible(), name);
            const QRect inWindow(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(window.rect().contains(inWindow), name);
        }
        // The page area still shows the whole flow page's action row.
        QWidget* page = window.contentTabs()->currentWidget();
        QVERIFY(page);
        const QRect pageInWindow(page->mapTo(&window, QPoint(0, 0)), page->size());
        QVERIFY(window.rect().contains(pageInWindow));
    }

    void designedSizeKeptWhereTheScreenAllows()
    {
        BotWindow window;
        const QSize designed(1442, 890);
        window.resize(designed);
        QtUtil::fitToScreen(&window, QRect(0, 0, 1920, 1080));
        QCOMPARE(window.size(), designed);
        QtUtil::fitToScreen(&window, OFFICE_SCREEN);
        QCOMPARE(window.size(), OFFICE_SCREEN.size());
    }

    void longTabTextEndsWithEllipsis()
    {
        // A desktop whose own font is smaller than the tabs' text: the tab bar
        // must measure with the font it draws with.
        const QFont appFont = QApplication::font();
        QFont small = appFont;
        small.setPointSize(6);
        QApplication::setFont(small);
        {
            BotWindow window;
            window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
            const QString longName = QStringLiteral("采集人口信息并录入迁入登记的很长很长的任务名称");
            window.createFlow(QStringLiteral("f1"), QStringLiteral("s1"), longName, QStringLiteral("collect"));
            window.createFlow(QStringLiteral("f2"), QStringLiteral("s1"), QStringLiteral("短名"), QStringLiteral("collect"));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.openFlow(QStringLiteral("f1"));
            window.openFlow(QStringLiteral("f2"));
            QTabBar* bar = window.contentTabs()->tabBar();
            QCOMPARE(bar->tabText(0), longName);

            const QString drawn = drawnTabText(bar, 0);
            QVERIFY2(drawn.endsWith(QChar(0x2026)), qPrintable(drawn));
            QVERIFY(longName.startsWith(drawn.left(drawn.size() - 1)));
            // The drawn text fits the tab in the tabs' own 12 pt font.
            QFont tabFont = bar->font();
            tabFont.setPointSize(12);
            QVERIFY(QFontMetrics(tabFont).horizontalAdvance(drawn) < bar->tabRect(0).width());
            QCOMPARE(drawnTabText(bar, 1), QStringLiteral("短名"));

            // Hovering the cut tab shows the whole name.
            const QPoint local = bar->tabRect(0).center();
            QHelpEvent hover(QEvent::ToolTip, local, bar->mapToGlobal(local));
            QApplication::sendEvent(bar, &hover);
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), longName);
            QToolTip::hideText();
        }
        QApplication::setFont(appFont);
    }

    void selectedTreeRowKeepsItsArrow()
    {
        BotWindow window;
        window.createScene(QStringLiteral("s1"), QStringLiteral("场景"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTreeWidget* tree = window.navigationTree();
        QTreeWidgetItem* scenes = tree->topLevelItem(1); // "业务场景", expanded, has a child
        QTreeWidgetItem* work = tree->topLevelItem(2);   // "我的工作", expanded, has children
        QVERIFY(scenes->isExpanded() && work->isExpanded());
        tree->setCurrentItem(scenes);
        QVERIFY(scenes->isSelected());
        QApplication::processEvents();

        // The branch area left of each row's text: the selected row shows the
        // same expanded arrow as the unselected one.
        const QImage picture = tree->viewport()->grab().toImage();
        auto branch = [&](QTreeWidgetItem* row) {
            const QRect text = tree->visualItemRect(row);
            const int indent = tree->indentation();
            return picture.copy(QRect(text.left() - indent, text.top(), indent, text.height()));
        };
        const QImage selectedBranch = branch(scenes);
        const QImage plainBranch = branch(work);
        QCOMPARE(selectedBranch, plainBranch);
        // ... and that arrow is drawn at all (not an empty strip).
        const QRgb corner = plainBranch.pixel(0, 0);
        bool drawn = false;
        for (int y = 0; y < plainBranch.height() && !drawn; ++y)
            for (int x = 0; x < plainBranch.width() && !drawn; ++x)
                drawn = plainBranch.pixel(x, y) != corner;
        QVERIFY(drawn);
    }
};

QTEST_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
