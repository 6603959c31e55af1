// What fields show before anything is typed: drop-down lists with an arrow,
// hint texts lighter than typed text, a visible current entry in an open
// list, read-only fields from their start, result pages centred, and table
// headers up to the table's right edge.

#include "TestSupport.h"
#include "WindowTestHome.h"

#include "model/Flow.h"
#include "ui/assistant/HandbookUploadDialog.h"
#include "ui/assistant/TaskAgentDialog.h"
#include "ui/flow/CombineFlowForm.h"
#include "ui/flow/FlowDetailForm.h"
#include "ui/flow/StartCollectFlowForm.h"
#include "ui/flow/StartFlowForm.h"
#include "ui/shell/CombineFlowCreateDialog.h"
#include "ui/shell/FlowCreateDialog.h"
#include "ui/shell/FlowSelectDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{
using DialogFactory = std::function<QWidget*()>;

// How many pixels of the area differ from its top-left pixel: zero for an
// area drawn in one colour only (no arrow, no text).
int markedPixels(const QImage& image, const QRect& area)
{
    // The area is clipped to the image first, so rectangles that reach past the picture are cut to
    // fit. The colour to compare against is the first pixel of the clipped area, and pixels are
    // compared exactly, alpha included.
    const QRect inside = area.intersected(image.rect());
    const QRgb ground = image.pixel(inside.topLeft());
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) != ground)
                ++count;
    return count;
}

// processEvents runs after the window is exposed, so pending polish and layout finish before a
// test grabs or measures anything.
void showAndWait(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();
}
}
// Declared outside the namespace, so the factory type can be used as a test data column.
Q_DECLARE_METATYPE(DialogFactory)

