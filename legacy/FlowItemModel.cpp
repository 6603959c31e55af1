/*
 * Returns the string list's rows unchanged, except the decoration role, which gets the same
 * resource icon for every valid row.
 */
#include "legacy/FlowItemModel.h"

#include <QIcon>

FlowItemModel::FlowItemModel(QObject* parent) : QStringListModel(parent) {}

QVariant FlowItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    if (role == Qt::DecorationRole)
        return QIcon(QStringLiteral(":/img/resources/img/CHROME40.png"));
    return QStringListModel::data(index, role);
}
