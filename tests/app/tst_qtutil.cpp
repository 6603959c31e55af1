/*
 * Checks QtUtil's window helpers against the running application's desktop: centring a widget,
 * shrinking it into a given area while keeping its minimum size, and doing nothing for a null
 * widget. It also checks that AppCore's CreateShortcut returns true, logs one warning and adds
 * nothing to the application folder. The data-driven slots read their rows through QFETCH from the
 * matching _data slot.
 */
#include "TestSupport.h"

#include "app/AppCore.h"
#include "app/util/QtUtil.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QWidget>
#include <QtTest>

class TestQtUtil : public QObject
{
    Q_OBJECT

private slots:
    void centresOnTheDesktop_data();
    void centresOnTheDesktop();
    void nullWidgetIsIgnored();
    void fitsIntoTheArea_data();
    void fitsIntoTheArea();
    void createShortcutOnlyLogs();
};

void TestQtUtil::centresOnTheDesktop_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("even") << QSize(400, 300);
    QTest::newRow("odd: remainder dropped per half") << QSize(401, 301);
    QTest::newRow("small") << QSize(1, 1);
    QTest::newRow("larger than the desktop") << QSize(3001, 2001);
}

void TestQtUtil::centresOnTheDesktop()
{
    QFETCH(QSize, size);
    const QDesktopWidget* desktop = QApplication::desktop();
    QVERIFY(desktop->width() > 0 && desktop->height() > 0);

    QWidget widget;
    // For a top-level window, move() places the frame while geometry() gives the client area.
    // Without a frame the two agree, so topLeft() can be compared with the computed point.
    widget.setWindowFlags(Qt::FramelessWindowHint);
    widget.resize(size);
    // The widget starts off-centre, so a call that did nothing fails the comparison.
    widget.move(7, 9);
    QtUtil::moveToDesktopCenter(&widget);

    // Each half is an integer division of its own: with an even desktop an odd
    // widget of w + 1 lands where a widget of w does.
    const QPoint expected(desktop->width() / 2 - size.width() / 2, desktop->height() / 2 - size.height() / 2);
    // For example, on a 1920×1080 desktop a 401×301 widget gives 960 − 200 = 760 and 540 − 150 =
    // 390. A 3001×2001 widget gives −540 and −460, so it reaches past both edges.
    QCOMPARE(widget.geometry().topLeft(), expected);
    QCOMPARE(widget.size(), size);

    // A shown widget is centred the same way.
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.move(0, 0);
    QtUtil::moveToDesktopCenter(&widget);
    QCOMPARE(widget.geometry().topLeft(), expected);
}

void TestQtUtil::nullWidgetIsIgnored()
{
    // Nothing on the screen moves, not even the active window, and nothing is logged.
    QWidget shown;
    shown.setWindowFlags(Qt::FramelessWindowHint);
    shown.resize(200, 100);
    shown.move(7, 9);
    shown.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shown));
    QApplication::setActiveWindow(&shown);
    const QRect before = shown.geometry();
    const QWidgetList windows = QApplication::topLevelWidgets();
    TestSupport::DebugCapture debug;

    QtUtil::moveToDesktopCenter(nullptr);
    QtUtil::fitToScreen(nullptr);
    // Lets any posted move or window event be handled before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(shown.geometry(), before);
    QCOMPARE(QApplication::topLevelWidgets(), windows);
    QCOMPARE(debug.lines(), QStringList());
}

void TestQtUtil::fitsIntoTheArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QSize>("expected");
    const QRect office(0, 0, 1366, 768);
    QTest::newRow("designed size on a large screen") << QSize(1442, 890) << QSize() << QRect(0, 0, 1920, 1080)
                                                     << QSize(1442, 890);
    QTest::newRow("too wide and too tall") << QSize(1442, 890) << QSize() << office << QSize(1366, 768);
    QTest::newRow("only too tall") << QSize(600, 978) << QSize() << office << QSize(600, 768);
    QTest::newRow("the area less a panel") << QSize(1442, 890) << QSize() << QRect(0, 28, 1366, 740)
                                           << QSize(1366, 740);
    // The width 1442 is cut to the area's 1366, then raised to the 1400 minimum; the height 890 is
    // cut to 768, which stays above 500.
    QTest::newRow("the minimum size holds") << QSize(1442, 890) << QSize(1400, 500) << office << QSize(1400, 768);
}

void TestQtUtil::fitsIntoTheArea()
{
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QRect, area);
    QFETCH(QSize, expected);
    QWidget widget;
    // Rows without a minimum carry an invalid QSize() and leave the widget's default minimum.
    if (minimum.isValid())
        widget.setMinimumSize(minimum);
    widget.resize(size);
    QtUtil::fitToScreen(&widget, area);
    QCOMPARE(widget.size(), expected);
}

void TestQtUtil::createShortcutOnlyLogs()
{
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QStringList before = appDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // QtTest fails the slot if this exact warning is not emitted, so the call must both return
    // true and log it.
    QTest::ignoreMessage(QtWarningMsg, "Failed to create or verify shortcut.");
    QVERIFY(AppCore::GetInstance()->CreateShortcut());
    QCOMPARE(appDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_MAIN(TestQtUtil)
#include "tst_qtutil.moc"
