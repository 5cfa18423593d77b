/*
 * Supplies column 0 indexes, ignoring the column and parent asked for.
 */
#include "widgets/abstracttabbarmodel.h"

AbstractTabBarModel::AbstractTabBarModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

QModelIndex AbstractTabBarModel::index(int row, int, const QModelIndex&) const
{
    return createIndex(row, 0);
}
