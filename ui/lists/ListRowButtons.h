#pragma once

#include <QHBoxLayout>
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

inline QWidget* setListRowButtons(QTableWidget* table, int row, int column, const std::vector<ListRowButton>& buttons)
{
    auto* cell = new QWidget();
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const ListRowButton& rowButton : buttons) {
        auto* button = new QPushButton(cell);
        button->setObjectName(rowButton.objectName);
        button->setIcon(QIcon(rowButton.icon));
        button->setFixedSize(30, 30);
        std::function<void()> onClick = rowButton.onClick;
        QObject::connect(button, &QPushButton::clicked, table, [onClick] { onClick(); });
        layout->addWidget(button);
    }
    table->setCellWidget(row, column, cell);
    return cell;
}
