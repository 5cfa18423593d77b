#include "social/followsandfanslistmodel.h"

#include "core/utils.h"
#include "shell/userlooks.h"

FollowsAndFansListModel::FollowsAndFansListModel(const QList<Friend>& friends, Type type, QObject* parent)
    : QAbstractListModel(parent)
    , friends(friends)
    , listType(type)
    , looks(new UserLooks(this))
{
    fillLooks(friends);
    connect(looks, &UserLooks::changed, this, [this](qint64 id) {
        for (int row = 0; row < this->friends.size(); ++row) {
            if (this->friends.at(row).id() == id) {
                emit dataChanged(index(row), index(row), {UserLookRole::Head});
            }
        }
    });
}

void FollowsAndFansListModel::fillLooks(const QList<Friend>& list)
{
    for (const Friend& entry : list) {
        looks->fill(entry.id());
    }
}

int FollowsAndFansListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(friends.size());
}

QVariant FollowsAndFansListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= friends.size()) {
        return QVariant();
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(friends.at(index.row()));
    }
    const Friend& entry = friends.at(index.row());
    switch (role) {
    case TypeRole:
        return int(listType);
    case OnlineRole:
        return entry.isOnline();
    case EachOtherRole:
        return entry.isEachOther() != 0;
    case UserLookRole::Name:
        return entry.name().isEmpty() ? QString::number(entry.id()) : entry.name();
    case UserLookRole::Head:
        return looks->get(entry.id()).head;
    case UserLookRole::VipGrade:
        return Utils::vipColor(entry.vipOverDate());
    default:
        return QVariant();
    }
}

bool FollowsAndFansListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || row < 0 || count < 1 || row + count > friends.size()) {
        return false;
    }
    beginRemoveRows(parent, row, row + count - 1);
    friends.remove(row, count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags FollowsAndFansListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? QAbstractListModel::flags(index) : Qt::NoItemFlags;
}

void FollowsAndFansListModel::setFriends(const QList<Friend>& list)
{
    beginResetModel();
    friends = list;
    looks->clear();
    fillLooks(friends);
    endResetModel();
}

void FollowsAndFansListModel::appendFriends(const QList<Friend>& list)
{
    if (list.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), int(friends.size()), int(friends.size() + list.size() - 1));
    friends.append(list);
    fillLooks(list);
    endInsertRows();
}

void FollowsAndFansListModel::prependFriend(const Friend& entry)
{
    beginInsertRows(QModelIndex(), 0, 0);
    friends.prepend(entry);
    looks->fill(entry.id());
    endInsertRows();
}

void FollowsAndFansListModel::setEachOther(int row, bool eachOther)
{
    if (row < 0 || row >= friends.size()) {
        return;
    }
    friends[row].setIsEachOther(eachOther ? 1 : 0);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

const QList<Friend>& FollowsAndFansListModel::getFriends() const
{
    return friends;
}

int FollowsAndFansListModel::rowOf(qint64 userId) const
{
    for (int row = 0; row < friends.size(); ++row) {
        if (friends.at(row).id() == userId) {
            return row;
        }
    }
    return -1;
}
