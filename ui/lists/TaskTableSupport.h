#pragma once

#include "model/Project.h"

#include <QList>
#include <QString>

class QCheckBox;
class QTableWidget;

// What the to-do and the completed tab share about their work-item tables:
// the columns, the filling of one row and the list of ticked rows.
namespace TaskTable
{
// The text shown for a push state ("" for an unknown one).
QString sendStatusText(const QString& sendStatus);

// "共N条数据".
QString countText(int count);

// Sets the headers "选择" … "推送状态" (plus "操作" when withActionColumn),
// the column widths and the header look. When hidePushColumn, the push state
// column is hidden before the widths are set.
void setUp(QTableWidget* table, bool withActionColumn, bool hidePushColumn);

// Fills columns 0-6 of `row` with a check box, the row number and the work
// item's texts; returns the check box for the caller to connect.
QCheckBox* fillRow(QTableWidget* table, int row, const Project& item);

// Applies a check box change of `row` to `ticked`: a tick appends the row's
// work item, an untick removes every ticked work item of the same code.
// Returns false (and changes nothing) when `row` is not a row of `shown`.
bool applyTick(QList<Project>& ticked, const QList<Project>& shown, int state, int row);
} // namespace TaskTable
