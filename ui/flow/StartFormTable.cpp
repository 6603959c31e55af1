/*
 * Helpers for the start dialogs' step table and tips line: styling the table, setting tip labels,
 * parsing a stored mapping, appending a step row and reading typed values back by step id. Each
 * works only on the widgets or text passed in and keeps no state between calls.
 */
#include "ui/flow/StartFormTable.h"

#include "model/FlowScript.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QTableWidget>
#include <QTableWidgetItem>

namespace StartFormTable
{
void styleTable(QTableWidget* table)
{
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStyleSheet(QStringLiteral("background-color: #f2f2f2;"));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void setTips(QLabel* titleLabel, QLabel* textLabel, const QString& title, const QString& text)
{
    titleLabel->setVisible(!title.isEmpty());
    if (!title.isEmpty())
        titleLabel->setText(title);
    textLabel->setText(text);
}

QJsonObject parseMapping(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Invalid JSON, an array or a scalar all yield an empty object, so callers can look keys up
    // without checking first.
    return doc.isObject() ? doc.object() : QJsonObject();
}

void insertStepRow(QTableWidget* table, int row, const FlowScript& step, int noColumn, int nameColumn, int keyColumn)
{
    table->insertRow(row);
    table->setItem(row, keyColumn, new QTableWidgetItem(step.is_key_field ? QStringLiteral("是") : QStringLiteral("否")));
    // The shown number is the row index plus one, so row 2 reads "3".
    table->setItem(row, noColumn, new QTableWidgetItem(QString::number(row + 1)));
    table->setItem(row, nameColumn, new QTableWidgetItem(step.name));
}

QMap<QString, QVariant> valuesById(const QTableWidget* table, int idColumn, int valueColumn)
{
    QMap<QString, QVariant> params;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* id = table->item(row, idColumn);
        const QTableWidgetItem* value = table->item(row, valueColumn);
        // A row missing either cell is skipped; a repeated id keeps the value of its last row,
        // since QMap::insert replaces.
        if (id && value)
            params.insert(id->text(), QVariant(value->text()));
    }
    return params;
}
}
