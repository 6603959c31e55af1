// Boxes that do not wait: shown non-modal, the call returns at once, and an
// identical box still open takes the place of a new one. Boxes that wait
// (questions, boxes with a choice) stay modal even inside a non-blocking scope.
// Every box shows its text as plain text, and only so many notices are open
// at once; the rest go to the log. A box asked over a window opens centred on
// it, takes nothing of that window's style sheet, and goes with the window.

#include "FifoTrap.h"
#include "Screenshot.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "app/util/MessagePresenter.h"
#include "ui/shell/PresentedMessageBox.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>
#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class TestNoticeBoxes : public QObject
{
    Q_OBJECT

private:
    static void closeAll()
    {
        for (const QPointer<QMessageBox>& box : WidgetMessagePresenter::openNotices())
            if (box)
                box->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The label that shows a box's text.
    static QLabel* textLabel(QMessageBox* box)
    {
        return box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    }

    // How the box looks where its text is: the share of the label's pixels
    // that are opaque and light (its background), and whether some are dark
    // (the letters).
    static void textArea(QMessageBox* box, double& lightShare, bool& darkLetters)
    {
        QLabel* label = textLabel(box);
        const QImage picture = box->grab().toImage();
        const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
        int light = 0;
        int total = 0;
        darkLetters = false;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor colour = picture.pixelColor(x, y);
                ++total;
                if (colour.alpha() == 255 && colour.lightness() >= 200)
                    ++light;
                if (colour.alpha() == 255 && colour.lightness() <= 120)
                    darkLetters = true;
            }
        }
        lightShare = total ? double(light) / total : 0.0;
    }

    // The box's centre lies inside its window.
    static bool centredOver(QWidget* box, QWidget* window)
    {
        return window->frameGeometry().contains(box->frameGeometry().center());
    }

    // Answers the next modal box with `button` once it is up, after `look`
    // has seen it.
    static void answerModal(QMessageBox::StandardButton button, std::function<void(QMessageBox*)> look)
    {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, button, look] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                look(box);
                box->button(button)->click();
            }
        });
        poll->start();
    }

