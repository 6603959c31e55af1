#pragma once

class QTableWidget;

// Lists whose first columns number their rows from 1 ("序号"): when one row
// leaves, the rows below it are numbered anew in place instead of the whole
// list being read and built again.
namespace NumberedRows
{
// Sets the text of `column` to the row's number (from 1) for every row from
// `fromRow` on. The table is told once, not once per row.
void renumber(QTableWidget* table, int column, int fromRow);

// Takes `row` out of the table and numbers the rows below it anew.
void removeRow(QTableWidget* table, int row, int column);
} // namespace NumberedRows
