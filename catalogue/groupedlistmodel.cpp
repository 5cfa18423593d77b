/*
 * Turns a list of volumes, each with a chapter count and an expanded flag, into flat rows and
 * back. Calls take a snapshot through groups() and hand it to the static helpers, so their
 * arithmetic rests on one set of counts. The snapshot is live unless freeze() has stored one, but
 * chapter objects are still read from the live lists. chapters() is called before the book's lock
 * is taken, since it may load from the database.
 */
#include "catalogue/groupedlistmodel.h"

#include "books/onebook.h"
#include "books/onesubsection.h"

namespace {

QSharedPointer<OneBook> bookOf(const QSharedPointer<OneSubsection>& volume)
{
    return volume ? volume->getOneBook() : QSharedPointer<OneBook>();
}

} // namespace

GroupedListModel::GroupedListModel(QObject* parent)
    : CatalogueListModel(parent)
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

// Rows are worked out from the state before the change, and the flag is written between begin and
// end so that rowCount() changes inside the announcement. With volumes of 3 chapters (expanded)
// and 2 (collapsed), expanding group 1 finds its row at 4 and inserts rows 5 to 6.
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
    const int row = realPositionIn(all, group, -1);
    // The flag is written even when no row changes, as a frozen snapshot may differ from the
    // volume's live flag.
    if (target.expanded == expand) {
        setFlag();
        return;
    }
    // Without chapters the row range would end before it starts, which Qt's begin calls do not
    // accept.
    if (target.children == 0) {
        setFlag();
    } else if (expand) {
        beginInsertRows(QModelIndex(), row + 1, row + target.children);
        setFlag();
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), row + 1, row + target.children);
        setFlag();
        endRemoveRows();
    }
    emit dataChanged(index(row), index(row), {ExpandedRole});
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

GroupedListModel::RowObject GroupedListModel::objectAt(int row) const
{
    const QList<Group> all = groups();
    const Position position = positionIn(all, row);
    if (position.first < 0) {
        return {};
    }
    const Group& group = all.at(position.first);
    if (position.second < 0) {
        return {group.volume, {}, group.expanded};
    }
    const QList<QSharedPointer<OneChapter>>& list = chapters(group.volume);
    ModelLocker locker(bookOf(group.volume));
    // The position may come from a frozen snapshot while the list has already changed; value()
    // gives null for an index past its end, and the row then gets an empty object.
    const QSharedPointer<OneChapter> chapter = list.value(position.second);
    return chapter ? RowObject{group.volume, chapter, false} : RowObject();
}

QList<GroupedListModel::RowObject> GroupedListModel::rowObjects() const
{
    const QList<Group> all = groups();
    QList<RowObject> rows;
    rows.reserve(rowCountOf(all));
    for (const Group& group : all) {
        rows.append({group.volume, {}, group.expanded});
        if (!group.expanded) {
            continue;
        }
        const QList<QSharedPointer<OneChapter>>& list = chapters(group.volume);
        ModelLocker locker(bookOf(group.volume));
        for (int child = 0; child < group.children; ++child) {
            // A child missing from the live list still gets an entry, with a null chapter, so that
            // an index in the result stays equal to the row number.
            rows.append({group.volume, list.value(child), false});
        }
    }
    return rows;
}

RowFigures GroupedListModel::figuresNow(const RowObject& object) const
{
    // A chapter row's object carries its volume too, so the chapter has to be tested first.
    if (object.chapter) {
        return RowFigureTable::chapterFigures(object.chapter, showsCloud());
    }
    if (!object.volume) {
        return {};
    }
    QList<QSharedPointer<OneChapter>> list;
    {
        const QList<QSharedPointer<OneChapter>>& shown = chapters(object.volume);
        ModelLocker locker(bookOf(object.volume));
        // The copy keeps the lock short: the figures are worked out after it is released.
        list = shown;
    }
    return RowFigureTable::volumeFigures(object.volume, list, showsCloud());
}

void GroupedListModel::refreshVolumes()
{
    QList<RowObject> volumes;
    for (const Group& group : groups()) {
        volumes.append({group.volume, {}, group.expanded});
    }
    refreshObjects(volumes);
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
    // Takes the live rows, not groups(), so a second call replaces an earlier snapshot.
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
    // One lock, that of the first volume's book, covers the whole loop, so the volumes must belong
    // to the same book. Without volumes, value(0) is null and so is the book.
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
    // Starts with one group row for each volume before this one, then adds their visible chapters.
    // With 3 chapters expanded, 2 collapsed and 1 expanded, group 2, child 0 gives 2 + 3 + 0 + 1 =
    // row 6.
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
    // start is the group row of volume i. For the same three volumes, row 6 lies past volume 0
    // (rows 0 to 3) and volume 1 (row 4); start is then 5, and 6 - 5 - 1 gives child 0 of group 2.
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
