#include "social/messagelistmodel.h"

#include "shell/userlooks.h"
#include "store/chat/onechat.h"

#include <QDate>
#include <QDateTime>

MessageListModel::MessageListModel(QList<QSharedPointer<OneChat>>& items, QObject* parent)
    : QAbstractListModel(parent)
    , items(&items)
    , looks(new UserLooks(this))
{
    fillLooks(0, int(items.size()) - 1);
    connect(looks, &UserLooks::changed, this, [this](qint64 id) {
        for (int row = 0; row < this->items->size(); ++row) {
            if (this->items->at(row)->toUserId() == id) {
                fillLooks(row, row);
                emit dataChanged(index(row, 0), index(row, 0));
            }
        }
    });
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::fillLooks(int from, int to)
{
    for (int row = qMax(0, from); row <= to && row < items->size(); ++row) {
        const QSharedPointer<OneChat>& chat = items->at(row);
        if (!chat || chat->toUserId() == 0) {
            continue;
        }
        const UserLook& look = looks->fill(chat->toUserId());
        if (chat->toUserName().isEmpty() && look.known) {
            chat->setToUserName(look.name);
        }
    }
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items->size());
}

QString MessageListModel::timeText(const QDateTime& time, const QDate& today)
{
    const QDate day = time.date();
    if (day == today) {
        return time.toString(QStringLiteral("HH:mm"));
    }
    if (day == today.addDays(-1)) {
        return QStringLiteral("昨天");
    }
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return QVariant();
    }
    const QSharedPointer<OneChat>& chat = items->at(index.row());
    if (role == ChatRole) {
        return QVariant::fromValue(chat);
    }
    if (!chat) {
        return QVariant();
    }
    const qint64 peer = chat->toUserId();
    switch (role) {
    case PeerRole:
        return peer;
    case TimeRole:
        return timeText(chat->updatedAt(), QDate::currentDate());
    case LastContentRole:
        return chat->lastContent();
    case NotReadRole:
        return chat->notReadCount();
    case UserLookRole::Name:
        return chat->toUserName().isEmpty() ? QString::number(peer) : chat->toUserName();
    case UserLookRole::Head:
        return peer == 0 ? QPixmap() : looks->get(peer).head;
    case UserLookRole::VipGrade:
        return peer == 0 ? 0 : looks->get(peer).vipGrade;
    default:
        return QVariant();
    }
}

bool MessageListModel::insertRows(int row, int count, const QModelIndex& parent)
{
    beginInsertRows(parent, row, row + count - 1);
    fillLooks(row, row + count - 1);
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
    looks->clear();
    fillLooks(0, int(items->size()) - 1);
    resetInternalData();
    endResetModel();
}

QList<QSharedPointer<OneChat>>* MessageListModel::getItems() const
{
    return items;
}
