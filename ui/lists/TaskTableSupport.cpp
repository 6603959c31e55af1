/*
 * Shared setup and row handling for work-item tables. setUp lays out the columns, and fillRow
 * writes one row with an unticked box in column 0 and its number in column 1. onTick reports box
 * changes, and applyTick turns them into the ticked list. removeRow renumbers column 1 in place,
 * so the numbers fillRow wrote stay consecutive after a delete.
 */
#include "ui/lists/TaskTableSupport.h"

#include "ui/lists/NumberedRows.h"
#include "ui/lists/TableCells.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace TaskTable
{
QString sendStatusText(const QString& sendStatus)
{
    // Three known codes map to fixed texts; any other code, the empty one included, gives an empty
    // text.
    if (sendStatus == QLatin1String("0"))
        return QStringLiteral("不需要推送");
    if (sendStatus == QLatin1String("1"))
        return QStringLiteral("未推送");
    if (sendStatus == QLatin1String("2"))
        return QStringLiteral("已推送");
    return QString();
}

QString countText(int count)
{
    return QStringLiteral("共%1条数据").arg(count);
}

void setUp(QTableWidget* table, bool withActionColumn, bool hidePushColumn)
{
    QStringList headers{QStringLiteral("选择"),     QStringLiteral("序号"),     QStringLiteral("工作项名称"),
                        QStringLiteral("任务名称"), QStringLiteral("系统名称"), QStringLiteral("采集时间"),
                        QStringLiteral("推送状态")};
    if (withActionColumn)
        headers << QStringLiteral("操作");
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    if (hidePushColumn)
        table->hideColumn(6);
    // Eight widths for at most eight columns; only the first headers.size() are used. Column 6 is
    // the push state column that may be hidden above.
    const int widths[] = {60, 60, 320, 220, 220, 120, 120, 120};
    for (int column = 0; column < headers.size(); ++column)
        table->setColumnWidth(column, widths[column]);
    // The last column then stretches to the view's right edge.
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set once: setting it again re-polishes the header at every refill.
    const QString headerStyle = QStringLiteral("background-color: #f2f2f2;");
    if (table->horizontalHeader()->styleSheet() != headerStyle)
        table->horizontalHeader()->setStyleSheet(headerStyle);
}

void fillRow(QTableWidget* table, int row, const Project& item)
{
    table->setItem(row, 0, TableCells::newCheckItem(Qt::Unchecked));
    table->setItem(row, 1, new QTableWidgetItem(QString::number(row + 1)));
    table->setItem(row, 2, new QTableWidgetItem(item.name));
    table->setItem(row, 3, new QTableWidgetItem(item.flow_name));
    table->setItem(row, 4, new QTableWidgetItem(item.system_title));
    table->setItem(row, 5, new QTableWidgetItem(item.create_date));
    table->setItem(row, 6, new QTableWidgetItem(sendStatusText(item.send_status)));
}

void onTick(QTableWidget* table, QObject* context, std::function<void(int state, int row)> onTick)
{
    // Only the check box column's items change after a fill, and only by
    // their check state (the number column is renumbered without signals).
    QObject::connect(table, &QTableWidget::itemChanged, context, [onTick](QTableWidgetItem* item) {
        // item->row() is read when the signal arrives, so a row that moved up after a removal
        // reports its new row.
        if (item->column() == 0)
            onTick(item->checkState(), item->row());
    });
}

void untickAll(QTableWidget* table)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* box = table->item(row, 0);
        // Only ticked boxes are changed, so rows that are already unticked send no itemChanged.
        if (box && box->checkState() != Qt::Unchecked)
            box->setCheckState(Qt::Unchecked);
    }
}

void removeRow(QTableWidget* table, int row)
{
    NumberedRows::removeRow(table, row, 1);
}

bool applyTick(QList<Project>& ticked, const QList<Project>& shown, int state, int row)
{
    if (row < 0 || row >= shown.size())
        return false;
    const Project project = shown.at(row);
    if (state == Qt::Checked) {
        ticked.append(project);
    } else {
        // Walks backwards so that removeAt skips no entry. Matching by code also removes the
        // duplicates a repeated tick appended.
        for (int i = ticked.size() - 1; i >= 0; --i)
            if (ticked.at(i).code == project.code)
                ticked.removeAt(i);
    }
    return true;
}
} // namespace TaskTable
