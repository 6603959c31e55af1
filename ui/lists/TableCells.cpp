#include "ui/lists/TableCells.h"

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace TableCells
{
void setText(QTableWidget* table, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = table->item(row, column)) {
        if (item->text() != text)
            item->setText(text);
    } else {
        table->setItem(row, column, new QTableWidgetItem(text));
    }
}
} // namespace TableCells
