#pragma once

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

// The action cell of a list row: icon-only 30 x 30 buttons side by side in a
// zero-margin row, set as the cell widget of `column`. Each button runs its
// function when clicked; the buttons' object names let tests find them.
struct ListRowButton
{
    QString objectName;
    QString icon;
    std::function<void()> onClick;
};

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

// Holds a table's painting while it is refilled. New row widgets stand at
// one spot until the table lays them out, and painting them there costs a
// pass over all their siblings each: a refill of thousands of rows became
// quadratic. Held, the rows are laid out first and the table repaints once.
// A table whose updates are already off (an ancestor holds them, as a tab
// widget does while it switches pages) is left alone: setting them back
// "off" by hand would keep the table from painting once the ancestor lets go.
class TableRefill
{
public:
    explicit TableRefill(QTableWidget* t) : table(t), holding(t->updatesEnabled())
    {
        if (holding)
            table->setUpdatesEnabled(false);
    }
    ~TableRefill()
    {
        table->doItemsLayout();
        if (holding)
            table->setUpdatesEnabled(true);
    }
    TableRefill(const TableRefill&) = delete;
    TableRefill& operator=(const TableRefill&) = delete;

private:
    QTableWidget* table;
    bool holding;
};

inline QWidget* setListRowButtons(QTableWidget* table, int row, int column, const std::vector<ListRowButton>& buttons)
{
    styleListRowButtons(table);
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const ListRowButton& rowButton : buttons) {
        auto* button = new QPushButton(cell);
        button->setObjectName(rowButton.objectName);
        button->setIcon(listRowIcon(rowButton.icon));
        button->setFixedSize(30, 30);
        std::function<void()> onClick = rowButton.onClick;
        QObject::connect(button, &QPushButton::clicked, table, [onClick] { onClick(); });
        layout->addWidget(button);
    }
    table->setCellWidget(row, column, cell);
    return cell;
}
