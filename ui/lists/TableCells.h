#pragma once

#include <Qt>

class QString;
class QTableWidget;
class QTableWidgetItem;
class QWidget;

// Cells of lists that are filled again in place (a refill reuses the rows
// the table already has).
namespace TableCells
{
// Puts `text` into a cell, reusing the item the cell holds; an unchanged text
// is left alone, so the view is not told of a change.
void setText(QTableWidget* table, int row, int column, const QString& text);

// A row's check box: a checkable cell in `state` (drawn by a
// CheckCellDelegate, no widget per row).
QTableWidgetItem* newCheckItem(Qt::CheckState state);

// Makes `stand` a stand-in a cell delegate draws through (a child of the
// view's viewport, so the style-sheet rules of the row widgets reach it):
// hidden, never focused, never under the mouse.
void makeStandIn(QWidget* stand);
} // namespace TableCells
