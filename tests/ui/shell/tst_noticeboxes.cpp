// Boxes that do not wait: shown non-modal, the call returns at once, and an
// identical box still open takes the place of a new one. Boxes that wait
// (questions, boxes with a choice) stay modal even inside a non-blocking scope.

#include "Screenshot.h"
#include "TestSupport.h"

#include "app/util/MessagePresenter.h"
#include "ui/shell/WidgetMessagePresenter.h"

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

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
};

QTEST_MAIN(TestNoticeBoxes)
#include "tst_noticeboxes.moc"