class TestFieldLooks : public QObject, private TestSupport::WindowTestHome
{
    Q_OBJECT

private slots:
    void initTestCase() { TaskAgentDialog::setServerCandidates({}); }
    void init() { setUpHome(); }
    // Every visible top-level window is closed, including popups and windows a test left open,
    // before the home goes.
    void cleanup()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        tearDownHome();
    }

    void createDialogsListsShowAnArrow_data()
    {
        QTest::addColumn<DialogFactory>("make");
        QTest::newRow("flow dialog") << DialogFactory([] { return new FlowCreateDialog(); });
        QTest::newRow("combined-flow dialog") << DialogFactory([] { return new CombineFlowCreateDialog(); });
    }

    void createDialogsListsShowAnArrow()
    {
        QFETCH(DialogFactory, make);
        std::unique_ptr<QWidget> dialog(make());
        showAndWait(dialog.get());
        auto* scene = dialog->findChild<QComboBox*>(QStringLiteral("comboBoxScene"));
        QVERIFY(scene && scene->isVisible());
        // An entry is added so the combo box draws with content in it.
        scene->addItem(QStringLiteral("场景一"));
        const QImage picture = scene->grab().toImage();
        // The drop-down area at the right end, inside the border.
        const QRect dropDown(picture.width() - 30, 3, 26, picture.height() - 6);
        // A drop-down arrow changes far more than 10 pixels from the background, while an empty
        // area counts 0.
        QVERIFY(markedPixels(picture, dropDown) > 10);
    }

    void hintTextsAreLighterThanTypedText_data()
    {
        QTest::addColumn<DialogFactory>("make");
        QTest::addColumn<QString>("field");
        QTest::newRow("flow dialog, name") << DialogFactory([] { return new FlowCreateDialog(); })
                                           << QStringLiteral("lineEditName");
        QTest::newRow("combined dialog, name") << DialogFactory([] { return new CombineFlowCreateDialog(); })
                                               << QStringLiteral("lineEditName");
        QTest::newRow("picker, search") << DialogFactory([] { return new FlowSelectDialog(); })
                                        << QStringLiteral("lineEditName");
    }

    void hintTextsAreLighterThanTypedText()
    {
        QFETCH(DialogFactory, make);
        QFETCH(QString, field);
        std::unique_ptr<QWidget> dialog(make());
        showAndWait(dialog.get());
        auto* edit = dialog->findChild<QWidget*>(field);
        QVERIFY(edit);
        // The field must have a placeholder text, or there would be no hint colour to check.
        QVERIFY(!edit->property("placeholderText").toString().isEmpty());
        const QPalette palette = edit->palette();
        const QColor typed = palette.color(QPalette::Active, QPalette::Text);
        const QColor hint = palette.color(QPalette::Active, QPalette::PlaceholderText);
        // rgb() ignores alpha, so this checks that the hint uses the same colour as typed text.
        // The next check limits its alpha: with typed alpha 255 the limit is 128, the +1 leaving
        // room for rounding.
        QCOMPARE(hint.rgb(), typed.rgb());   // the form's own colour...
        QVERIFY(hint.alpha() <= typed.alpha() / 2 + 1); // ...at half strength

        // A later style sheet change keeps the hint light.
        dialog->setStyleSheet(dialog->styleSheet() + QStringLiteral("\nQLineEdit { color: rgb(0, 0, 0); }"));
        QApplication::processEvents();
        const QColor again = edit->palette().color(QPalette::Active, QPalette::PlaceholderText);
        // Once the new style sheet has been applied, the hint must still be partly transparent.
        QVERIFY(again.alpha() < 255);
    }

    void sheetListShowsItsCurrentEntry()
    {
        StartFlowForm form;
        showAndWait(&form);
        auto* sheets = form.findChild<QComboBox*>(QStringLiteral("comboBox_sheet"));
        QVERIFY(sheets);
        // The sheet list is made visible explicitly before its popup is opened.
        sheets->setVisible(true);
        sheets->addItems({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        // Beta, at index 1, is the current entry, and its rectangle is measured in the viewport's
        // coordinates, which are the same as the grab's.
        sheets->setCurrentIndex(1);
        sheets->showPopup();
        QAbstractItemView* list = sheets->view();
        // The popup can appear after a delay, so the test waits for it instead of checking once.
        QTRY_VERIFY(list->isVisible());
        QApplication::processEvents();
        const QImage picture = list->viewport()->grab().toImage();
        const QRect current = list->visualRect(sheets->model()->index(1, 0));
        QVERIFY(!current.isEmpty());
        // The entry's text (at its left, inside the frame) stands out from its
        // background.
        const QRect text(current.left() + 4, current.top() + 4, 80, current.height() - 8);
        // The area is inset 4 px from the entry's edges and is 80 px wide. More than 20 changed
        // pixels means the text can be seen against the entry's background.
        QVERIFY(markedPixels(picture, text) > 20);
        sheets->hidePopup();
    }

    void flowTabFieldsShowTheirStart()
    {
        FlowDetailForm page;
        dao::model::Flow flow;
        flow.code = QStringLiteral("f1");
        flow.type = QStringLiteral("collect");
        // The name, title and URL are longer than their fields, so showing the start means the
        // cursor sits at position 0.
        flow.name = QStringLiteral("采集人口信息并录入迁入登记的很长很长的任务名称");
        flow.system_title = QStringLiteral("户籍业务综合管理系统（省级平台，正式环境）");
        flow.system_url = QStringLiteral("https://biz.example/very/long/path/to/the/start/page/of/the/system.html");
        page.SetFlow(flow);
        // A fixed size keeps the field widths the same from run to run.
        page.resize(1166, 753);
        showAndWait(&page);
        for (const char* name : {"lineEdit", "lineEdit_2", "lineEdit_3"}) {
            auto* edit = page.findChild<QLineEdit*>(QLatin1String(name));
            QVERIFY2(edit, name);
            QVERIFY2(edit->isReadOnly(), name);
            QCOMPARE(edit->cursorPosition(), 0);
        }
        QCOMPARE(page.findChild<QLineEdit*>(QStringLiteral("lineEdit"))->text(), flow.name);
    }

    void handbookResultPagesAreCentred_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("text");
        // Page index, then the object names of the icon label and the text label on that page.
        QTest::newRow("success") << 2 << QStringLiteral("labelOk") << QStringLiteral("label_2");
        QTest::newRow("failure") << 3 << QStringLiteral("label_4") << QStringLiteral("labelError");
    }

    void handbookResultPagesAreCentred()
    {
        QFETCH(int, page);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        HandbookUploadDialog dialog;
        auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        // The page is selected before show, so its layout is computed for the first display.
        tabs->setCurrentIndex(page);
        showAndWait(&dialog);
        QWidget* shown = tabs->currentWidget();
        const int middle = shown->width() / 2;
        for (const QString& name : {icon, text}) {
            auto* label = shown->findChild<QLabel*>(name);
            QVERIFY(label);
            // Each label's horizontal centre must be within 2 px of the page's middle.
            QVERIFY2(qAbs(label->geometry().center().x() - middle) <= 2, qPrintable(name));
        }
        QVERIFY(shown->findChild<QLabel*>(text)->alignment() & Qt::AlignHCenter);
        // Icon and text sit together around the page's middle, not at its top.
        auto* top = shown->findChild<QLabel*>(icon);
        auto* bottom = shown->findChild<QLabel*>(text);
        const int blockMiddle = (top->geometry().top() + bottom->geometry().bottom()) / 2;
        // The block's middle must lie within a quarter of the page height of the page's centre. On
        // a page 400 px high the middle is 200, so anything from 100 to 300 passes.
        QVERIFY(qAbs(blockMiddle - shown->height() / 2) <= shown->height() / 4);
        QVERIFY(top->geometry().top() > 10);
    }

    void tableHeadersReachTheRightEdge_data()
    {
        QTest::addColumn<DialogFactory>("make");
        QTest::addColumn<QString>("table");
        QTest::newRow("combined tab") << DialogFactory([] {
            auto* page = new CombineFlowForm(QStringLiteral("m1"));
            page->resize(1166, 800);
            return page;
        }) << QStringLiteral("tableWidgetSubFlows");
        QTest::newRow("run dialog") << DialogFactory([] {
            auto* form = new StartFlowForm();
            dao::model::Flow flow;
            flow.code = QStringLiteral("f1");
            form->SetFlow(flow);
            return form;
        }) << QStringLiteral("tableWidget");
        QTest::newRow("run dialog, upload") << DialogFactory([] {
            auto* form = new StartFlowForm();
            // Upload mode is a separate row, so the table is also checked in that mode.
            form->setEnterModIsUploadFile(true);
            dao::model::Flow flow;
            flow.code = QStringLiteral("f1");
            form->SetFlow(flow);
            return form;
        }) << QStringLiteral("tableWidget");
        QTest::newRow("collect start dialog") << DialogFactory([] {
            auto* form = new StartCollectFlowForm();
            dao::model::Flow flow;
            flow.code = QStringLiteral("c1");
            form->SetFlow(flow);
            return form;
        }) << QStringLiteral("tableWidget");
    }

    void tableHeadersReachTheRightEdge()
    {
        QFETCH(DialogFactory, make);
        QFETCH(QString, table);
        std::unique_ptr<QWidget> window(make());
        showAndWait(window.get());
        auto* widget = window->findChild<QTableWidget*>(table);
        QVERIFY(widget && widget->isVisible());
        QHeaderView* header = widget->horizontalHeader();
        QVERIFY(header->count() > 0);
        // header length is the sum of the column widths. Equal to the viewport width means the
        // columns end exactly at the right edge, with no gap and nothing cut off. QTRY allows for
        // column sizing that happens in later events.
        QTRY_COMPARE(header->length(), widget->viewport()->width());
    }
};

QTEST_MAIN(TestFieldLooks)
#include "tst_fieldlooks.moc"
