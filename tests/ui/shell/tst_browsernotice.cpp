// The box that says no browser was found comes from the end of a search on
// a worker thread, asked for without a window. With the main window shown it
// opens over the main window (kept above it by the window system) and takes
// the key the user presses next; nothing in the main window is pressed.

#include "TestSupport.h"
#include "WindowTestHome.h"

#include "app/AppContext.h"
#include "bridge/BrowserLauncher.h"
#include "bridge/BrowserUtil.h"
#include "bridge/ExecutableFinder.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/shell/BotWindow.h"
#include "ui/shell/PresentedMessageBox.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

class TestBrowserNotice : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private:
    QStringList savedInstallPaths;
    QStringList savedRoots;

private slots:
    void initTestCase()
    {
        TaskAgentDialog::setServerCandidates({});
        savedInstallPaths = BrowserUtil::qaxInstallPaths();
        savedRoots = ExecutableFinder::searchRoots();
    }

    void cleanupTestCase()
    {
        BrowserUtil::setQaxInstallPaths(savedInstallPaths);
        ExecutableFinder::setSearchRoots(savedRoots);
    }

    void init()
    {
        setUpHome();
        // No browser anywhere: nothing at the install paths, an empty search root.
        const QString none = home->path() + QStringLiteral("/opt");
        QVERIFY(QDir().mkpath(none));
        BrowserUtil::setQaxInstallPaths({none + QStringLiteral("/vendor/qaxbrowser/qaxbrowser")});
        ExecutableFinder::setSearchRoots({none + QLatin1Char('/')});
        // Real boxes, as the user sees them.
        WidgetMessagePresenter::install();
    }

    void cleanup()
    {
        for (const QPointer<QMessageBox>& box : WidgetMessagePresenter::openNotices())
            if (box)
                box->close();
        TestSupport::flushDeletes();
        tearDownHome();
    }

    void missingBrowserBoxStandsOverTheMainWindow()
    {
        theAppContext = new AppContext();
        BotWindow* window = theAppContext->botWindow;
        window->initAndShow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QTRY_COMPARE(QGuiApplication::focusWindow(), window->windowHandle());
        const int tabs = window->contentTabs()->count();

        BrowserLauncher* launcher = BrowserLauncher::instance();
        QSignalSpy served(launcher, &BrowserLauncher::served);
        launcher->open({QStringLiteral("http://10.1.2.3/case")}, BrowserUtil::BROWSER_QAX, false);
        QTRY_COMPARE(served.size(), 1);

        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
        QPointer<QMessageBox> box = WidgetMessagePresenter::openNotices().first();
        QCOMPARE(box->text(), QStringLiteral("未找到360安全浏览器！"));
        QCOMPARE(box->windowTitle(), QStringLiteral("错误"));
        QVERIFY(QTest::qWaitForWindowExposed(box));
        auto* presented = qobject_cast<PresentedMessageBox*>(box.data());
        QVERIFY(presented);
        QCOMPARE(presented->overWindow(), static_cast<QWidget*>(window));
        QVERIFY(box->windowHandle());
        QCOMPARE(box->windowHandle()->transientParent(), window->windowHandle());
        QVERIFY(window->frameGeometry().contains(box->frameGeometry().center()));

        // The user answers the box with the keyboard; the key comes up in
        // whatever window has the focus once the box is gone.
        QTRY_COMPARE(QGuiApplication::focusWindow(), box->windowHandle());
        QTest::keyPress(QGuiApplication::focusWindow(), Qt::Key_Return);
        QTRY_VERIFY(!box);
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyRelease(focus, Qt::Key_Return);
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->contentTabs()->count(), tabs);
    }
};

QTEST_MAIN(TestBrowserNotice)
#include "tst_browsernotice.moc"
