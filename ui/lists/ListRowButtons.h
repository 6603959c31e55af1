#pragma once

#include "ui/lists/RowButtonDelegate.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <utility>

// Row buttons are bare icons: the forms' own button style (white text on
// blue) must not paint them, or a blue icon vanishes on blue. One rule on
// the table covers every row button in it; a table's own style sheet wins
// over the form's.
inline const QString& listRowButtonRule()
{
    static const QString rule = QStringLiteral("QPushButton { background-color: transparent; border: none; }");
    return rule;
}

// Sets the rule on the table once (a repeated call changes nothing, so the
// table is not re-polished at every refill).
inline void styleListRowButtons(QTableWidget* table)
{
    if (!table->styleSheet().contains(listRowButtonRule()))
        table->setStyleSheet(table->styleSheet() + listRowButtonRule());
}

// A picture of the program's resources, decoded the first time it is asked
// for and shared from then on (GUI thread only). Kept until the program ends.
inline QIcon listRowIcon(const QString& path)
{
    static auto* icons = new QHash<QString, QIcon>();
    auto found = icons->constFind(path);
    if (found != icons->constEnd())
        return found.value();
    const QIcon icon(path);
    icons->insert(path, icon);
    return icon;
}

// An icon-only 30 x 30 row button, drawn by a RowButtonDelegate, that runs
// `onClick` with its row; the object name lets tests find it.
inline RowButton listRowButton(const QString& objectName, const QString& icon, std::function<void(int row)> onClick)
{
    RowButton button;
    button.objectName = objectName;
    button.icon = icon;
    button.onClick = std::move(onClick);
    return button;
}
