#pragma once

#include <QAbstractItemView>
#include <QPointer>
#include <QStyledItemDelegate>

class QCheckBox;

// The check box of a list row as a checkable cell (Qt::ItemIsUserCheckable),
// drawn where a check box widget filling the cell drew its box: at the
// cell's left edge, centred in its height, through one hidden stand-in check
// box (a child of the viewport) so that the same style sheets reach it. A
// click in the box or Space on the current cell ticks it; the model's
// check state changes, which the table reports (QTableWidget::itemChanged).
class CheckCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Becomes the delegate of `column` of `view` (a child of the view).
    CheckCellDelegate(QAbstractItemView* view, int column);

    int column() const { return checkColumn; }
    // The box within a cell rectangle.
    QRect checkRect(const QRect& cell) const;
    // The box of a row in viewport coordinates, where the view draws it now.
    QRect checkRect(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // At least what the check box widget asked for (a column sized to its
    // contents keeps its width).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QPointer<QAbstractItemView> view;
    int checkColumn;
    QPointer<QCheckBox> stamp;
};
