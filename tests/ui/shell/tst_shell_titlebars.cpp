// The main title bar (drag with its callbacks, window buttons, menus), the
// dialogs' title bar and the splash.

#include "Screenshot.h"
#include "TestSupport.h"
#include "WindowTestHome.h"

#include "model/SQLiteHelper.h"
#include "model/orm/Orm.h"
#include "ui/lists/DictTypeForm.h"
#include "ui/lists/VerifyRuleForm.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/BotWindowTitleWidget.h"
#include "ui/shell/DialogTitleWidget.h"
#include "ui/shell/LoadDialog.h"
#include "ui/shell/ShellResources.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace
{
// The local position is derived from the global one so both agree. Qt's button is the one that
// changed and buttons is the state after the event: press is Left/Left, move is No/Left, release
// is Left/No. sendEvent delivers the event synchronously, so the handler has run by the time this
// returns.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& global, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Only visible windows are counted, so windows that were opened and then closed do not inflate the
// number. T must be a QObject type for qobject_cast to work.
template <class T>
int countTopLevel()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w) && w->isVisible())
            ++n;
    return n;
}

// Action texts in menu order, so the comparisons check the order of the entries as well as the
// entries.
QStringList texts(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions())
        list << action->text();
    return list;
}
}

// WindowTestHome supplies setUpHome together with the home and answerer members that
// cleanupTestCase resets.
class TestShellTitleBars : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private:

