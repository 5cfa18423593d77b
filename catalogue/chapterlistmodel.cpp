/*
 * Presents a book's volumes and chapters as one flat list and turns drags, additions and deletions
 * into changes of the book. A row maps to a pair of volume and chapter index, where chapter -1
 * means the volume's own heading. Additions, volume deletions and moves freeze the rows, change
 * the book, announce the change, thaw, and then end the announcement; a failed change must thaw as
 * well. The book's cached lists are copied or edited under ModelLocker.
 */
#include "catalogue/chapterlistmodel.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "shell/toastdialog.h"

#include <QListView>
#include <QMimeData>

const QString ChapterListModel::KIND_FORMAT = QStringLiteral("SubsectionOrChapter");
const QString ChapterListModel::POSITION_FORMAT = QStringLiteral("Position");

namespace {

const QString CHAPTER_KIND = QStringLiteral("chapter");
const QString VOLUME_KIND = QStringLiteral("subsection");

} // namespace

ChapterListModel::ChapterListModel(const QSharedPointer<OneBook>& book, QListView* view)
    : GroupedListModel(view)
    , book(book)
    , view(view)
{
}

// Every row may change, so views are told to start over. A null book is allowed and gives an empty
// list, as volumes() shows.
void ChapterListModel::setOneBook(const QSharedPointer<OneBook>& other)
{
    beginResetModel();
    book = other;
    endResetModel();
}

QSharedPointer<OneBook> ChapterListModel::getOneBook() const
{
    return book;
}

Qt::ItemFlags ChapterListModel::flags(const QModelIndex& index) const
{
    // Drops are enabled for the invalid index too, because Qt asks the root's flags for a drop
    // between rows; canDropMimeData() then decides on the exact place.
    const Qt::ItemFlags base = GroupedListModel::flags(index) | Qt::ItemIsDropEnabled;
    if (!index.isValid()) {
        return base;
    }
    const Position position = groupAndChildPosition(index.row());
    const QSharedPointer<OneSubsection> volume = volumeAt(position.first);
    if (!volume) {
        return base;
    }
    if (position.second < 0) {
        ModelLocker locker(book);
        // The heading of such a volume can be neither renamed nor dragged; its chapters still can.
        if (volume->subType().toLongLong() == 1) {
            return base;
        }
    }
    return base | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QStringList ChapterListModel::mimeTypes() const
{
    return {KIND_FORMAT, POSITION_FORMAT};
}

// Packs only the first index, so a drag moves one row even when several are selected. The row
// travels as decimal text, 12 as "12", beside its kind and this model's stamp, which
// canDropMimeData() checks.
QMimeData* ChapterListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty()) {
        return nullptr;
    }
    const int row = indexes.first().row();
    auto* data = new QMimeData;
    const bool volume = groupAndChildPosition(row).second < 0;
    data->setData(KIND_FORMAT, (volume ? VOLUME_KIND : CHAPTER_KIND).toUtf8());
    data->setData(POSITION_FORMAT, QByteArray::number(row));
    dragToken.stamp(data);
    return data;
}

bool ChapterListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const
{
    Q_UNUSED(column)
    if (action != Qt::MoveAction || !data || !data->hasFormat(KIND_FORMAT) || !dragToken.matches(data)) {
        return false;
    }
    if (QString::fromUtf8(data->data(KIND_FORMAT)) != CHAPTER_KIND) {
        // A volume can land only directly before another volume's heading, and never before the
        // first. With volume 0 open and holding 3 chapters, row 4 is (1, -1) and is accepted,
        // while row 2 is (0, 1) and row 0 is (0, -1), both refused.
        const Position target = groupAndChildPosition(row);
        return target.first > 0 && target.second == -1;
    }
    // Dropped onto a row: only a volume heading takes a chapter.
    if (parent.isValid()) {
        const Position target = groupAndChildPosition(parent.row());
        return target.first >= 0 && target.second == -1;
    }
    // Dropped between rows: the row below must be a chapter, so a gap just above a volume heading
    // is refused.
    const Position target = groupAndChildPosition(row);
    return target.first >= 0 && target.second >= 0;
}

