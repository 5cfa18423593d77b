/*
 * Serves the page's room list to Qt views, reading straight from the list the page owns. Where
 * rooms come in, their owners' ids are passed to the looks object, and its change signal comes
 * back here as dataChanged for the rows concerned.
 */
#include "pk/pkroomlistmodel.h"

#include "shell/userlooks.h"

PkRoomListModel::PkRoomListModel(QList<PkRoom>& items, QObject* parent)
    : QAbstractListModel(parent)
    , items(&items)
    , looks(new UserLooks(this))
{
    fillLooks(items);
    connect(looks, &UserLooks::changed, this, [this](qint64 id) {
        // The loop goes through the whole list, because one user may own several rows.
        for (int row = 0; row < this->items->size(); ++row) {
            if (this->items->at(row).userId() == id) {
                emit dataChanged(index(row), index(row), {UserLookRole::Head});
            }
        }
    });
}

void PkRoomListModel::fillLooks(const QList<PkRoom>& rooms)
{
    for (const PkRoom& room : rooms) {
        looks->fill(room.userId());
    }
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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return QVariant();
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(items->at(index.row()));
    }
    if (role == UserLookRole::Head) {
        return looks->get(items->at(index.row()).userId()).head;
    }
    return QVariant();
}

void PkRoomListModel::appendItems(const QList<PkRoom>& rooms)
{
    // An empty page must stop here: beginInsertRows() needs a last row not below the first. With
    // 20 rows and 10 new ones it announces rows 20 to 29.
    if (rooms.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(items->size()), int(items->size() + rooms.size() - 1));
    items->append(rooms);
    fillLooks(rooms);
    endInsertRows();
}

void PkRoomListModel::updateItem(const PkRoom& room)
{
    for (qsizetype row = 0; row < items->size(); ++row) {
        if (items->at(row).id() == room.id()) {
            (*items)[row] = room;
            // The new record may name another owner, so the look is requested again.
            looks->fill(room.userId());
            const QModelIndex changed = index(int(row));
            emit dataChanged(changed, changed);
            return;
        }
    }
}

bool PkRoomListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // With 5 rows, row 3 and count 2 pass, while row 4 and count 2 are refused.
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
    // Looks are dropped and requested again inside the reset, before views read the new rows.
    looks->clear();
    fillLooks(rooms);
    endResetModel();
}

const QList<PkRoom>& PkRoomListModel::getItems() const
{
    return *items;
}
