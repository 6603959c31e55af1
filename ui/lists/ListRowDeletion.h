#pragma once

#include "app/util/MessagePresenter.h"
#include "model/SQLiteHelper.h"
#include "ui/lists/NumberedRows.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <functional>

#include <spdlog/spdlog.h>

// The delete button of a list whose rows stand for records (entry i of
// `records` is row i of `table`, numbered in its first column): the row's
// record is deleted, then the row leaves the list and the table, and the rows
// below are numbered anew. A refused delete is logged under `listName` and
// said to the user; then `showStored` shows again what the database holds,
// unless the form went away while the box was open.
template <class Record>
void deleteListedRecord(QWidget* form, const char* listName, QList<Record>& records, QTableWidget* table, int row,
                        const std::function<void()>& showStored)
{
    if (row < 0 || row >= records.size())
        return;
    Record record = records.at(row);
    if (!SQLiteHelper::del(record)) {
        spdlog::warn("{}: delete of {} failed: {}", listName, record.code.toStdString(),
                     orm::lastError().toStdString());
        const QPointer<QWidget> alive(form);
        MessagePresenter::warning(form, QStringLiteral("警告"), QStringLiteral("删除失败"));
        if (alive)
            showStored();
        return;
    }
    records.removeAt(row);
    NumberedRows::removeRow(table, row, 0);
}
