#pragma once

#include <QAbstractItemView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>
#include <QVector>

#include <functional>
#include <vector>

class QPushButton;
class QStyleOptionButton;

// One button of a list row, as the row-button delegate draws it.
struct RowButton
{
    // Names the button for tests (RowButtonDelegate::buttonIndex) and for
    // style-sheet rules: the button is drawn as a push button of this name.
    QString objectName;
    // A picture of the program's resources; empty for a text button.
    QString icon;
    QString text;
    QSize size{30, 30};
    // Run with the row whose button was clicked or activated by key.
    std::function<void(int row)> onClick;
    // Optional: whether the button is shown in, or may be pressed on, a row.
    // Unset means always. A hidden button takes no room, as a hidden widget
    // takes none in a box layout.
    std::function<bool(int row)> shownOn;
    std::function<bool(int row)> enabledOn;
};

// Draws the buttons of every row of one column of a table and turns a click
// in a button's rectangle into its handler call with that row. The rows hold
// no widget: a table of cell widgets costs Qt time that grows with the
// square of their number, a painted column costs a screenful of drawing.
//
// Looks: the buttons are painted by the view's style as push buttons under
// the style sheets that reach the view, through one hidden stand-in button
// per kind (a child of the viewport, never shown). Hover and pressed states
// come from the mouse as for a real button; the view tracks the mouse.
//
// Places: the buttons sit as fixed-size buttons sit in a margin-free
// horizontal box layout filling the cell. `Spread` is such a layout as is:
// the width the buttons leave over is shared out evenly before, between and
// after them. `PackLeft` ends the layout with a stretch: the buttons stand at
// the cell's left edge. Vertically each button is centred in the cell.
//
// Keyboard, as in a Qt table: the current cell of the button column has one
// chosen button, drawn with focus while the view has the keyboard. Tab and
// Right choose the next button of the cell, Backtab and Left the previous
// one; past the cell's first or last button the keys move on to the next
// cell as the table always does (entering the cell from the right or with
// Backtab chooses its last button, otherwise its first; moving up or down
// the column keeps the chosen button). Space, Enter and Return run the
// chosen button.
class RowButtonDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum Placement { Spread, PackLeft };

    // Draws `buttons` in `column` of `view` and becomes that column's
    // delegate (a child of the view). `spacing` < 0 takes the style's layout
    // spacing, as a box layout does when none is set. Made once the view has
    // its model (it follows the current cell through the selection model).
    RowButtonDelegate(QAbstractItemView* view, int column, std::vector<RowButton> buttons, int spacing = -1,
                      Placement placement = Spread);
    ~RowButtonDelegate() override;

    int column() const { return buttonColumn; }
    int buttonCount() const { return static_cast<int>(buttons.size()); }
    // The index of the button with that object name, or -1.
    int buttonIndex(const QString& objectName) const;
    const RowButton& button(int index) const { return buttons.at(static_cast<size_t>(index)); }
    bool isShown(int row, int index) const;
    bool isEnabled(int row, int index) const;

    // The button's rectangle within a cell rectangle (empty when hidden).
    QRect buttonRect(const QRect& cell, int row, int index) const;
    // The button's rectangle in viewport coordinates, where the view draws
    // the row now (empty when the row or button is not shown).
    QRect buttonRect(int row, int index) const;
    // The button under a viewport point in that row's cell, or -1.
    int buttonAt(const QModelIndex& index, const QPoint& viewportPos) const;

    // The button chosen by keyboard in the current cell, or -1 when the
    // current cell is not in this column.
    int chosenButton() const;
    // Runs the button's handler for the row, as a click would (nothing
    // when the button is hidden or disabled on that row).
    void activate(int row, int index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int layoutSpacing() const;
    QPushButton* stamp(int index) const;
    void updateCell(const QPersistentModelIndex& index) const;
    void setHover(const QModelIndex& index, int button);
    bool mouseEvent(QEvent* event);
    bool keyEvent(QEvent* event);
    int stepChoice(int from, int step, int row) const;
    void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);

    QPointer<QAbstractItemView> view;
    // The watched objects as plain objects, compared without a cast.
    QPointer<QObject> watchedViewport;
    QPointer<QObject> watchedView;
    int buttonColumn;
    std::vector<RowButton> buttons;
    int spacing;
    Placement placement;
    // The stand-in buttons, one per kind: drawn through, never shown.
    mutable QVector<QPointer<QPushButton>> stamps;

    QPersistentModelIndex hoverIndex;
    int hoverButton = -1;
    QPersistentModelIndex pressedIndex;
    int pressedButton = -1;
    bool pressedInside = false;
    QPersistentModelIndex chosenIndex;
    int chosen = -1;
    // The last key that moved the current cell went backwards.
    bool enteringBackwards = false;
};