bool ChapterListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    bool isInt = false;
    int sourceRow = QString::fromUtf8(data->data(POSITION_FORMAT)).toInt(&isInt);
    if (!isInt) {
        sourceRow = 0;
    }
    const Position source = groupAndChildPosition(sourceRow);
    if (source.first < 0) {
        return false;
    }
    if (QString::fromUtf8(data->data(KIND_FORMAT)) != CHAPTER_KIND) {
        const int target = qMax(groupAndChildPosition(row).first, 0);
        // Targets count the moved item as still in place: volume 1 dropped before volume 2 gives 2
        // == 1 + 1, its present position, so nothing is done.
        if (target == source.first + 1) {
            return false;
        }
        return applyMove([&] { return book->moveSubsection(source.first, target); }, QStringLiteral("移动分卷失败"));
    }
    // The recorded row holds a volume heading, not a chapter. An unreadable row number ends here
    // as well, since row 0 is a heading.
    if (source.second < 0) {
        return false;
    }
    const Position target = groupAndChildPosition(parent.isValid() ? parent.row() : row);
    const QSharedPointer<OneSubsection> from = volumeAt(source.first);
    const QSharedPointer<OneSubsection> to = volumeAt(target.first);
    if (!from || !to) {
        return false;
    }
    if (target.first == source.first) {
        // A drop on the chapter's own volume heading has child -1 and means first place. Chapter 2
        // dropped before chapter 3 stays where it is.
        const int before = qMax(target.second, 0);
        if (before == source.second + 1) {
            return false;
        }
        return applyMove([&] { return from->moveChapter(source.second, before); }, QStringLiteral("移动章节失败"));
    }
    // After a drop on the other volume's heading, target.second is -1 and is passed on as it is.
    return applyMove([&] { return from->moveChapterToSub(source.second, to, target.second); },
                     QStringLiteral("移动章节到其他分卷失败"));
}

Qt::DropActions ChapterListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions ChapterListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// Adds the chapter at the end of the volume, opens the volume if it was closed, and returns the
// new row's index, or an invalid one on failure.
QModelIndex ChapterListModel::newChapter(int group, const QString& title)
{
    // Holding this copy keeps the count and open state from before the insertion, which the row
    // sums below rely on.
    const QList<Group> all = groups();
    if (!book || group < 0 || group >= all.size()) {
        return QModelIndex();
    }
    const Group& target = all.at(group);
    freeze();
    const QSharedPointer<OneChapter> chapter =
        target.volume->insertChapterToNext(target.children - 1, title, 0, QString(), QDateTime(), QDateTime());
    if (!chapter) {
        thaw();
        return QModelIndex();
    }
    const int groupRow = realPosition(group, -1);
    // With the heading at row 4 and 3 chapters in rows 5 to 7, the new chapter gets row 4 + 3 + 1
    // = 8.
    const int newRow = groupRow + target.children + 1;
    if (target.expanded) {
        beginInsertRows(QModelIndex(), newRow, newRow);
        thaw();
        endInsertRows();
    } else {
        // Hidden chapters: the new one shows when the volume opens.
        thaw();
        setGroupExpend(group, true);
    }
    refreshRow(groupRow);
    return index(newRow);
}

QModelIndex ChapterListModel::newSubsection(const QString& title)
{
    if (!book) {
        return QModelIndex();
    }
    // Both counts are taken before the book changes: the old row count is the row of the new last
    // volume, which has no chapters and so adds one row.
    const int row = rowCount();
    const int count = groupCount();
    freeze();
    if (!book->insertSubsectionToNext(count - 1, title, 0, QDateTime())) {
        thaw();
        return QModelIndex();
    }
    beginInsertRows(QModelIndex(), row, row);
    thaw();
    endInsertRows();
    return index(row);
}

