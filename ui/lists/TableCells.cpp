/*
 * Small helpers for table cells that are filled in place: a text set only when it changes,
 * check-box items, and hidden buttons that a delegate draws through.
 */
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

QTableWidgetItem* newCheckItem(Qt::CheckState state)
{
    auto* item = new QTableWidgetItem();
    // No ItemIsEditable: the cell can be ticked and selected, but its text cannot be edited.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    return item;
}

void makeStandIn(QWidget* stand)
{
    stand->setFocusPolicy(Qt::NoFocus);
    stand->setAttribute(Qt::WA_TransparentForMouseEvents);
    stand->hide();
}
} // namespace TableCells
