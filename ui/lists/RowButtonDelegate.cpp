/*
 * Paints a row of push buttons into every cell of one table column and turns mouse presses and
 * keys on that column into calls of each button's handler with the row. Drawing, hit tests and
 * keyboard steps all go through buttonRect, which lays the shown buttons out as a fixed-size box
 * layout would, so what is painted is what is clicked. One hidden push button per kind lends the
 * style and the style-sheet look. Hover, press and keyboard choice are kept in persistent indexes.
 * The filters on the viewport (mouse) and on the view (keys) update them, and each change repaints
 * only the cells involved.
 */
#include "ui/lists/RowButtonDelegate.h"

#include "ui/lists/ListRowButtons.h"
#include "ui/lists/TableCells.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

RowButtonDelegate::RowButtonDelegate(QAbstractItemView* itemView, int column, std::vector<RowButton> rowButtons,
                                     int buttonSpacing, Placement buttonPlacement)
    : QStyledItemDelegate(itemView),
      view(itemView),
      buttonColumn(column),
      buttons(std::move(rowButtons)),
      spacing(buttonSpacing),
      placement(buttonPlacement)
{
    // Entry i of stamps belongs to entry i of buttons; stamp(i) relies on that order.
    for (const RowButton& rowButton : buttons) {
        // A stand-in under the viewport, where the row widgets used to be, so
        // that the same style-sheet rules reach it.
        auto* stand = new QPushButton(rowButton.text, view->viewport());
        stand->setObjectName(rowButton.objectName);
        if (!rowButton.icon.isEmpty())
            stand->setIcon(listRowIcon(rowButton.icon));
        stand->setFixedSize(rowButton.size);
        TableCells::makeStandIn(stand);
        stamps.append(stand);
    }
    view->setItemDelegateForColumn(buttonColumn, this);
    // Hover looks need the mouse's moves without a button held.
    view->setMouseTracking(true);
    watchedViewport = view->viewport();
    watchedView = view;
    // Mouse events reach the viewport and key events the view itself; eventFilter passes each kind
    // on only from its own object.
    view->viewport()->installEventFilter(this);
    view->installEventFilter(this);
    // Without a selection model onCurrentChanged never runs; chosenButton then falls back to the
    // first enabled button of the current cell.
    if (view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &RowButtonDelegate::onCurrentChanged);
}

RowButtonDelegate::~RowButtonDelegate() = default;

int RowButtonDelegate::buttonIndex(const QString& objectName) const
{
    // When two buttons share an object name, the first one wins.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].objectName == objectName)
            return static_cast<int>(i);
    return -1;
}

bool RowButtonDelegate::isShown(int row, int index) const
{
    if (index < 0 || index >= buttonCount())
        return false;
    const RowButton& rowButton = buttons[static_cast<size_t>(index)];
    return !rowButton.shownOn || rowButton.shownOn(row);
}

bool RowButtonDelegate::isEnabled(int row, int index) const
{
    // An enabled button is always a shown one, so a hidden button reads as disabled even with no
    // enabledOn.
    if (!isShown(row, index))
        return false;
    const RowButton& rowButton = buttons[static_cast<size_t>(index)];
    return !rowButton.enabledOn || rowButton.enabledOn(row);
}

int RowButtonDelegate::layoutSpacing() const
{
    // A set spacing is used as is. With the view gone, an unset (negative) spacing becomes 0.
    if (spacing >= 0 || !view)
        return std::max(0, spacing);
    QStyle* style = view->viewport()->style();
    int gap = style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, view->viewport());
    // Some styles give no horizontal layout spacing (a negative metric); then the spacing between
    // two push buttons is asked for, as a box layout does.
    if (gap < 0)
        gap = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal, nullptr,
                                   view->viewport());
    return std::max(0, gap);
}

