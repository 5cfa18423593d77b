#include "social/messagelistmodel.h"

#include "store/chat/onechat.h"

MessageListModel::MessageListModel(QList<QSharedPointer<OneChat>>& items, QObject* parent)
    : QAbstractListModel(parent)
    , items(&items)
{
}

MessageListModel::~MessageListModel() = default;

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items->size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::UserRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return QVariant();
    }
    return QVariant::fromValue(items->at(index.row()));
}

bool MessageListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    beginInsertRows(parent, row, row + count - 1);
    endInsertRows();
    return true;
}

bool MessageListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (count < 1 || row < 0 || row + count > items->size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    items->remove(row, count);
    endRemoveRows();
    return true;
}

void MessageListModel::setItems(const QList<QSharedPointer<OneChat>>& list)
{
    beginResetModel();
    *items = list;
    resetInternalData();
    endResetModel();
}

QList<QSharedPointer<OneChat>>* MessageListModel::getItems() const
{
    return items;
}
