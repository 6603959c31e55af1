#pragma once

#include <QStringListModel>

// The names of the flows of a list, every row with the same icon.
class FlowItemModel : public QStringListModel
{
    Q_OBJECT
public:
    explicit FlowItemModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
};
