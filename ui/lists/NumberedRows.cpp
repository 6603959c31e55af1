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
        // Each change would reach the view and the table's item signals on
        // its own: thousands of them below an early row.
        const QSignalBlocker hold(table->model());
        for (int row = fromRow; row < rows; ++row)
            if (QTableWidgetItem* item = table->item(row, column))
                item->setText(QString::number(row + 1));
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
