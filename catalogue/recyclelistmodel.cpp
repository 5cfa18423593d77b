/*
 * Supplies the grouped list with the recycle bin's contents: the held volumes are the group rows
 * and their deleted chapters the rows below them. chapters() hands out a volume's deleted list by
 * reference, so what removeRows takes out of such a list is gone from the book model too.
 * removeRows resolves and checks the whole range first and changes the lists only between the
 * begin and end calls.
 */
#include "catalogue/recyclelistmodel.h"

#include "books/onebook.h"
#include "books/onesubsection.h"

RecycleListModel::RecycleListModel(const QList<QSharedPointer<OneSubsection>>& subs, QObject* parent)
    : GroupedListModel(parent)
    , deleteSubs(subs)
{
}

void RecycleListModel::setDeleteSubs(const QList<QSharedPointer<OneSubsection>>& subs)
{
    beginResetModel();
    deleteSubs = subs;
    endResetModel();
}

QList<QSharedPointer<OneSubsection>>& RecycleListModel::getDeleteSubs()
{
    return deleteSubs;
}

bool RecycleListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    const QList<Group> all = groups();
    if (parent.isValid() || row < 0 || count < 1 || row + count > rowCount()) {
        return false;
    }
    const int last = row + count - 1;
    // Entries are collected before anything is removed, because positions shift with the lists and
    // a refusal midway must leave them untouched.
    QList<QPair<QSharedPointer<OneSubsection>, QSharedPointer<OneChapter>>> leaving;
    QList<QSharedPointer<OneSubsection>> leavingVolumes;
    for (int r = row; r <= last; ++r) {
        const Position position = groupAndChildPosition(r);
        const Group& group = all.at(position.first);
        if (position.second >= 0) {
            leaving.append({group.volume, chapterAt(position)});
            continue;
        }
        // A volume leaves with every chapter row it shows.
        if (group.expanded && r + group.children > last) {
            // An expanded volume at row 2 with 3 chapters covers rows 2 to 5; removing 3 rows from
            // row 2 ends at row 4, and 2 + 3 > 4 refuses it.
            return false;
        }
        leavingVolumes << group.volume;
    }
    beginRemoveRows(QModelIndex(), row, last);
    for (const auto& entry : qAsConst(leaving)) {
        QList<QSharedPointer<OneChapter>>& list = entry.first->getDeletedChapters(false);
        ModelLocker locker(entry.first->getOneBook());
        list.removeOne(entry.second);
    }
    for (const QSharedPointer<OneSubsection>& volume : qAsConst(leavingVolumes)) {
        deleteSubs.removeOne(volume);
    }
    endRemoveRows();
    // A removed chapter alters the child count and word sum of a volume row that may stay in the
    // list.
    if (!leaving.isEmpty()) {
        refreshVolumes();
    }
    return true;
}

RowFigureTable RecycleListModel::figuresOf(const QList<QSharedPointer<OneSubsection>>& subs)
{
    RowFigureTable table;
    for (const QSharedPointer<OneSubsection>& volume : subs) {
        table.addVolume(volume, RowFigureTable::chaptersOf(volume, true), false);
    }
    return table;
}

bool RecycleListModel::showsCloud() const
{
    return false;
}

QList<QSharedPointer<OneSubsection>> RecycleListModel::volumes() const
{
    return deleteSubs;
}

QList<QSharedPointer<OneChapter>>& RecycleListModel::chapters(const QSharedPointer<OneSubsection>& volume) const
{
    return volume->getDeletedChapters(false);
}
