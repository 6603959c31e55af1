#pragma once

class QString;
class QTableWidget;

// Cells of lists that are filled again in place (a refill reuses the rows
// the table already has).
namespace TableCells
{
// Puts `text` into a cell, reusing the item the cell holds; an unchanged text
// is left alone, so the view is not told of a change.
void setText(QTableWidget* table, int row, int column, const QString& text);
} // namespace TableCells
