#include "ui/lists/TableCells.h"

#include <QString>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QWidget>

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

void makeStandIn(QWidget* stand)
{
    stand->setFocusPolicy(Qt::NoFocus);
    stand->setAttribute(Qt::WA_TransparentForMouseEvents);
    stand->hide();
}
} // namespace TableCells
