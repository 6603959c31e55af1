#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVariant>

class FlowScript;
class QLabel;
class QTableWidget;

// What the two start dialogs share about their step table and tips line.
namespace StartFormTable
{
// No row numbers; grey, left-aligned column headers.
void styleTable(QTableWidget* table);

// The title line shows only when there is a title; the text line always.
void setTips(QLabel* titleLabel, QLabel* textLabel, const QString& title, const QString& text);

// A stored mapping's JSON text as an object (an empty one for anything else).
QJsonObject parseMapping(const QString& text);

// Appends the row `row` for a step: its key-field flag, number and name.
void insertStepRow(QTableWidget* table, int row, const FlowScript& step, int noColumn, int nameColumn, int keyColumn);

// Step id to typed value, for every row that has both cells.
QMap<QString, QVariant> valuesById(const QTableWidget* table, int idColumn, int valueColumn);
}
