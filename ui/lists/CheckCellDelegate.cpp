#include "ui/lists/CheckCellDelegate.h"

#include "ui/lists/TableCells.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CheckCellDelegate::CheckCellDelegate(QAbstractItemView* itemView, int column)
    : QStyledItemDelegate(itemView), view(itemView), checkColumn(column)
{
    // Parented to the viewport so the view's style sheets reach it; the QPointer turns null if the
    // viewport deletes it.
    stamp = new QCheckBox(view->viewport());
    TableCells::makeStandIn(stamp);
    view->setItemDelegateForColumn(checkColumn, this);
}

QRect CheckCellDelegate::checkRect(const QRect& cell) const
{
    if (!stamp)
        return {};
    stamp->ensurePolished();
    QStyleOptionButton box;
    box.initFrom(stamp);
    box.rect = cell;
    // The style decides where in the cell the indicator sits; the result is in the same
    // coordinates as `cell`.
    return stamp->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &box, stamp);
}

QRect CheckCellDelegate::checkRect(int row) const
{
    // Row 5 of a five-row model, or a view without a model, gives an empty rectangle.
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return {};
    const QRect cell = view->visualRect(view->model()->index(row, checkColumn));
    return cell.isValid() ? checkRect(cell) : QRect();
}

void CheckCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The box is drawn by paint(), where the check box widget had it.
    option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
}

void CheckCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The base draws background, selection and text; initStyleOption removed its own indicator, so
    // the box is drawn once.
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid() || !stamp)
        return;
    stamp->ensurePolished();
    QStyleOptionButton box;
    box.initFrom(stamp);
    box.rect = checkRect(option.rect);
    // Focus and hover taken over from the hidden widget are cleared, and enabled comes from the
    // item's flags instead.
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Enabled);
    if (index.flags() & Qt::ItemIsEnabled)
        box.state |= QStyle::State_Enabled;
    // Any other value, Unchecked included, draws an empty box.
    switch (static_cast<Qt::CheckState>(state.toInt())) {
    case Qt::Checked:
        box.state |= QStyle::State_On;
        break;
    case Qt::PartiallyChecked:
        box.state |= QStyle::State_NoChange;
        break;
    default:
        box.state |= QStyle::State_Off;
        break;
    }
    stamp->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, stamp);
}

QSize CheckCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    if (!stamp || !index.data(Qt::CheckStateRole).isValid())
        return own;
    stamp->ensurePolished();
    // expandedTo keeps the larger of each dimension: a 40x20 hint and a 16x24 box give 40x24.
    return own.expandedTo(stamp->sizeHint());
}

bool CheckCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    const Qt::ItemFlags flags = model->flags(index);
    // Returning false leaves the event to the view's default handling.
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Uses the same rectangle paint drew into, so a click on the cell's text beside the box is
        // not taken.
        if (mouse->button() != Qt::LeftButton || !checkRect(option.rect).contains(mouse->pos()))
            return false;
        // Press and double click are taken (the row is not selected by a
        // tick); the release ticks.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // PartiallyChecked goes to Checked; only Checked goes to Unchecked.
    const Qt::CheckState next =
        static_cast<Qt::CheckState>(state.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    // A model that refuses the change leaves the event unhandled.
    return model->setData(index, next, Qt::CheckStateRole);
}
