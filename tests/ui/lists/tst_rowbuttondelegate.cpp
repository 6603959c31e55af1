// The drawn row buttons on their own: where they stand (where the row widgets
// stood), what a click and the keyboard do, and that a table of thousands of
// rows holds no widget per row.

#include "RowButtons.h"

#include "ui/lists/CheckCellDelegate.h"
#include "ui/lists/RowButtonDelegate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace
{
// Records each handler call the buttons make, so a test can compare the exact sequence of calls
// against the one it expects; an empty list means no handler ran.
struct Clicks
{
    QList<QPair<int, int>> calls; // (button, row)
};

// Builds `count` buttons named button0, button1 and so on, each with a text label when `text` is
// true and an icon otherwise. Each handler appends its own index with the row it was given, so
// button 2 clicked on row 39 appends (2, 39).
std::vector<RowButton> makeButtons(Clicks* clicks, int count, QSize size, bool text)
{
    std::vector<RowButton> buttons;
    for (int i = 0; i < count; ++i) {
        RowButton b;
        b.objectName = QStringLiteral("button%1").arg(i);
        if (text)
            b.text = QStringLiteral("编辑");
        else
            b.icon = QStringLiteral(":/img/resources/img/del.png");
        b.size = size;
        // The index is captured by value, so each button keeps its own number after the loop moves
        // on; `clicks` must outlive every use of the buttons.
        b.onClick = [clicks, i](int row) { clicks->calls.append({i, row}); };
        buttons.push_back(b);
    }
    return buttons;
}

// Column 2 holds the buttons. The fixed 700×400 size, 32-pixel rows and hidden vertical header
// give two tables made here the same geometry, so their viewport coordinates can be compared
// directly.
std::unique_ptr<QTableWidget> makeTable(int rows, int columnWidth)
{
    auto table = std::make_unique<QTableWidget>(rows, 3);
    table->resize(700, 400);
    table->verticalHeader()->setDefaultSectionSize(32);
    table->verticalHeader()->setVisible(false);
    table->setColumnWidth(0, 100);
    table->setColumnWidth(1, 100);
    table->setColumnWidth(2, columnWidth);
    // Column 0 gets the row number, 1 upwards, so its cells hold items.
    for (int r = 0; r < rows; ++r)
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    return table;
}
}

class TestRowButtonDelegate : public QObject
{
    Q_OBJECT

private slots:
    void standsWhereTheRowWidgetsStood_data();
    void standsWhereTheRowWidgetsStood();
    void clickAtTheDrawnRectangleRunsTheRowsHandler();
    void clickBesideOrOnAHiddenOrDisabledButtonRunsNothing();
    void keyboardChoosesAndPressesTheRowsButtons();
    void aHandlerMayRefillTheTableFromItsOwnClick();
    void thousandsOfRowsHoldNoWidgets();
    void hoverAndPressedAreDrawn();
    void checkCellsStandAndTickAsCheckBoxesDid();
};

// A delegate's buttons against the same buttons in a box layout set as the
// row's cell widget (the way rows were built before), for the layouts the
// lists use: spread with the style's spacing or none, and packed left.
void TestRowButtonDelegate::standsWhereTheRowWidgetsStood_data()
{
    // A spacing of -1 leaves the layout with the style's spacing and passes -1 to the delegate
    // too, so the test expects the delegate to land where the style's spacing puts the widgets.
    // The four-text narrow row puts 180 pixels of buttons into a 100-pixel cell, so buttons that
    // do not fit are compared as well.
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<bool>("packLeft");
    QTest::addColumn<bool>("firstHidden");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("three icons, narrow cell") << 3 << QSize(30, 30) << -1 << false << false << 100;
    QTest::newRow("three icons, wide cell") << 3 << QSize(30, 30) << -1 << false << false << 269;
    QTest::newRow("two icons, style spacing") << 2 << QSize(30, 30) << -1 << false << false << 150;
    QTest::newRow("four texts, no spacing, wide") << 4 << QSize(45, 30) << 0 << false << false << 400;
    QTest::newRow("four texts, no spacing, narrow") << 4 << QSize(45, 30) << 0 << false << false << 100;
    QTest::newRow("packed left, first hidden") << 2 << QSize(30, 30) << -1 << true << true << 200;
    QTest::newRow("spread, first hidden") << 3 << QSize(30, 30) << -1 << false << true << 200;
}