QRect RowButtonDelegate::buttonRect(const QRect& cell, int row, int index) const
{
    if (!isShown(row, index))
        return {};
    // The arithmetic of a box layout with fixed-size items. When the cell is
    // wide enough they keep their widths, and what is left over goes in equal
    // shares to the gaps before, between and after them (to a closing stretch
    // instead, when packed left). When it is too narrow, the layout shrinks
    // the gaps in proportion and gives each button a slot narrower than the
    // button, which stands at its slot's left edge and overlaps the next
    // (in a cell narrower than the buttons less their spacing, a pixel may
    // part this from a layout's own rounding).
    std::vector<int> slotWidths;
    std::vector<int> indexes;
    // Hidden buttons are left out of both lists, so the layout closes up around them; indexes maps
    // each slot back to its button.
    for (int i = 0; i < buttonCount(); ++i) {
        if (!isShown(row, i))
            continue;
        slotWidths.push_back(buttons[static_cast<size_t>(i)].size.width());
        indexes.push_back(i);
    }
    const int shown = static_cast<int>(slotWidths.size());
    int gap = layoutSpacing();
    int widths = 0;
    for (int width : slotWidths)
        widths += width;
    // Example: two 30-pixel buttons with a 6-pixel gap need 30 + 30 + 6 = 66 pixels.
    const int needed = widths + gap * (shown - 1);
    int share = 0;
    if (cell.width() >= needed) {
        // Spread in a 100-pixel cell: share = (100 - 66) / 3 = 11, so the buttons start at 11 and
        // 58 and leave 12 on the right (the division's remainder goes to the last gap).
        if (placement == Spread)
            share = (cell.width() - needed) / (shown + 1);
    } else {
        // The gap shrinks by the cell's part of the needed width: a 51-pixel cell gives 6 * 51 /
        // 66 = 4.
        gap = needed > 0 ? gap * cell.width() / needed : 0;
        // A closing stretch is one more item, of no minimum width.
        std::vector<int> minimums = slotWidths;
        if (placement == PackLeft)
            minimums.push_back(0);
        const int count = static_cast<int>(minimums.size());
        std::sort(minimums.begin(), minimums.end());
        const int room = cell.width() - gap * (shown - 1);
        int sum = 0;
        int used = 0;
        int current = 0;
        int at = 0;
        // The widths are sorted and a level is raised through them. At each level, used is the
        // smaller widths in full plus the level once for each width at or above it, until that
        // reaches the room.
        while (at < count && used < room) {
            current = minimums[static_cast<size_t>(at)];
            used = sum + current * (count - at);
            sum += current;
            ++at;
        }
        // The loop has gone one past the level that reached the room. The items from at on are the
        // ones the cap cuts, and the deficit is what they must give up together.
        --at;
        // With 30 and 30 in the 51-pixel cell: room = 51 - 4 = 47, the first step gives used = 60,
        // so deficit = 13 over 2 items: perItem 6, remainder 1, cap 24.
        const int deficit = used - room;
        const int items = count - at;
        const int perItem = deficit / items;
        const int remainder = deficit % items;
        const int cap = current - perItem;
        int rest = 0;
        // The remainder is handed out one pixel at a time by an error counter. In the example the
        // first slot keeps 24 and the second gets 23, and 24 + 4 + 23 fills the 51 pixels. Buttons
        // narrower than the cap keep their width.
        for (int& width : slotWidths) {
            int most = cap;
            rest += remainder;
            if (rest >= items) {
                --most;
                rest -= items;
            }
            width = std::min(width, most);
        }
    }
    // Each slot is followed by the gap and a share. A slot shrunk below its button's width leaves
    // the full-size button overlapping the next one.
    int x = cell.x() + share;
    for (int i = 0; i < shown; ++i) {
        const QSize size = buttons[static_cast<size_t>(indexes[static_cast<size_t>(i)])].size;
        if (indexes[static_cast<size_t>(i)] == index)
            return {QPoint(x, cell.y() + (cell.height() - size.height()) / 2), size};
        x += slotWidths[static_cast<size_t>(i)] + gap + share;
    }
    return {};
}

QRect RowButtonDelegate::buttonRect(int row, int index) const
{
    // A row outside the model gives an empty rectangle. So does an invalid cell rectangle from the
    // view.
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return {};
    const QRect cell = view->visualRect(view->model()->index(row, buttonColumn));
    return cell.isValid() ? buttonRect(cell, row, index) : QRect();
}

int RowButtonDelegate::buttonAt(const QModelIndex& index, const QPoint& viewportPos) const
{
    if (!view || !index.isValid() || index.column() != buttonColumn)
        return -1;
    const QRect cell = view->visualRect(index);
    // In a cell too narrow for its buttons they overlap; the lower index is found first and takes
    // the click.
    for (int i = 0; i < buttonCount(); ++i)
        if (buttonRect(cell, index.row(), i).contains(viewportPos))
            return i;
    return -1;
}

int RowButtonDelegate::stepChoice(int from, int step, int row) const
{
    // The search starts one step past `from`. With from = -1 and step 1 it finds the first enabled
    // button; with from = buttonCount() and step -1 it finds the last. Hidden and disabled buttons
    // are skipped.
    for (int i = from + step; i >= 0 && i < buttonCount(); i += step)
        if (isEnabled(row, i))
            return i;
    return -1;
}

