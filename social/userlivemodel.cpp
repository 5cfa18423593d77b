#include "social/userlivemodel.h"

int UserLiveModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items.size());
}

QVariant UserLiveModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::UserRole || !index.isValid() || index.model() != this || index.row() >= items.size()) {
        return QVariant();
    }
    return QVariant::fromValue(items.at(index.row()));
}

void UserLiveModel::setItems(const QList<UserLive>& list)
{
    beginResetModel();
    items = list;
    endResetModel();
}

void UserLiveModel::appendItems(const QList<UserLive>& page)
{
    if (page.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(items.size()), int(items.size() + page.size() - 1));
    items.append(page);
    endInsertRows();
}

const QList<UserLive>& UserLiveModel::getItems() const
{
    return items;
}
