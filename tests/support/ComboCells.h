#pragma once

#include "ui/lists/ComboCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTest>

// Reaches the drawn choice boxes of a list as a user does: a click on the
// drawn box opens the cell's real combo box editor with its list, where a
// click chooses; or the keyboard: F2 opens the editor, the arrow keys step
// to the entry, Return commits.
namespace ComboCells
{
inline ComboCellDelegate* delegate(QAbstractItemView* view, int column)
{
    return view ? qobject_cast<ComboCellDelegate*>(view->itemDelegateForColumn(column)) : nullptr;
}

inline QModelIndex index(QAbstractItemView* view, int row, int column)
{
    return view && view->model() ? view->model()->index(row, column) : QModelIndex();
}

// Whether the cell shows a choice box.
inline bool isChoice(QAbstractItemView* view, int row, int column)
{
    return ComboCellDelegate::isChoiceCell(index(view, row, column));
}

// What the cell's box shows (empty when it shows none).
inline QString text(QAbstractItemView* view, int row, int column)
{
    const QModelIndex at = index(view, row, column);
    return ComboCellDelegate::isChoiceCell(at) ? at.data(Qt::DisplayRole).toString() : QString();
}

// The entries its list offers.
inline QStringList choices(QAbstractItemView* view, int row, int column)
{
    return index(view, row, column).data(ComboCellDelegate::ChoicesRole).toStringList();
}

// The open editor of the cell, or null.
inline QComboBox* editor(QAbstractItemView* view, int row, int column)
{
    return qobject_cast<QComboBox*>(view->indexWidget(index(view, row, column)));
}

// The drawn box in viewport coordinates, after scrolling its row into view.
inline QRect rect(QAbstractItemView* view, int row, int column)
{
    ComboCellDelegate* boxes = delegate(view, column);
    const QModelIndex at = index(view, row, column);
    if (!boxes || !ComboCellDelegate::isChoiceCell(at))
        return {};
    view->scrollTo(at);
    return boxes->boxRect(row);
}

// By mouse: a click on the drawn box, then a click on the entry in the list
// the editor drops down. False when something on the way is missing.
inline bool chooseByMouse(QAbstractItemView* view, int row, int column, const QString& entry)
{
    const QRect box = rect(view, row, column);
    if (box.isEmpty())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    QComboBox* open = editor(view, row, column);
    if (!open)
        return false;
    QAbstractItemView* list = open->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }))
        return false;
    const int at = open->findText(entry);
    if (at < 0)
        return false;
    const QModelIndex item = list->model()->index(at, open->modelColumn());
    list->scrollTo(item);
    const QPoint centre = list->visualRect(item).center();
    QTest::mouseMove(list->viewport(), centre);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    return QTest::qWaitFor([view, row, column] { return !editor(view, row, column); });
}

// By keyboard: the cell becomes current, F2 opens the editor, Down or Up
// steps to the entry, Return commits and closes.
inline bool chooseByKeyboard(QAbstractItemView* view, int row, int column, const QString& entry)
{
    const QModelIndex at = index(view, row, column);
    if (!ComboCellDelegate::isChoiceCell(at))
        return false;
    view->setFocus();
    view->scrollTo(at);
    view->setCurrentIndex(at);
    QTest::keyClick(view, Qt::Key_F2);
    QComboBox* open = editor(view, row, column);
    const int target = open ? open->findText(entry) : -1;
    if (target < 0)
        return false;
    for (int step = 0; step < open->count() && open->currentIndex() != target; ++step)
        QTest::keyClick(open, open->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    if (open->currentIndex() != target)
        return false;
    QTest::keyClick(open, Qt::Key_Return);
    return QTest::qWaitFor([view, row, column] { return !editor(view, row, column); });
}
}