private slots:
    void initTestCase()
    {
        initVelmoraResources();
        setUpHome();
    }

    void cleanupTestCase()
    {
        // Dictionary and rule windows opened from the tool menu are top-level windows without a
        // parent, so they are closed here. They must go before the database connection and the
        // home are dropped.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<DictTypeForm*>(w) || qobject_cast<VerifyRuleForm*>(w))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        orm::Database::closeConnection();
        answerer.reset();
        home.reset();
    }

    // begins is the number of "begin" calls expected, 0 or 1. The "end" call is expected in every
    // case, even when the window does not move.
    void dragRunsCallbacks_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<QPoint>("moveBy");
        QTest::addColumn<QPoint>("expectedShift");
        QTest::addColumn<int>("begins");
        QTest::newRow("drag") << false << QPoint(40, 25) << QPoint(40, 25) << 1;
        QTest::newRow("click without moving") << false << QPoint(0, 0) << QPoint(0, 0) << 1;
        QTest::newRow("maximised") << true << QPoint(40, 25) << QPoint(0, 0) << 0;
    }

    void dragRunsCallbacks()
    {
        QFETCH(bool, maximised);
        QFETCH(QPoint, moveBy);
        QFETCH(QPoint, expectedShift);
        QFETCH(int, begins);
        QMainWindow window;
        QStringList calls;
        // The bar is given the window to move, a begin callback, an end callback, and its parent.
        // Both callbacks append to calls, so the test can check their order.
        auto* bar = new BotWindowTitleWidget(
            &window, [&calls] { calls << QStringLiteral("begin"); }, [&calls] { calls << QStringLiteral("end"); },
            &window);
        window.setCentralWidget(bar);
        // The window is sized and placed before it is shown, so the press point (500, 20) lands on
        // the bar.
        window.resize(1000, 200);
        window.move(50, 60);
        if (maximised)
            window.showMaximized();
        else
            window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = bar->mapToGlobal(QPoint(500, 20));
        const QPoint before = window.pos();
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, start + moveBy, Qt::NoButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, start + moveBy, Qt::LeftButton, Qt::NoButton);
        // Without maximising, the window moves by exactly moveBy; for example (40, 25) moves it
        // from before to before + (40, 25). A zero move leaves it in place. A maximised window
        // does not move at all.
        QCOMPARE(window.pos(), before + expectedShift);
        QStringList expected;
        if (begins)
            expected << QStringLiteral("begin");
        expected << QStringLiteral("end");
        // A click without movement still produces begin and then end. A maximised window produces
        // only end.
        QCOMPARE(calls, expected);
    }

    void windowButtonsAndMenus()
    {
        QMainWindow window;
        // Empty callbacks are accepted, so these checks cover the bar without any drag hooks.
        auto* bar = new BotWindowTitleWidget(&window, {}, {}, &window);
        window.setCentralWidget(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->objectName(), QStringLiteral("BotWindowTitleWidget"));
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("pushButtonMax")), Qt::LeftButton);
        QVERIFY(window.isMaximized());
        // pushButtonMax toggles the state: the first click maximises and the second restores.
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("pushButtonMax")), Qt::LeftButton);
        QVERIFY(!window.isMaximized());
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("pushButtonMin")), Qt::LeftButton);
        // Minimising is tested as a flag, because windowState can combine it with other states.
        QVERIFY(window.windowState() & Qt::WindowMinimized);

        QCOMPARE(texts(bar->fileMenu()), (QStringList{QStringLiteral("创建业务场景"), QStringLiteral("创建自动化任务"),
                                                      QStringLiteral("创建组合任务")}));
        QCOMPARE(texts(bar->toolMenu()), (QStringList{QStringLiteral("字典管理"), QStringLiteral("校验规则")}));
        QCOMPARE(texts(bar->helpMenu()), (QStringList{QStringLiteral("帮助文档"), QStringLiteral("版本更新")}));
        // All three menus carry the same style sheet as the main window's menus.
        for (QMenu* menu : {bar->fileMenu(), bar->toolMenu(), bar->helpMenu()})
            QCOMPARE(menu->styleSheet(), BotWindow::MENU_QSS);
        // The File button opens the same QMenu object that fileMenu returns.
        QCOMPARE(bar->findChild<QPushButton*>(QStringLiteral("pushButtonFile"))->menu(), bar->fileMenu());

        // Every use of a tool opens another window.
        const int dicts = countTopLevel<DictTypeForm>();
        // Counts are taken relative to the moment before the trigger, so windows left over from
        // earlier rows do not matter. Two triggers must give two new visible windows.
        bar->toolMenu()->actions().at(0)->trigger();
        bar->toolMenu()->actions().at(0)->trigger();
        QCOMPARE(countTopLevel<DictTypeForm>(), dicts + 2);
        const int rules = countTopLevel<VerifyRuleForm>();
        bar->toolMenu()->actions().at(1)->trigger();
        QCOMPARE(countTopLevel<VerifyRuleForm>(), rules + 1);
    }

    void dialogTitleBar()
    {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        // The dialog is passed both as the window the bar drags and as the bar's parent.
        auto* bar = new DialogTitleWidget(&dialog, &dialog);
        layout->addWidget(bar);
        // Before setTitleText is called, the bar shows its default title.
        QCOMPARE(bar->titleText(), QStringLiteral("窗口名称"));
        bar->setTitleText(QStringLiteral("创建场景"));
        // setTitleText writes through to the labelTitle label.
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("labelTitle"))->text(), QStringLiteral("创建场景"));
        dialog.resize(400, 200);
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        const QPoint start = bar->mapToGlobal(QPoint(150, 20));
        const QPoint before = dialog.pos();
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, start + QPoint(-20, 35), Qt::NoButton, Qt::LeftButton);
        sendMouse(bar, QEvent::MouseButtonRelease, start + QPoint(-20, 35), Qt::LeftButton, Qt::NoButton);
        // Dragging moves the dialog by exactly the mouse offset, (-20, 35) in this case.
        QCOMPARE(dialog.pos(), before + QPoint(-20, 35));
        // After the release, moving the mouse moves nothing.
        sendMouse(bar, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton);
        QCOMPARE(dialog.pos(), before + QPoint(-20, 35));

        // Closing only hides the dialog.
        QPointer<QDialog> alive(&dialog);
        QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("pushButtonClose")), Qt::LeftButton);
        // The QPointer stays non-null, which shows the close button did not delete the dialog.
        QVERIFY(alive);
        QVERIFY(!dialog.isVisible());

        bar->setTitleWhite();
        // setTitleWhite changes the style sheet of the frameTitle frame, not the bar's own style
        // sheet.
        QVERIFY(bar->findChild<QFrame*>(QStringLiteral("frameTitle"))->styleSheet().contains(
            QStringLiteral("background-color: white")));
    }

    void splash()
    {
        // With a null parent the splash is a top-level window with a fixed 400x250 size and no
        // frame.
        LoadDialog splash(nullptr);
        QCOMPARE(splash.objectName(), QStringLiteral("LoadDialog"));
        QCOMPARE(splash.size(), QSize(400, 250));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("label_3"))->text(), QStringLiteral("正在启动 ..."));
        QVERIFY(!splash.findChild<QLabel*>(QStringLiteral("label"))->pixmap(Qt::ReturnByValue).isNull());
        splash.show();
        // The screenshot is taken after show, so it records the splash as drawn.
        TestSupport::saveScreenshot(&splash, QStringLiteral("splash"));
        QTest::mouseClick(splash.findChild<QPushButton*>(QStringLiteral("pushButton")), Qt::LeftButton);
        // pushButton hides the splash.
        QVERIFY(!splash.isVisible());
    }
};

QTEST_MAIN(TestShellTitleBars)
#include "tst_shell_titlebars.moc"