int RowButtonDelegate::chosenButton() const
{
    if (!view)
        return -1;
    const QModelIndex current = view->currentIndex();
    if (!current.isValid() || current.column() != buttonColumn)
        return -1;
    // The remembered choice counts only for the cell it was made in, and only while it is still
    // enabled there. Otherwise the first enabled button is taken, or -1 when there is none.
    if (chosenIndex == current && isEnabled(current.row(), chosen))
        return chosen;
    return stepChoice(-1, 1, current.row());
}

void RowButtonDelegate::activate(int row, int index)
{
    // The row and the button are checked again because a key or a release can come after the model
    // has changed.
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount() || !isEnabled(row, index))
        return;
    // A copy: the handler may refill the table or even end this delegate.
    const std::function<void(int)> handler = buttons[static_cast<size_t>(index)].onClick;
    if (handler)
        handler(row);
}

QPushButton* RowButtonDelegate::stamp(int index) const
{
    // value() gives null for an index past the list or for a button already destroyed. Polishing
    // applies the style sheet before the font and looks are copied.
    QPushButton* stand = stamps.value(index);
    if (stand)
        stand->ensurePolished();
    return stand;
}

void RowButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell as the table draws it (background, selection), without the
    // cell's focus frame: the chosen button carries the focus instead.
    QStyleOptionViewItem cell = option;
    cell.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, cell, index);

    const int row = index.row();
    const bool focused = (option.state & QStyle::State_HasFocus) && view && view->hasFocus();
    // Focus is drawn only in the current cell, and only while the view holds the keyboard.
    const int chosenHere = focused ? chosenButton() : -1;
    for (int i = 0; i < buttonCount(); ++i) {
        const QRect rect = buttonRect(option.rect, row, i);
        QPushButton* stand = stamp(i);
        if (rect.isEmpty() || !stand)
            continue;
        QStyleOptionButton button;
        button.initFrom(stand);
        button.rect = rect;
        button.text = stand->text();
        button.icon = stand->icon();
        button.iconSize = stand->iconSize();
        button.features = QStyleOptionButton::None;
        // initFrom copies the hidden button's own state, which says nothing about this row, so
        // these flags are cleared and set again from the row below.
        button.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken
                          | QStyle::State_On | QStyle::State_Enabled);
        if (isEnabled(row, i))
            button.state |= QStyle::State_Enabled;
        if (option.state & QStyle::State_Active)
            button.state |= QStyle::State_Active;
        // Sunken only while the mouse is still over the pressed button of this very cell; dragged
        // off, it draws raised again.
        const bool down = pressedButton == i && pressedInside && pressedIndex == index;
        button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        if (hoverButton == i && hoverIndex == index && (button.state & QStyle::State_Enabled))
            button.state |= QStyle::State_MouseOver;
        // KeyboardFocusChange lets styles draw the focus frame they keep for keyboard focus.
        if (i == chosenHere)
            button.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        // Saved and restored so the button's font does not reach the cells drawn later.
        painter->save();
        painter->setFont(stand->font());
        // Drawn by the hidden button's style, with that button as the widget, so its style-sheet
        // rules apply.
        stand->style()->drawControl(QStyle::CE_PushButton, &button, painter, stand);
        painter->restore();
    }
}

QSize RowButtonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    int width = 0;
    int height = 0;
    int shown = 0;
    for (int i = 0; i < buttonCount(); ++i) {
        if (!isShown(index.row(), i))
            continue;
        ++shown;
        width += buttons[static_cast<size_t>(i)].size.width();
        height = std::max(height, buttons[static_cast<size_t>(i)].size.height());
    }
    // The buttons and gaps with no share, the same width as `needed` in buttonRect; a row with no
    // shown button asks for 0 by 0.
    return {width + layoutSpacing() * std::max(0, shown - 1), height};
}

void RowButtonDelegate::updateCell(const QPersistentModelIndex& index) const
{
    // Only the cell's rectangle is repainted. An index whose row has gone is invalid and is
    // skipped.
    if (view && index.isValid())
        view->viewport()->update(view->visualRect(index));
}

void RowButtonDelegate::setHover(const QModelIndex& index, int button)
{
    // Every mouse move comes here, so nothing is repainted when nothing changed.
    if (hoverIndex == index && hoverButton == button)
        return;
    const QPersistentModelIndex was = hoverIndex;
    // Over a cell but off its buttons, no hover index is kept.
    hoverIndex = button >= 0 ? QPersistentModelIndex(index) : QPersistentModelIndex();
    hoverButton = button;
    // Both the old cell and the new one are repainted, so the hover look leaves one and appears on
    // the other.
    updateCell(was);
    updateCell(hoverIndex);
}