void TestRowButtonDelegate::standsWhereTheRowWidgetsStood()
{
    QFETCH(int, count);
    QFETCH(QSize, size);
    QFETCH(int, spacing);
    QFETCH(bool, packLeft);
    QFETCH(bool, firstHidden);
    QFETCH(int, columnWidth);

    // The old way, in row 0 of one table.
    auto old = makeTable(1, columnWidth);
    // Zero margins leave the widgets' positions to the layout's spacing and stretch alone.
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
    QList<QPushButton*> widgets;
    for (int i = 0; i < count; ++i) {
        auto* button = new QPushButton(cell);
        button->setFixedSize(size);
        layout->addWidget(button);
        widgets << button;
    }
    // A hidden widget gives up its place in the layout, so the others move; the drawn version
    // hides button 0 with a shownOn that is false for every row.
    if (firstHidden)
        widgets.first()->hide();
    // The trailing stretch takes the spare width, packing the buttons left; without it the layout
    // spreads them across the cell.
    if (packLeft)
        layout->addStretch();
    old->setCellWidget(0, 2, cell);
    old->show();
    // Waiting until the window is exposed lets the layout run, so mapTo reports the final
    // positions.
    QVERIFY(QTest::qWaitForWindowExposed(old.get()));

    // The drawn way.
    Clicks clicks;
    auto drawn = makeTable(1, columnWidth);
    std::vector<RowButton> buttons = makeButtons(&clicks, count, size, false);
    if (firstHidden)
        buttons.front().shownOn = [](int) { return false; };
    auto* delegate = new RowButtonDelegate(drawn.get(), 2, buttons, spacing,
                                           packLeft ? RowButtonDelegate::PackLeft : RowButtonDelegate::Spread);
    drawn->show();
    QVERIFY(QTest::qWaitForWindowExposed(drawn.get()));

    // Each drawn rectangle for row 0 must equal the widget's own rectangle mapped into the old
    // table's viewport, and a hidden button must report an empty QRect.
    for (int i = 0; i < count; ++i) {
        const QRect was = widgets.at(i)->isHidden()
                              ? QRect()
                              : QRect(widgets.at(i)->mapTo(old->viewport(), QPoint(0, 0)), widgets.at(i)->size());
        QCOMPARE(delegate->buttonRect(0, i), was);
    }
}

void TestRowButtonDelegate::clickAtTheDrawnRectangleRunsTheRowsHandler()
{
    Clicks clicks;
    auto table = makeTable(40, 120);
    // Forty 32-pixel rows do not fit the 400-pixel table, so row 39 starts out of view.
    new RowButtonDelegate(table.get(), 2, makeButtons(&clicks, 3, QSize(30, 30), false));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));

    QVERIFY(RowButtons::click(table.get(), 0, QStringLiteral("button0")));
    QVERIFY(RowButtons::click(table.get(), 2, QStringLiteral("button1")));
    // A row far down is scrolled into view first.
    QVERIFY(RowButtons::click(table.get(), 39, QStringLiteral("button2")));
    // Handlers run in click order, each with the row it was clicked on.
    QCOMPARE(clicks.calls, (QList<QPair<int, int>>{{0, 0}, {1, 2}, {2, 39}}));
}