// Child -1 deletes the whole volume, other values a single chapter. The first volume cannot be
// deleted.
bool ChapterListModel::deleteByPosition(int group, int child)
{
    const QList<Group> all = groups();
    if (!book || group < 0 || group >= all.size()) {
        return false;
    }
    const Group& target = all.at(group);
    if (child == -1) {
        if (group == 0) {
            return false;
        }
        // The deletion empties the volume's chapter list at once: the rows stay as they
        // were until the removal is announced.
        freeze();
        if (!target.volume->deleteThisSubsection()) {
            thaw();
            return false;
        }
        const int first = realPosition(group, -1);
        // An open volume takes its chapters' rows along: heading 4 with 3 chapters removes rows 4
        // to 7, a closed one row 4 alone.
        beginRemoveRows(QModelIndex(), first, first + (target.expanded ? target.children : 0));
        {
            // The block releases the lock before endRemoveRows(), which makes views read the model
            // again; flags() and volumes() take that lock themselves.
            QList<QSharedPointer<OneSubsection>>& list = book->getCacheSubs(false);
            ModelLocker locker(book);
            list.removeOne(target.volume);
        }
        thaw();
        endRemoveRows();
        return true;
    }
    if (child < 0 || child >= target.children) {
        return false;
    }
    const QSharedPointer<OneChapter> chapter = chapterAt({group, child});
    if (!chapter || !chapter->deleteThisChapter()) {
        return false;
    }
    // Run between the begin and end calls when the volume is open, so the entry leaves the list
    // while its row is being announced as removed.
    auto takeOut = [&] {
        QList<QSharedPointer<OneChapter>>& list = target.volume->getCacheChapters(false);
        ModelLocker locker(book);
        list.removeOne(chapter);
    };
    if (target.expanded) {
        const int row = realPosition(group, child);
        beginRemoveRows(QModelIndex(), row, row);
        takeOut();
        endRemoveRows();
    } else {
        // A closed volume shows no chapter rows, so there is no removal to announce; only the
        // heading is refreshed below.
        takeOut();
    }
    refreshRow(realPosition(group, -1));
    return true;
}

QList<QSharedPointer<OneSubsection>> ChapterListModel::volumes() const
{
    if (!book) {
        return {};
    }
    QList<QSharedPointer<OneSubsection>>& list = book->getCacheSubs(false);
    ModelLocker locker(book);
    // Returns a copy made under the lock, so callers can walk it after the lock is released.
    return list;
}

// Hands out the volume's own list by reference and without a lock, unlike volumes(); the volume
// must not be null.
QList<QSharedPointer<OneChapter>>& ChapterListModel::chapters(const QSharedPointer<OneSubsection>& volume) const
{
    return volume->getCacheChapters(false);
}

// Runs the move with the rows frozen. Success resets the whole model instead of announcing single
// row moves, so views lose their selection and current row; failure leaves the rows alone and
// shows the message.
bool ChapterListModel::applyMove(const std::function<bool()>& move, const QString& failure)
{
    freeze();
    if (!move()) {
        thaw();
        ToastDialog::error(view, failure);
        return false;
    }
    beginResetModel();
    thaw();
    endResetModel();
    refreshVolumes();
    return true;
}

RowFigureTable ChapterListModel::figuresOf(const QSharedPointer<OneBook>& book)
{
    RowFigureTable table;
    if (!book) {
        return table;
    }
    // The list is asked for once before locking, in the order volumes() and deleteByPosition()
    // also keep; the copy is then made under the lock.
    book->getCacheSubs(false);
    QList<QSharedPointer<OneSubsection>> volumes;
    {
        ModelLocker locker(book);
        volumes = book->getCacheSubs(false);
    }
    // The loop runs unlocked on the copy, whose shared pointers keep the volumes alive.
    for (const QSharedPointer<OneSubsection>& volume : qAsConst(volumes)) {
        table.addVolume(volume, RowFigureTable::chaptersOf(volume, false), true);
    }
    return table;
}

bool ChapterListModel::showsCloud() const
{
    return true;
}
