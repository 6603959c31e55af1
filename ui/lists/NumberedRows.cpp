#include "ui/lists/NumberedRows.h"

#include <QAbstractItemModel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace NumberedRows
{
void renumber(QTableWidget* table, int column, int fromRow)
{
    const int rows = table->rowCount();
    if (fromRow < 0 || fromRow >= rows)
        return;
    {
        // A new item per row, not a new text in the old one: an item that
        // moved up (its row's predecessor was taken out) is found again by a
        // search through the whole table on every change, which made this
        // quadratic. And each change would reach the view and the item
        // signals on its own; the view is told once below.
        const QSignalBlocker hold(table->model());
        for (int row = fromRow; row < rows; ++row)
            if (table->item(row, column))
                table->setItem(row, column, new QTableWidgetItem(QString::number(row + 1)));
    }
    table->viewport()->update();
}

void removeRow(QTableWidget* table, int row, int column)
{
    if (row < 0 || row >= table->rowCount())
        return;
    table->removeRow(row);
    renumber(table, column, row);
}
} // namespace NumberedRows