void TestRowButtonDelegate::clickBesideOrOnAHiddenOrDisabledButtonRunsNothing()
{
    Clicks clicks;
    auto table = makeTable(3, 200);
    std::vector<RowButton> buttons = makeButtons(&clicks, 3, QSize(30, 30), false);
    // Button 1 is missing on row 1 only and button 2 is disabled on row 2 only; every other row
    // shows all three, enabled.
    buttons[1].shownOn = [](int row) { return row != 1; };
    buttons[2].enabledOn = [](int row) { return row != 2; };
    auto* delegate = new RowButtonDelegate(table.get(), 2, buttons);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));

    // Between two buttons, in the gap the layout leaves.
    const QRect first = delegate->buttonRect(0, 0);
    const QRect second = delegate->buttonRect(0, 1);
    // The gap must be wider than two pixels so that its midpoint, say x 45 for a right edge at 40
    // and a left edge at 50, lies outside both rectangles.
    QVERIFY(second.left() > first.right() + 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint((first.right() + second.left()) / 2, first.center().y()));
    QVERIFY(clicks.calls.isEmpty());

    QVERIFY(!RowButtons::shown(table.get(), 1, QStringLiteral("button1")));
    QVERIFY(RowButtons::shown(table.get(), 0, QStringLiteral("button1")));
    // The click helper reports true for a shown but disabled button, yet no handler runs; the
    // keyboard helper reports false for it.
    QVERIFY(RowButtons::click(table.get(), 2, QStringLiteral("button2")));
    QVERIFY(clicks.calls.isEmpty());
    QVERIFY(!RowButtons::press(table.get(), 2, QStringLiteral("button2")));
    QVERIFY(clicks.calls.isEmpty());

    // A press on one button released on another runs neither.
    const QRect a = RowButtons::rect(table.get(), 0, 0);
    const QRect b = RowButtons::rect(table.get(), 0, 2);
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, a.center());
    QTest::mouseMove(table->viewport(), b.center());
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, b.center());
    QVERIFY(clicks.calls.isEmpty());
}

void TestRowButtonDelegate::keyboardChoosesAndPressesTheRowsButtons()
{
    Clicks clicks;
    auto table = makeTable(3, 150);
    // Three 45-pixel texts with no spacing take 135 of the column's 150 pixels; button 1 is
    // disabled on row 0 only.
    std::vector<RowButton> buttons = makeButtons(&clicks, 3, QSize(45, 30), true);
    buttons[1].enabledOn = [](int row) { return row != 0; };
    auto* delegate = new RowButtonDelegate(table.get(), 2, buttons, 0);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));

    // The helper's way: Tab to the button, Space.
    QVERIFY(RowButtons::press(table.get(), 1, QStringLiteral("button2")));
    QCOMPARE(clicks.calls, (QList<QPair<int, int>>{{2, 1}}));
    // Return presses the chosen button as Space does; button 1 is enabled on row 2.
    QVERIFY(RowButtons::press(table.get(), 2, QStringLiteral("button1"), Qt::Key_Return));
    QCOMPARE(clicks.calls.last(), qMakePair(1, 2));

    // Step by step: entering the cell chooses its first button, Tab and
    // Right step over a disabled one, Left comes back, Tab past the last
    // button leaves the cell as a table's Tab does.
    clicks.calls.clear();
    // From column 1 of row 0 one Tab enters the button column; on row 0 button 1 is disabled, so
    // Right moves from 0 straight to 2.
    table->setCurrentIndex(table->model()->index(0, 1));
    QTest::keyClick(table.get(), Qt::Key_Tab);
    QCOMPARE(table->currentIndex(), table->model()->index(0, 2));
    QCOMPARE(delegate->chosenButton(), 0);
    QTest::keyClick(table.get(), Qt::Key_Right);
    QCOMPARE(delegate->chosenButton(), 2);
    QTest::keyClick(table.get(), Qt::Key_Left);
    QCOMPARE(delegate->chosenButton(), 0);
    QTest::keyClick(table.get(), Qt::Key_Enter);
    QCOMPARE(clicks.calls, (QList<QPair<int, int>>{{0, 0}}));
    // From button 0 the first Tab skips the disabled button 1 and chooses button 2; the second
    // passes the last button and leaves the cell for column 0 of the next row.
    QTest::keyClick(table.get(), Qt::Key_Tab);
    QTest::keyClick(table.get(), Qt::Key_Tab);
    QCOMPARE(table->currentIndex().column(), 0);
    QCOMPARE(table->currentIndex().row(), 1);
    // Backtab into the cell again chooses its last button.
    QTest::keyClick(table.get(), Qt::Key_Backtab);
    QCOMPARE(table->currentIndex(), table->model()->index(0, 2));
    QCOMPARE(delegate->chosenButton(), 2);
    QTest::keyClick(table.get(), Qt::Key_Space);
    QCOMPARE(clicks.calls.last(), qMakePair(2, 0));
    // Down the column the chosen button stays chosen.
    QTest::keyClick(table.get(), Qt::Key_Down);
    QCOMPARE(table->currentIndex(), table->model()->index(1, 2));
    QCOMPARE(delegate->chosenButton(), 2);
}

