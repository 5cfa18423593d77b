#include "pk/pkroomlistmodel.h"

PkRoomListModel::PkRoomListModel(QList<PkRoom>& items, QObject* parent)
    : QAbstractListModel(parent)
    , items(&items)
{
}

QModelIndex PkRoomListModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

int PkRoomListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items->size());
}

QVariant PkRoomListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::UserRole) {
        return QVariant();
    }
    return QVariant::fromValue(items->at(index.row()));
}

void PkRoomListModel::appendItems(const QList<PkRoom>& rooms)
{
    if (rooms.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(items->size()), int(items->size() + rooms.size() - 1));
    items->append(rooms);
    endInsertRows();
}

void PkRoomListModel::updateItem(const PkRoom& room)
{
    for (qsizetype row = 0; row < items->size(); ++row) {
        if (items->at(row).id() == room.id()) {
            (*items)[row] = room;
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed);
            return;
        }
    }
}

bool PkRoomListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > items->size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    items->remove(row, count);
    endRemoveRows();
    return true;
}

void PkRoomListModel::setItems(const QList<PkRoom>& rooms)
{
    beginResetModel();
    *items = rooms;
    endResetModel();
}

const QList<PkRoom>& PkRoomListModel::getItems() const
{
    return *items;
}