void RowButtonDelegate::onCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (current.isValid() && current.column() == buttonColumn) {
        // Up and down the column (by key, or a row that follows its moved
        // step) the same button stays chosen.
        const int kept = previous.isValid() && previous.column() == buttonColumn && previous != current ? chosen : -1;
        chosenIndex = current;
        if (kept >= 0 && isEnabled(current.row(), kept))
            chosen = kept;
        else
            chosen = enteringBackwards ? stepChoice(buttonCount(), -1, current.row())
                                       : stepChoice(-1, 1, current.row());
    }
    // The direction counts for one move of the current cell only.
    enteringBackwards = false;
    updateCell(previous);
    updateCell(current);
}

bool RowButtonDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Only the events the buttons answer are looked at. While the view is
    // being destroyed its viewport still sends others, and the view is then
    // no longer a view: it must not be reached as one.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Leave:
        if (watched == watchedViewport)
            return mouseEvent(event);
        break;
    case QEvent::KeyPress:
        if (watched == watchedView)
            return keyEvent(event);
        break;
    default:
        break;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

bool RowButtonDelegate::mouseEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Presses of other mouse buttons go on to the view.
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = view->indexAt(mouse->pos());
        const int hit = buttonAt(index, mouse->pos());
        // Off the buttons, the view gets the press and selects as usual.
        if (hit < 0)
            return false;
        // A disabled button swallows the click, as a disabled widget did.
        if (!isEnabled(index.row(), hit))
            return true;
        // The press is kept from the view, so a click on a button does not select or change the
        // current cell. A double click counts as one more press.
        pressedIndex = index;
        pressedButton = hit;
        pressedInside = true;
        updateCell(pressedIndex);
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view->indexAt(mouse->pos());
        const int hit = buttonAt(index, mouse->pos());
        // Hover follows every move, whether a button is held or not.
        setHover(index, hit);
        if (pressedButton < 0)
            return false;
        // Leaving the pressed button draws it raised, and coming back presses it again, as a push
        // button does.
        const bool inside = index == pressedIndex && hit == pressedButton;
        if (inside != pressedInside) {
            pressedInside = inside;
            updateCell(pressedIndex);
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (pressedButton < 0 || mouse->button() != Qt::LeftButton)
            return false;
        // The press is cleared before the handler runs, because the handler may refill the table
        // or end this delegate. Only a release over the same button of the same cell runs it.
        const QPersistentModelIndex pressed = pressedIndex;
        const int button = pressedButton;
        pressedIndex = QPersistentModelIndex();
        pressedButton = -1;
        pressedInside = false;
        updateCell(pressed);
        // A row removed meanwhile takes its press with it.
        if (pressed.isValid() && view->indexAt(mouse->pos()) == pressed && buttonAt(pressed, mouse->pos()) == button)
            activate(pressed.row(), button);
        return true;
    }
    case QEvent::Leave:
        // Leaving the viewport clears the hover, and the event still goes on.
        setHover(QModelIndex(), -1);
        return false;
    default:
        return false;
    }
}

bool RowButtonDelegate::keyEvent(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is let through because Backtab comes with it, and Keypad so the keypad's Enter counts.
    // Any other modifier leaves the key to the view.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    const bool forward = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Right;
    const bool backward = key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Left;
    const bool press = key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                       || key->key() == Qt::Key_Select;
    const QModelIndex current = view->currentIndex();
    // This is also -1 in a cell of this column with no enabled button, so the keys pass on to the
    // table.
    const int here = chosenButton();
    if (here < 0) {
        // Not in this column: the table moves on; remember the direction so
        // that a cell entered backwards chooses its last button.
        enteringBackwards = backward;
        return false;
    }
    if (press) {
        activate(current.row(), here);
        return true;
    }
    // Other keys, such as Up and Down, go to the view; onCurrentChanged then keeps the chosen
    // button.
    if (!forward && !backward)
        return false;
    const int next = stepChoice(here, forward ? 1 : -1, current.row());
    // Past the first or last enabled button the table takes the key and moves to the next cell.
    if (next < 0) {
        enteringBackwards = backward;
        return false;
    }
    // The choice is tied to this cell so that chosenButton keeps it.
    chosenIndex = current;
    chosen = next;
    updateCell(chosenIndex);
    return true;
}
