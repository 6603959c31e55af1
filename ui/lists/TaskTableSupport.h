#pragma once

#include "model/Project.h"

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QTableWidget;

// What the to-do and the completed tab share about their work-item tables:
// the columns, the filling of one row, the check boxes and the list of
// ticked rows.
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

// Fills columns 0-6 of `row`: an unticked check box (a checkable item, drawn
// by the table), the row number and the work item's texts.
void fillRow(QTableWidget* table, int row, const Project& item);

// Calls onTick(state, row) whenever the check box of a row is ticked or
// unticked, by the user or by the program.
void onTick(QTableWidget* table, QObject* context, std::function<void(int state, int row)> onTick);

// Unticks every ticked row (each untick is reported as any other).
void untickAll(QTableWidget* table);

// Takes `row` out of the table and numbers the rows below it anew.
void removeRow(QTableWidget* table, int row);

// Applies a check box change of `row` to `ticked`: a tick appends the row's
// work item, an untick removes every ticked work item of the same code.
// Returns false (and changes nothing) when `row` is not a row of `shown`.
bool applyTick(QList<Project>& ticked, const QList<Project>& shown, int state, int row);
} // namespace TaskTable