// The handler empties and refills the table from inside its own click, so the row it was called
// for disappears while the delegate is still handling it. A click on row 4 leaves two rows, a
// press on row 1 still works, and the handler runs twice in all.
void TestRowButtonDelegate::aHandlerMayRefillTheTableFromItsOwnClick()
{
    auto table = makeTable(5, 120);
    QTableWidget* t = table.get();
    int runs = 0;
    RowButton refill;
    refill.objectName = QStringLiteral("refill");
    refill.icon = QStringLiteral(":/img/resources/img/up.png");
    // `runs` is captured by reference, which holds because the handler is called only within this
    // test.
    refill.onClick = [t, &runs](int) {
        ++runs;
        t->setRowCount(0);
        t->setRowCount(2);
    };
    new RowButtonDelegate(t, 2, {refill});
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QVERIFY(RowButtons::click(t, 4, QStringLiteral("refill")));
    QVERIFY(RowButtons::press(t, 1, QStringLiteral("refill")));
    QCOMPARE(runs, 2);
    QCOMPARE(t->rowCount(), 2);
}

void TestRowButtonDelegate::thousandsOfRowsHoldNoWidgets()
{
    Clicks clicks;
    // Five thousand rows would mean thousands of widgets if each row had its own.
    auto table = makeTable(5000, 150);
    new RowButtonDelegate(table.get(), 2, makeButtons(&clicks, 3, QSize(30, 30), false));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    table->scrollToBottom();
    QCoreApplication::processEvents();
    // The hidden stand-ins the buttons are drawn through: one per kind.
    QCOMPARE(table->viewport()->findChildren<QPushButton*>().size(), 3);
    for (QPushButton* stand : table->viewport()->findChildren<QPushButton*>())
        QVERIFY(stand->isHidden());
    // This overload takes the button's index rather than its name; it reaches the last row after
    // the scroll to the bottom.
    QVERIFY(RowButtons::click(table.get(), 4999, 1));
    QCOMPARE(clicks.calls, (QList<QPair<int, int>>{{1, 4999}}));
}

// The style sheet's hover and pressed looks reach the drawn buttons.
void TestRowButtonDelegate::hoverAndPressedAreDrawn()
{
    Clicks clicks;
    auto table = makeTable(2, 150);
    // Rest, hover and pressed each get their own solid colour, so a single pixel tells the state;
    // with no border, the pixel inset by (3, 3) shows the background.
    table->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(0, 0, 255); border: none; }"
                                        "QPushButton:hover { background-color: rgb(0, 255, 0); }"
                                        "QPushButton:pressed { background-color: rgb(255, 0, 0); }"));
    std::vector<RowButton> buttons = makeButtons(&clicks, 1, QSize(45, 30), true);
    // With the text cleared, the sampled pixel cannot fall on a glyph.
    buttons.front().text.clear();
    new RowButtonDelegate(table.get(), 2, buttons);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    const QRect rect = RowButtons::rect(table.get(), 0, 0);
    const QPoint corner = rect.topLeft() + QPoint(3, 3);
    // Each call grabs the viewport afresh, so QTRY_COMPARE keeps sampling until a repaint shows
    // the new colour.
    const auto colourAt = [&](const QPoint& p) { return table->viewport()->grab().toImage().pixelColor(p); };

    QCOMPARE(colourAt(corner), QColor(0, 0, 255));
    // Moves without a held button reach the viewport.
    QVERIFY(table->viewport()->hasMouseTracking());
    QTest::mouseMove(table->viewport(), rect.center());
    QTRY_COMPARE(colourAt(corner), QColor(0, 255, 0));
    QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTRY_COMPARE(colourAt(corner), QColor(255, 0, 0));
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QTRY_COMPARE(colourAt(corner), QColor(0, 255, 0));
    // A press and a release on the same button make one click.
    QCOMPARE(clicks.calls.size(), 1);
    // The other row's button stays at rest.
    const QRect other = RowButtons::rect(table.get(), 1, 0);
    QCOMPARE(colourAt(other.topLeft() + QPoint(3, 3)), QColor(0, 0, 255));
}

