// The drawn choice boxes on their own: they stand and look where a combo
// box widget filling the cell stood, under the same style sheet; a cell
// without choices stays an ordinary cell.

#include "ComboCells.h"

#include "ui/lists/ComboCellDelegate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace
{
// Places a table whose third column holds a real QComboBox inside a margin-free layout next to one
// that paints that column through ComboCellDelegate, both built by makeTable under the same style
// sheet. The drawn box must occupy the same rectangle and produce identical pixels at two row
// heights. A second test checks that a cell without a ChoicesRole list is not reported as a choice
// by ComboCells, gets no box rectangle, and is edited with the table's ordinary line editor.
const QStringList CHOICES{QStringLiteral("请选择"), QStringLiteral("备注"), QStringLiteral("姓名")};

// The run dialog's rules for combo boxes and its table.
const QString STYLE = QStringLiteral(
    "QComboBox { background-color: #ffffff; border: 1px solid #ebecf0; font: 12pt \"国标黑体\"; "
    "selection-background-color: rgb(33, 99, 252); selection-color: #ffffff; }\n"
    "QComboBox::drop-down { width: 32px; border: none; }\n"
    "QComboBox::down-arrow { image: url(:/dialog/resources/ui2/combo-arrow-down.png); }\n"
    "QTableWidget { gridline-color: rgb(225, 228, 230); border: 1px solid rgb(225, 228, 230); }");

// The fixed size and column widths make both tables lay out the third column identically; the row
// height is left to the caller. Column 0 holds 1-based row numbers.
std::unique_ptr<QTableWidget> makeTable(int rows, int rowHeight)
{
    auto table = std::make_unique<QTableWidget>(rows, 3);
    table->setStyleSheet(STYLE);
    table->resize(600, 300);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->setColumnWidth(0, 60);
    table->setColumnWidth(1, 150);
    table->setColumnWidth(2, 180);
    for (int r = 0; r < rows; ++r)
        table->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    return table;
}
}

class TestComboCellDelegate : public QObject
{
    Q_OBJECT

private slots:
    void drawnBoxStandsAndLooksAsTheWidgetDid_data();
    void drawnBoxStandsAndLooksAsTheWidgetDid();
    void cellWithoutChoicesIsAnOrdinaryCell();
};

void TestComboCellDelegate::drawnBoxStandsAndLooksAsTheWidgetDid_data()
{
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("default rows, a field") << 30 << QStringLiteral("姓名");
    QTest::newRow("default rows, unmapped") << 30 << QStringLiteral("请选择");
    // A 20-pixel row is lower than the combo box would like, so this row checks that the drawn box
    // is squeezed the same way the widget was.
    QTest::newRow("rows lower than the box") << 20 << QStringLiteral("备注");
}

void TestComboCellDelegate::drawnBoxStandsAndLooksAsTheWidgetDid()
{
    QFETCH(int, rowHeight);
    QFETCH(QString, chosen);

    // The old way: a combo box in a margin-free layout filling the cell.
    auto old = makeTable(2, rowHeight);
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    // With zero margins the combo box fills the cell exactly as the layout sizes it.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QComboBox(cell);
    layout->addWidget(box);
    box->addItems(CHOICES);
    box->setCurrentText(chosen);
    old->setCellWidget(0, 2, cell);
    old->show();
    QVERIFY(QTest::qWaitForWindowExposed(old.get()));

    // The drawn way.
    auto drawn = makeTable(2, rowHeight);
    auto* delegate = new ComboCellDelegate(drawn.get(), 2);
    auto* item = new QTableWidgetItem(chosen);
    // The item's text is the chosen entry, and its ChoicesRole data carries the list the drawn box
    // offers.
    item->setData(ComboCellDelegate::ChoicesRole, CHOICES);
    drawn->setItem(0, 2, item);
    drawn->show();
    QVERIFY(QTest::qWaitForWindowExposed(drawn.get()));

    // The widget's top-left corner mapped into the old viewport, combined with the widget's own
    // size; the drawn box's rectangle for row 0 must equal it.
    const QRect was(box->mapTo(old->viewport(), QPoint(0, 0)), box->size());
    QCOMPARE(delegate->boxRect(0), was);
    const QRect cellRect = drawn->visualRect(drawn->model()->index(0, 2));
    // The same cell rectangle is grabbed from both viewports, and QImage equality compares them
    // pixel by pixel.
    const QImage before = old->viewport()->grab(cellRect).toImage();
    const QImage after = drawn->viewport()->grab(cellRect).toImage();
    QCOMPARE(after, before);
    QCOMPARE(drawn->viewport()->findChildren<QComboBox*>().size(), 1); // the stand-in
}

void TestComboCellDelegate::cellWithoutChoicesIsAnOrdinaryCell()
{
    auto table = makeTable(2, 30);
    // The delegate is created for column 2, but row 1's item has no ChoicesRole data.
    new ComboCellDelegate(table.get(), 2);
    table->setItem(1, 2, new QTableWidgetItem(QStringLiteral("文字")));
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QVERIFY(!ComboCells::isChoice(table.get(), 1, 2));
    QVERIFY(ComboCells::rect(table.get(), 1, 2).isEmpty());

    // Edited as text, as any cell of the table.
    table->setFocus();
    table->setCurrentCell(1, 2);
    // F2 is an edit key for the table's default edit triggers, which opens the editor on the
    // current cell.
    QTest::keyClick(table.get(), Qt::Key_F2);
    auto* edit = qobject_cast<QLineEdit*>(table->indexWidget(table->model()->index(1, 2)));
    QVERIFY(edit);
    edit->setText(QStringLiteral("新文字"));
    QTest::keyClick(edit, Qt::Key_Return);
    // QTRY_COMPARE polls, since the committed text may reach the item only after further events.
    QTRY_COMPARE(table->item(1, 2)->text(), QStringLiteral("新文字"));
}

QTEST_MAIN(TestComboCellDelegate)
#include "tst_combocelldelegate.moc"
