#include "catalogue/groupedlistmodel.h"

#include "books/onebook.h"
#include "catalogue/catalogueobjects.h"

namespace {

QSharedPointer<OneBook> bookOf(const QSharedPointer<OneSubsection>& volume)
{
    return volume ? volume->getOneBook() : QSharedPointer<OneBook>();
}

} // namespace

GroupedListModel::GroupedListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int GroupedListModel::groupCount() const
{
    return int(groups().size());
}

int GroupedListModel::childItemCount(int group) const
{
    const QList<Group> all = groups();
    return group >= 0 && group < all.size() ? all.at(group).children : 0;
}

bool GroupedListModel::isGroupExpand(int group) const
{
    const QList<Group> all = groups();
    return group >= 0 && group < all.size() && all.at(group).expanded;
}

void GroupedListModel::setGroupExpend(int group, bool expand)
{
    const QList<Group> all = groups();
    if (group < 0 || group >= all.size()) {
        return;
    }
    const Group& target = all.at(group);
    auto setFlag = [&] {
        ModelLocker locker(bookOf(target.volume));
        target.volume->groupExpand = expand;
    };
    if (target.expanded == expand || target.children == 0) {
        setFlag();
        return;
    }
    const int row = realPositionIn(all, group, -1);
    if (expand) {
        beginInsertRows(QModelIndex(), row + 1, row + target.children);
        setFlag();
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row + 1, row + target.children);
        setFlag();
        endRemoveRows();
    }
}

int GroupedListModel::realPosition(int group, int child) const
{
    return realPositionIn(groups(), group, child);
}

GroupedListModel::Position GroupedListModel::groupAndChildPosition(int row) const
{
    return positionIn(groups(), row);
}

int GroupedListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rowCountOf(groups());
}

QVariant GroupedListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || (role != Qt::UserRole && role != Qt::ToolTipRole)) {
        return QVariant();
    }
    const Position position = groupAndChildPosition(index.row());
    const QSharedPointer<OneSubsection> volume = volumeAt(position.first);
    if (!volume) {
        return QVariant();
    }
    if (position.second >= 0) {
        const QSharedPointer<OneChapter> chapter = chapterAt(position);
        if (!chapter) {
            return QVariant();
        }
        if (role == Qt::UserRole) {
            return QVariant::fromValue(chapter);
        }
        ModelLocker locker(bookOf(volume));
        return QStringLiteral("%1\n共%2字").arg(chapter->name()).arg(chapter->count().toLongLong());
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(volume);
    }
    const QList<QSharedPointer<OneChapter>>& list = chapters(volume);
    ModelLocker locker(bookOf(volume));
    qint64 words = 0;
    for (const QSharedPointer<OneChapter>& chapter : list) {
        words += chapter->count().toLongLong();
    }
    return QStringLiteral("%1\n拥有%2个章节，共%3字").arg(volume->name()).arg(list.size()).arg(words);
}

QList<GroupedListModel::Group> GroupedListModel::groups() const
{
    return frozen ? *frozen : liveGroups();
}

QSharedPointer<OneSubsection> GroupedListModel::volumeAt(int group) const
{
    const QList<Group> all = groups();
    return group >= 0 && group < all.size() ? all.at(group).volume : QSharedPointer<OneSubsection>();
}

QSharedPointer<OneChapter> GroupedListModel::chapterAt(const Position& position) const
{
    const QSharedPointer<OneSubsection> volume = volumeAt(position.first);
    if (!volume || position.second < 0) {
        return QSharedPointer<OneChapter>();
    }
    const QList<QSharedPointer<OneChapter>>& list = chapters(volume);
    ModelLocker locker(bookOf(volume));
    return list.value(position.second);
}

void GroupedListModel::freeze()
{
    frozen = liveGroups();
}

void GroupedListModel::thaw()
{
    frozen.reset();
}

QList<GroupedListModel::Group> GroupedListModel::liveGroups() const
{
    const QList<QSharedPointer<OneSubsection>> shown = volumes();
    // Loading a list is database work, done before the lock is taken.
    QList<const QList<QSharedPointer<OneChapter>>*> lists;
    lists.reserve(shown.size());
    for (const QSharedPointer<OneSubsection>& volume : shown) {
        lists << &chapters(volume);
    }
    QList<Group> all;
    all.reserve(shown.size());
    ModelLocker locker(bookOf(shown.value(0)));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        all.append({shown.at(i), int(lists.at(i)->size()), shown.at(i)->groupExpand});
    }
    return all;
}

int GroupedListModel::rowCountOf(const QList<Group>& groups)
{
    int rows = int(groups.size());
    for (const Group& group : groups) {
        rows += group.expanded ? group.children : 0;
    }
    return rows;
}

int GroupedListModel::realPositionIn(const QList<Group>& groups, int group, int child)
{
    if (group < 0 || group >= groups.size() || child < -1 || child >= groups.at(group).children) {
        return -1;
    }
    int row = group;
    for (int k = 0; k < group; ++k) {
        row += groups.at(k).expanded ? groups.at(k).children : 0;
    }
    return row + (groups.at(group).expanded ? child + 1 : 0);
}

GroupedListModel::Position GroupedListModel::positionIn(const QList<Group>& groups, int row)
{
    if (row < 0 || row >= rowCountOf(groups)) {
        return {-1, -1};
    }
    int start = 0;
    for (int i = 0; i < groups.size(); ++i) {
        if (row == start) {
            return {i, -1};
        }
        const int shown = groups.at(i).expanded ? groups.at(i).children : 0;
        if (row <= start + shown) {
            return {i, row - start - 1};
        }
        start += shown + 1;
    }
    return {-1, -1};
}
