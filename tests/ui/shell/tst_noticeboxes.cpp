// Boxes that do not wait: shown non-modal, the call returns at once, and an
// identical box still open takes the place of a new one. Boxes that wait
// (questions, boxes with a choice) stay modal even inside a non-blocking scope.
// Every box shows its text as plain text, and only so many notices are open
// at once; the rest go to the log.

#include "FifoTrap.h"
#include "Screenshot.h"
#include "SpdlogCapture.h"
#include "TestSupport.h"

#include "app/util/MessagePresenter.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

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