// A checkable cell draws its box where a check box widget filling the cell
// drew it, in the same pixels; a click in the box or Space ticks it, a click
// beside it does not.
void TestRowButtonDelegate::checkCellsStandAndTickAsCheckBoxesDid()
{
    // Both tables get the same border, so their frames and viewport offsets match pixel for pixel.
    const QString sheet = QStringLiteral("QTableWidget { border: 1px solid rgb(225, 228, 230); }");
    auto old = makeTable(2, 100);
    old->setStyleSheet(sheet);
    old->setColumnWidth(0, 40);
    // Removing the number items leaves column 0 to the check box widgets alone.
    old->setItem(0, 0, nullptr);
    old->setItem(1, 0, nullptr);
    old->setCellWidget(0, 0, new QCheckBox());
    auto* ticked = new QCheckBox();
    ticked->setChecked(true);
    old->setCellWidget(1, 0, ticked);
    old->show();
    QVERIFY(QTest::qWaitForWindowExposed(old.get()));

    auto drawn = makeTable(2, 100);
    drawn->setStyleSheet(sheet);
    drawn->setColumnWidth(0, 40);
    auto* delegate = new CheckCellDelegate(drawn.get(), 0);
    // As in the old table, row 0 starts unchecked and row 1 checked.
    for (int row = 0; row < 2; ++row) {
        auto* box = new QTableWidgetItem();
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        box->setCheckState(row == 1 ? Qt::Checked : Qt::Unchecked);
        drawn->setItem(row, 0, box);
    }
    drawn->show();
    QVERIFY(QTest::qWaitForWindowExposed(drawn.get()));
    // Whichever window has the focus selects its current cell: neither does.
    for (QTableWidget* t : {old.get(), drawn.get()}) {
        t->clearSelection();
        t->setSelectionMode(QAbstractItemView::NoSelection);
    }
    // The same rectangle covers both rows of column 0 in either table, since their geometry
    // matches.
    const QRect cells = drawn->visualRect(drawn->model()->index(0, 0)) | drawn->visualRect(drawn->model()->index(1, 0));
    QCOMPARE(drawn->viewport()->grab(cells).toImage(), old->viewport()->grab(cells).toImage());
    // A column sized to its contents is as wide as with the widgets.
    for (QTableWidget* t : {old.get(), drawn.get()}) {
        t->horizontalHeader()->hide();
        t->horizontalHeader()->setMinimumSectionSize(1);
        t->resizeColumnToContents(0);
    }
    // Without this a column shrunk to almost nothing in both tables would still pass the
    // comparison.
    QVERIFY(old->columnWidth(0) > 10);
    QCOMPARE(drawn->columnWidth(0), old->columnWidth(0));

    QList<QPair<int, int>> changes;
    // Exactly two changes are expected, the toggle on row 0 and Space on row 1; the click beside
    // the box must add none.
    connect(drawn.get(), &QTableWidget::itemChanged, this,
            [&changes](QTableWidgetItem* item) { changes.append({item->row(), item->checkState()}); });
    RowButtons::toggle(drawn.get(), 0, 0);
    QCOMPARE(RowButtons::checkState(drawn.get(), 0, 0), Qt::Checked);
    const QRect box = delegate->checkRect(1);
    // Eight pixels right of the box, at its vertical centre, lies beside it, so row 1 must stay
    // checked.
    QTest::mouseClick(drawn->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box.right() + 8, box.center().y()));
    QCOMPARE(RowButtons::checkState(drawn.get(), 1, 0), Qt::Checked);
    drawn->setFocus();
    // Space acts on the current cell, (1, 0), turning it from checked to unchecked.
    drawn->setCurrentCell(1, 0);
    QTest::keyClick(drawn.get(), Qt::Key_Space);
    QCOMPARE(RowButtons::checkState(drawn.get(), 1, 0), Qt::Unchecked);
    QCOMPARE(changes, (QList<QPair<int, int>>{{0, Qt::Checked}, {1, Qt::Unchecked}}));
}

QTEST_MAIN(TestRowButtonDelegate)
#include "tst_rowbuttondelegate.moc"
