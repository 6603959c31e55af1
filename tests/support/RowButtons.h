#pragma once

#include "ui/lists/CheckCellDelegate.h"
#include "ui/lists/RowButtonDelegate.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

// Reaches the drawn row buttons and checkable cells of a list as a user
// does: a mouse click at the centre of what is drawn, or the keyboard.
namespace RowButtons
{
// The view's row-button delegate (the first column that has one), or null.
inline RowButtonDelegate* delegate(QAbstractItemView* view)
{
    if (!view || !view->model())
        return nullptr;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        if (auto* found = qobject_cast<RowButtonDelegate*>(view->itemDelegateForColumn(column)))
            return found;
    return nullptr;
}

inline int buttonIndex(QAbstractItemView* view, const QString& objectName)
{
    RowButtonDelegate* buttons = delegate(view);
    return buttons ? buttons->buttonIndex(objectName) : -1;
}

// The button's drawn rectangle in viewport coordinates, after scrolling its
// row into view; empty when there is no such button on that row.
inline QRect rect(QAbstractItemView* view, int row, int button)
{
    RowButtonDelegate* buttons = delegate(view);
    if (!buttons || row < 0 || row >= view->model()->rowCount())
        return {};
    view->scrollTo(view->model()->index(row, buttons->column()));
    return buttons->buttonRect(row, button);
}

inline QRect rect(QAbstractItemView* view, int row, const QString& objectName)
{
    return rect(view, row, buttonIndex(view, objectName));
}

// Whether the row shows the button (hidden ones take no room).
inline bool shown(QAbstractItemView* view, int row, const QString& objectName)
{
    return !rect(view, row, objectName).isEmpty();
}

// A left click at the centre of the button; false when it is not drawn.
inline bool click(QAbstractItemView* view, int row, int button)
{
    const QRect at = rect(view, row, button);
    if (at.isEmpty())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    return true;
}

inline bool click(QAbstractItemView* view, int row, const QString& objectName)
{
    return click(view, row, buttonIndex(view, objectName));
}

// The keyboard way: the row's button cell becomes current, Tab or Backtab
// chooses the button, Space (or `key`) presses it. False when the button cannot be chosen.
inline bool press(QAbstractItemView* view, int row, int button, Qt::Key key = Qt::Key_Space)
{
    RowButtonDelegate* buttons = delegate(view);
    if (!buttons || row < 0 || row >= view->model()->rowCount() || !buttons->isEnabled(row, button))
        return false;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(row, buttons->column()));
    // Tab goes forward, Backtab back (a cell entered from the row above
    // keeps the button chosen there).
    for (int step = 0; step < buttons->buttonCount() && buttons->chosenButton() != button; ++step)
        QTest::keyClick(view, buttons->chosenButton() < button ? Qt::Key_Tab : Qt::Key_Backtab);
    if (buttons->chosenButton() != button)
        return false;
    QTest::keyClick(view, key);
    return true;
}

inline bool press(QAbstractItemView* view, int row, const QString& objectName, Qt::Key key = Qt::Key_Space)
{
    return press(view, row, buttonIndex(view, objectName), key);
}

// The check indicator of a checkable cell, in viewport coordinates.
inline QRect checkRect(QAbstractItemView* view, int row, int column)
{
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    if (auto* boxes = qobject_cast<CheckCellDelegate*>(view->itemDelegateForColumn(column)))
        return boxes->checkRect(row);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    option.text = index.data(Qt::DisplayRole).toString();
    if (!option.text.isEmpty())
        option.features |= QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.showDecorationSelected = view->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, view);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

// A click on the cell's check indicator, as a user ticks a row.
inline void toggle(QAbstractItemView* view, int row, int column)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, checkRect(view, row, column).center());
}

inline Qt::CheckState checkState(QAbstractItemView* view, int row, int column)
{
    return static_cast<Qt::CheckState>(view->model()->index(row, column).data(Qt::CheckStateRole).toInt());
}
}