private slots:
    void initTestCase()
    {
        WidgetMessagePresenter::install();
    }
    void cleanup() { closeAll(); }

    void identicalNoticesAreMerged()
    {
        const QString title = QStringLiteral("警告");
        const QString text = QStringLiteral("存储路径不存在：/srv/nowhere");
        for (int i = 0; i < 50; ++i)
            MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, title, text);
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
        QMessageBox* box = WidgetMessagePresenter::openNotices().first();
        QVERIFY(box->isVisible());
        QVERIFY(!box->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        TestSupport::saveScreenshot(box, QStringLiteral("notice-box"));

        // Another text, or another kind, is a box of its own.
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, title, text + QStringLiteral("/2"));
        MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, title, text);
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 3);

        // Once the box is closed, the same warning shows again.
        box->close();
        QTRY_COMPARE(WidgetMessagePresenter::openNotices().size(), 2);
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, title, text);
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 3);
    }

    // Inside a scope a plain box does not wait and answers Ok; a question
    // still waits for its answer (the only way to get one).
    void scopeMakesPlainBoxesNonBlocking()
    {
        MessagePresenter::NonBlockingScope scope;
        QCOMPARE(MessagePresenter::warning(nullptr, QStringLiteral("警告"), QStringLiteral("a")), int(MessagePresenter::Ok));
        QCOMPARE(MessagePresenter::critical(nullptr, QStringLiteral("错误"), QStringLiteral("a")), int(MessagePresenter::Ok));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 2);

        bool sawModal = false;
        QTimer::singleShot(100, [&sawModal] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                sawModal = true;
                box->button(QMessageBox::No)->click();
            }
        });
        QCOMPARE(MessagePresenter::question(nullptr, QStringLiteral("确认"), QStringLiteral("继续?")),
                 int(MessagePresenter::No));
        QVERIFY(sawModal);
    }

    // A storage folder named by a request, with an <img> of a FIFO in it:
    // shown as rich text the box would read the FIFO and hang. The user sees
    // the text as it came, in a notice and in a modal box alike.
    void boxTextIsPlain()
    {
        TestSupport::FifoTrap trap;
        QVERIFY(trap.isReady());
        const QString text = QStringLiteral("存储路径不存在：<img src=\"%1\"><b>x</b>").arg(trap.path());

        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"), text);
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
        QMessageBox* notice = WidgetMessagePresenter::openNotices().first();
        QCOMPARE(notice->textFormat(), Qt::PlainText);
        QCOMPARE(textLabel(notice)->textFormat(), Qt::PlainText);
        QCOMPARE(textLabel(notice)->text(), text);
        notice->grab();
        QVERIFY(!trap.wasOpened());

        Qt::TextFormat modalFormat = Qt::AutoText;
        QString modalText;
        answerModal(QMessageBox::Ok, [&](QMessageBox* box) {
            modalFormat = textLabel(box)->textFormat();
            modalText = textLabel(box)->text();
            box->grab();
        });
        QCOMPARE(MessagePresenter::critical(nullptr, QStringLiteral("错误"), text), int(MessagePresenter::Ok));
        QCOMPARE(modalFormat, Qt::PlainText);
        QCOMPARE(modalText, text);

        QVERIFY(!trap.wasOpened());
    }

    // A modal box answers with the button pressed; Enter takes the default
    // (the one asked for, else the first accepting one).
    void modalBoxAnswersAndDefaults()
    {
        answerModal(QMessageBox::Cancel, [](QMessageBox* box) {
            QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Ok));
            QCOMPARE(box->icon(), QMessageBox::Warning);
        });
        QCOMPARE(MessagePresenter::warning(nullptr, QStringLiteral("警告"), QStringLiteral("a"),
                                           MessagePresenter::Ok | MessagePresenter::Cancel),
                 int(MessagePresenter::Cancel));

        answerModal(QMessageBox::Yes, [](QMessageBox* box) {
            QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
            QCOMPARE(box->icon(), QMessageBox::Question);
        });
        QCOMPARE(MessagePresenter::question(nullptr, QStringLiteral("确认"), QStringLiteral("继续?"),
                                            MessagePresenter::Yes | MessagePresenter::No, MessagePresenter::No),
                 int(MessagePresenter::Yes));
    }

    // Windows whose style sheets reach every dialog and label under them: the
    // step editors painted their dialogs transparent (a box over them came
    // out black with dark text), others colour their labels and buttons. A box
    // asked over such a window, waiting or not, keeps a light background
    // behind dark text and opens centred on the window, which the window
    // system keeps it above.
    void boxOverAStyledWindow_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("blocking");
        const QString transparent = QStringLiteral("QDialog { background-color: transparent; }\n"
                                                   "QWidget { font: 12pt; color: rgb(51, 51, 51); }");
        const QString coloured = QStringLiteral("QWidget { background-color: rgb(20, 20, 40); }\n"
                                                "QLabel { color: white; background: rgb(20, 20, 40); }\n"
                                                "QPushButton { color: white; background-color: #3e78f6; }");
        QTest::newRow("transparent dialogs, waiting box") << transparent << true;
        QTest::newRow("transparent dialogs, notice") << transparent << false;
        QTest::newRow("dark labels, waiting box") << coloured << true;
        QTest::newRow("dark labels, notice") << coloured << false;
    }

    void boxOverAStyledWindow()
    {
        QFETCH(QString, sheet);
        QFETCH(bool, blocking);
        QDialog window;
        window.setStyleSheet(sheet);
        window.setGeometry(300, 120, 584, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString text = QStringLiteral("保存失败");

        double lightShare = 0.0;
        bool darkLetters = false;
        bool centred = false;
        bool transient = false;
        auto look = [&](QMessageBox* box) {
            textArea(box, lightShare, darkLetters);
            centred = centredOver(box, &window);
            transient = box->windowHandle() && box->windowHandle()->transientParent() == window.windowHandle();
        };
        if (blocking) {
            answerModal(QMessageBox::Ok, look);
            QCOMPARE(MessagePresenter::warning(&window, QStringLiteral("警告"), text), int(MessagePresenter::Ok));
        } else {
            MessagePresenter::notify(MessagePresenter::Kind::Warning, &window, QStringLiteral("警告"), text);
            QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
            QMessageBox* box = WidgetMessagePresenter::openNotices().first();
            QVERIFY(QTest::qWaitForWindowExposed(box));
            look(box);
        }
        QVERIFY2(lightShare > 0.6, qPrintable(QString::number(lightShare)));
        QVERIFY(darkLetters);
        QVERIFY(centred);
        QVERIFY(transient);
    }

    // Near the screen's edge the box stays on the screen.
    void boxStaysOnTheScreen()
    {
        QDialog window;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window.setGeometry(screen.right() - 100, screen.bottom() - 60, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        MessagePresenter::notify(MessagePresenter::Kind::Warning, &window, QStringLiteral("警告"),
                                 QStringLiteral("保存失败"));
        QMessageBox* box = WidgetMessagePresenter::openNotices().first();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QVERIFY(screen.contains(box->frameGeometry()));
    }

    // A box goes with the window it was asked over: a notice at once, a
    // waiting box ends its wait with Cancel.
    void boxGoesWithItsWindow()
    {
        auto window = std::make_unique<QDialog>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        MessagePresenter::notify(MessagePresenter::Kind::Warning, window.get(), QStringLiteral("警告"),
                                 QStringLiteral("删除失败"));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
        window.reset();
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 0);

        QPointer<QDialog> other = new QDialog;
        other->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.data()));
        QTimer::singleShot(0, other.data(), [&other] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            delete other.data();
        });
        QCOMPARE(MessagePresenter::warning(other.data(), QStringLiteral("警告"), QStringLiteral("保存失败")),
                 int(MessagePresenter::Cancel));
        QVERIFY(!other);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // A box nobody asked over a window (raised from work in the background,
    // such as the search for a browser that found none) while the main window
    // is shown: it opens over the main window, which the window system keeps
    // it above, and the key the user presses next goes to the box, not to the
    // button of the main window that had the focus.
    void boxWithoutWindowStandsOverTheMainWindow_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("notice") << false;
        QTest::newRow("waiting box") << true;
    }

    void boxWithoutWindowStandsOverTheMainWindow()
    {
        QFETCH(bool, blocking);
        QMainWindow main;
        auto* behind = new QPushButton(QStringLiteral("开始录制"));
        main.setCentralWidget(behind);
        int pressedBehind = 0;
        connect(behind, &QPushButton::clicked, [&pressedBehind] { ++pressedBehind; });
        main.setGeometry(200, 100, 800, 600);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.activateWindow();
        behind->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(behind));
        const QString title = QStringLiteral("错误");
        const QString text = QStringLiteral("未找到360安全浏览器！");

        bool transient = false;
        bool centred = false;
        bool keyToBox = false;
        bool exposed = false;
        bool focused = false;
        // Looks at the box, then presses the key a user would press to
        // dismiss it, where the window system delivers keys. A box the key
        // did not reach is answered by its button, so nothing waits.
        auto look = [&](QMessageBox* shown) {
            QPointer<QMessageBox> box = shown;
            exposed = QTest::qWaitForWindowExposed(box);
            transient = box->windowHandle() && box->windowHandle()->transientParent() == main.windowHandle();
            centred = centredOver(box, &main);
            focused = QTest::qWaitFor([&box] { return box && QGuiApplication::focusWindow() == box->windowHandle(); });
            if (QWindow* focus = QGuiApplication::focusWindow())
                QTest::keyClick(focus, Qt::Key_Space);
            keyToBox = !box || box->clickedButton() == box->button(QMessageBox::Ok);
            if (box && !keyToBox)
                box->button(QMessageBox::Ok)->click();
        };
        if (blocking) {
            auto* poll = new QTimer;
            poll->setInterval(10);
            QObject::connect(poll, &QTimer::timeout, [poll, look] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    poll->stop();
                    poll->deleteLater();
                    look(box);
                }
            });
            poll->start();
            QCOMPARE(MessagePresenter::critical(nullptr, title, text), int(MessagePresenter::Ok));
        } else {
            MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, title, text);
            QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
            look(WidgetMessagePresenter::openNotices().first());
            QTRY_COMPARE(WidgetMessagePresenter::openNotices().size(), 0);
        }
        QVERIFY(exposed);
        QVERIFY(focused);
        QVERIFY(keyToBox);
        QVERIFY(transient);
        QVERIFY(centred);
        QCOMPARE(pressedBehind, 0);
    }

    // With no main window shown a box without a window opens on its own, as
    // before; a hidden main window is not one to stand over.
    void boxWithoutWindowAndNoMainWindowStandsAlone()
    {
        QMainWindow hidden;
        MessagePresenter::notify(MessagePresenter::Kind::Critical, nullptr, QStringLiteral("错误"),
                                 QStringLiteral("未找到360安全浏览器！"));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), 1);
        auto* box = qobject_cast<PresentedMessageBox*>(WidgetMessagePresenter::openNotices().first().data());
        QVERIFY(box);
        QCOMPARE(box->overWindow(), nullptr);
    }

    // Distinct notices from requests of other programs: at most the limit is
    // open; the others are logged, escaped and cut. A closed box makes room.
    void openNoticesAreCapped()
    {
        TestSupport::SpdlogCapture log(spdlog::level::warn);
        const int limit = WidgetMessagePresenter::MAX_OPEN_NOTICES;
        const int extra = 5;
        for (int i = 0; i < limit + extra; ++i)
            MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"),
                                     QStringLiteral("请求%1\n\x1b[31m伪造").arg(i));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), limit);
        const QStringList notShown = log.lines().filter(QStringLiteral("not shown"));
        QCOMPARE(notShown.size(), extra);
        QVERIFY(notShown.first().contains(QStringLiteral("请求%1\\n\\x1b[31m伪造").arg(limit)));
        QVERIFY(!notShown.join(QString()).contains(QChar(0x1b)));

        // A huge text reaches the log cut.
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"),
                                 QString(1 << 20, QLatin1Char('x')));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), limit);
        QVERIFY(log.lines().last().size() < 4096);

        // One of the open ones again is merged into it, not logged.
        const int logged = log.lines().size();
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"),
                                 QStringLiteral("请求0\n\x1b[31m伪造"));
        QCOMPARE(log.lines().size(), logged);

        WidgetMessagePresenter::openNotices().first()->close();
        QTRY_COMPARE(WidgetMessagePresenter::openNotices().size(), limit - 1);
        MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, QStringLiteral("警告"),
                                 QStringLiteral("请求%1").arg(limit + extra));
        QCOMPARE(WidgetMessagePresenter::openNotices().size(), limit);
        QCOMPARE(log.lines().size(), logged);
    }
};

QTEST_MAIN(TestNoticeBoxes)
#include "tst_noticeboxes.moc"
