/*
 * Serves the rows of a member list straight from a PkRoom held by pointer, so the only thing kept
 * here per member is the head image in looks. Construction, insertRows and setItems ask looks for
 * the heads, and its changed signal becomes dataChanged for the rows of that user. The room passed
 * in must outlive the model.
 */
#include "pk/pkroomuserlistmodel.h"

#include "shell/userlooks.h"

PkRoomUserListModel::PkRoomUserListModel(qint64 viewerId, PkRoom& room, QObject* parent)
    : QAbstractListModel(parent)
    , viewerId(viewerId)
    , room(&room)
    , looks(new UserLooks(this))
{
    fillLooks();
    connect(looks, &UserLooks::changed, this, [this](qint64 id) {
        const QList<PkUser>& users = this->room->userList();
        // Runs through the whole list without stopping at a match, so a user listed twice gets
        // both rows repainted.
        for (int row = 0; row < users.size(); ++row) {
            if (users.at(row).id() == id) {
                emit dataChanged(index(row), index(row), {UserLookRole::Head});
            }
        }
    });
}

void PkRoomUserListModel::fillLooks()
{
    for (const PkUser& user : room->userList()) {
        looks->fill(user.id());
    }
}

int PkRoomUserListModel::rowCount(const QModelIndex&) const
{
    return int(room->userList().size());
}

QVariant PkRoomUserListModel::data(const QModelIndex& index, int role) const
{
    const QList<PkUser>& users = room->userList();
    if (!index.isValid() || index.row() < 0 || index.row() >= users.size()) {
        return QVariant();
    }
    const PkUser& user = users.at(index.row());
    // Worked out afresh at each call: with owner 7 and viewer 7, the row of user 9 is removable
    // until the start, the row of user 7 is not.
    const bool owner = room->userId() == viewerId;
    const bool self = user.id() == viewerId;
    switch (role) {
    case UserRole:
        return QVariant::fromValue(user);
    case OwnerIdRole:
        return room->userId();
    case StartedRole:
        return room->isStart();
    case ViewerIsOwnerRole:
        return owner;
    case RemovableRole:
        return !room->isStart() && owner && !self;
    case IsViewerRole:
        return self;
    case UserLookRole::Head:
        return looks->get(user.id()).head;
    default:
        return QVariant();
    }
}

QModelIndex PkRoomUserListModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

bool PkRoomUserListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    beginInsertRows(parent, row, row + count - 1);
    fillLooks();
    endInsertRows();
    return true;
}

bool PkRoomUserListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The range is checked on the same copy that is cut and written back, so a refused call leaves
    // the room untouched.
    QList<PkUser> users = room->userList();
    if (count < 1 || row < 0 || row + count > users.size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    users.remove(row, count);
    room->setUserList(users);
    endRemoveRows();
    return true;
}

void PkRoomUserListModel::setItems(PkRoom& shown)
{
    beginResetModel();
    // The caller may pass the very room shown, already changed; then only the reset is needed.
    if (&shown != room) {
        *room = shown;
    }
    fillLooks();
    endResetModel();
}
