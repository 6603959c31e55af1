#include "ui/lists/ComboCellDelegate.h"

#include "ui/lists/TableCells.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace
{
// Set on an editor once its list has been dropped down.
const char* const LIST_SHOWN = "comboCellListShown";
}

ComboCellDelegate::ComboCellDelegate(QAbstractItemView* itemView, int column)
    : QStyledItemDelegate(itemView), view(itemView), comboColumn(column)
{
    // A stand-in under the viewport, where the row widgets used to be, so
    // that the same style-sheet rules reach it.
    stamp = new QComboBox(view->viewport());
    TableCells::makeStandIn(stamp);
    view->setItemDelegateForColumn(comboColumn, this);
}

bool ComboCellDelegate::isChoiceCell(const QModelIndex& index)
{
    return index.isValid() && index.data(ChoicesRole).isValid();
}

QComboBox* ComboCellDelegate::polishedStamp() const
{
    if (stamp)
        stamp->ensurePolished();
    return stamp;
}

QRect ComboCellDelegate::boxRect(const QRect& cell) const
{
    QComboBox* stand = polishedStamp();
    if (!stand || !view)
        return {};
    // Where the view put a widget that filled the cell: the cell's text
    // rectangle, decoration taken as selected.
    QStyleOptionViewItem item;
    item.initFrom(view);
    item.rect = cell;
    item.showDecorationSelected = true;
    const QRect slot = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
    // A combo box keeps its height in a margin-free box layout (fixed
    // vertical policy) and is centred; it takes the whole width.
    const int height = std::min(slot.height(), stand->sizeHint().height());
    return {slot.x(), slot.y() + (slot.height() - height) / 2, slot.width(), height};
}

QRect ComboCellDelegate::boxRect(int row) const
{
    if (!view || !view->model() || row < 0 || row >= view->model()->rowCount())
        return {};
    const QRect cell = view->visualRect(view->model()->index(row, comboColumn));
    return cell.isValid() ? boxRect(cell) : QRect();
}

void ComboCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isChoiceCell(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell as the table draws it (background, selection), without its
    // text: the box shows it.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    cell.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* cellStyle = widget ? widget->style() : view->style();
    cellStyle->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QComboBox* stand = polishedStamp();
    if (!stand)
        return;
    // As QComboBox::paintEvent draws a closed, not editable box.
    QStyleOptionComboBox box;
    box.initFrom(stand);
    box.rect = boxRect(option.rect);
    box.editable = false;
    box.frame = true;
    box.currentText = index.data(Qt::DisplayRole).toString();
    box.iconSize = stand->iconSize();
    box.subControls = QStyle::SC_All;
    box.activeSubControls = QStyle::SC_None;
    box.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On
                   | QStyle::State_Enabled);
    if (index.flags() & Qt::ItemIsEnabled)
        box.state |= QStyle::State_Enabled;
    if (option.state & QStyle::State_Active)
        box.state |= QStyle::State_Active;
    painter->save();
    painter->setFont(stand->font());
    painter->setPen(stand->palette().color(QPalette::Text));
    stand->style()->drawComplexControl(QStyle::CC_ComboBox, &box, painter, stand);
    stand->style()->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, stand);
    painter->restore();
}

QSize ComboCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QSize own = QStyledItemDelegate::sizeHint(option, index);
    QComboBox* stand = polishedStamp();
    if (!stand || !isChoiceCell(index))
        return own;
    return own.expandedTo(QSize(own.width(), stand->sizeHint().height()));
}

QWidget* ComboCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (!isChoiceCell(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editor = new QComboBox(parent);
    editor->addItems(index.data(ChoicesRole).toStringList());
    // Knows when its list is dropped down (see eventFilter).
    editor->view()->installEventFilter(const_cast<ComboCellDelegate*>(this));
    auto* self = const_cast<ComboCellDelegate*>(this);
    connect(editor, QOverload<int>::of(&QComboBox::activated), self, [self, editor](int) {
        emit self->commitData(editor);
        if (editor->property(LIST_SHOWN).toBool())
            emit self->closeEditor(editor);
    });
    return editor;
}

void ComboCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box || !isChoiceCell(index)) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const int at = box->findText(index.data(Qt::DisplayRole).toString());
    if (at >= 0)
        box->setCurrentIndex(at);
}

void ComboCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box || !isChoiceCell(index)) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (box->currentIndex() >= 0 && box->currentText() != index.data(Qt::DisplayRole).toString())
        model->setData(index, box->currentText(), Qt::EditRole);
}

void ComboCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    if (!isChoiceCell(index)) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    // Over the drawn box: opening the editor changes nothing the user sees.
    editor->setGeometry(boxRect(option.rect));
}

bool ComboCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease || !view || !isChoiceCell(index)
        || !(model->flags(index) & Qt::ItemIsEnabled) || !(model->flags(index) & Qt::ItemIsEditable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton || !boxRect(option.rect).contains(mouse->pos()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A click on the box (the press made the cell current): the editor
    // opens with its list, as a combo box opens on a click.
    view->edit(index);
    if (auto* box = qobject_cast<QComboBox*>(view->indexWidget(index)))
        box->showPopup();
    return true;
}

bool ComboCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // An editor's list: watched only for being shown; its keys and focus
    // are its own, not an editor's.
    if (qobject_cast<QAbstractItemView*>(watched) && watched != view.data()) {
        if (event->type() == QEvent::Show) {
            for (QObject* up = watched->parent(); up; up = up->parent()) {
                if (qobject_cast<QComboBox*>(up)) {
                    up->setProperty(LIST_SHOWN, true);
                    break;
                }
            }
        }
        return false;
    }
    // An editor whose own list drops down keeps editing: the list takes the
    // focus for a while and gives it back. So does an editor whose window
    // loses the activation (to another window, or as a closed list's popup
    // goes): it ends when the focus moves on within its window.
    if (event->type() == QEvent::FocusOut) {
        auto* box = qobject_cast<QComboBox*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (box && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || box->view()->isVisible()))
            return false;
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}
