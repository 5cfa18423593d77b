/*
 * Serves a list of books to views by role, from a snapshot of each book (Tile) instead of asking
 * the book at every paint. data goes through multiData, which takes the row's snapshot from
 * tileAt; that one has tileOf build it on the first request. A snapshot stays until refreshBook
 * replaces it or removeRows or setItems drops it, so a change in a book shows only after
 * refreshBook. The list is reached through the caller's pointer, and removeRows shortens that very
 * list.
 */
#include "bookshelf/booklistmodel.h"

#include "books/onebook.h"

BookListModel::BookListModel(QList<QSharedPointer<OneBook>>* items, QObject* parent)
    : QAbstractListModel(parent), items(items)
{
}

// Makes an index without looking at the list's size; multiData compares the row with the size at
// the time of reading.
QModelIndex BookListModel::index(int row, int column, const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return createIndex(row, column);
}

int BookListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children below its rows.
    if (parent.isValid() || !items) {
        return 0;
    }
    return int(items->size());
}

QVariant BookListModel::data(const QModelIndex& index, int role) const
{
    QModelRoleData one(role);
    multiData(index, one);
    return one.data();
}

void BookListModel::multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const
{
    // Cleared first, so that an entry skipped below or an early return leaves no value from a
    // former use.
    for (QModelRoleData& entry : roleDataSpan) {
        entry.clearData();
    }
    if (!index.isValid() || index.model() != this || !items || index.row() >= items->size()) {
        return;
    }
    const Tile* tile = nullptr;
    for (QModelRoleData& entry : roleDataSpan) {
        // Answered from the list itself: asking only for the book builds no snapshot.
        if (entry.role() == ObjectRole) {
            entry.setData(QVariant::fromValue(items->at(index.row())));
            continue;
        }
        // Roles outside this range stay empty. A role added inside it needs its own case, or the
        // default answers with the message.
        if (entry.role() < NameRole || entry.role() > MessageRole) {
            continue;
        }
        // Looked up once per call. The pointer into tiles holds through the loop because nothing
        // there inserts or removes a snapshot.
        if (!tile) {
            tile = &tileAt(index.row());
        }
        switch (entry.role()) {
        case NameRole:
            entry.setData(tile->name);
            break;
        case WordsRole:
            entry.setData(tile->words);
            break;
        case ProgressRole:
            entry.setData(tile->progress);
            break;
        case CoverRole:
            entry.setData(tile->cover);
            break;
        case CloudIdRole:
            entry.setData(tile->cloudId);
            break;
        case CloudRole:
            entry.setData(QVariant::fromValue(tile->cloud));
            break;
        case BusyRole:
            entry.setData(tile->busy);
            break;
        case OperationRole:
            entry.setData(tile->operation);
            break;
        case JobProgressRole:
            entry.setData(double(tile->jobProgress));
            break;
        default:
            entry.setData(tile->message);
            break;
        }
    }
}

QHash<int, QByteArray> BookListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert({{ObjectRole, "book"},
                  {NameRole, "name"},
                  {WordsRole, "words"},
                  {ProgressRole, "progress"},
                  {CoverRole, "cover"},
                  {CloudIdRole, "cloudId"},
                  {CloudRole, "cloud"},
                  {BusyRole, "busy"},
                  {OperationRole, "operation"},
                  {JobProgressRole, "jobProgress"},
                  {MessageRole, "message"}});
    return names;
}

bool BookListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || !items || row < 0 || count < 1 || row + count > items->size()) {
        return false;
    }
    // Qt wants the last row included: row 2 with count 3 announces rows 2 to 4.
    beginRemoveRows(parent, row, row + count - 1);
    for (int r = row; r < row + count; ++r) {
        // Snapshots are keyed by the book's address, so they go while the list still holds the
        // books; a later book at a reused address would otherwise show the old values.
        tiles.remove(items->at(r).data());
    }
    items->remove(row, count);
    endRemoveRows();
    return true;
}

void BookListModel::setItems(QList<QSharedPointer<OneBook>>* items)
{
    beginResetModel();
    this->items = items;
    tiles.clear();
    endResetModel();
}

QList<QSharedPointer<OneBook>>* BookListModel::getItems() const
{
    return items;
}

bool BookListModel::refreshBook(const OneBook* book)
{
    if (!items || !book) {
        return false;
    }
    for (int row = 0; row < items->size(); ++row) {
        if (items->at(row).data() == book) {
            // Replaced before the signal, so that views reading in answer to it get the new
            // values. ObjectRole is not announced, as the row keeps its book.
            tiles.insert(book, tileOf(*items->at(row)));
            emit dataChanged(index(row), index(row), {NameRole, WordsRole, ProgressRole, CoverRole, CloudIdRole,
                                                      CloudRole, BusyRole, OperationRole, JobProgressRole, MessageRole});
            return true;
        }
    }
    return false;
}

BookListModel::Tile BookListModel::tileOf(OneBook& book)
{
    // One copy of the record, so that busy, operation, progress and message belong together.
    const BookItemData status = book.getItemData();
    Tile tile;
    tile.name = book.getBookName();
    tile.words = book.getAllWordCount(false);
    tile.progress = book.getProgress();
    tile.cover = book.coverImage();
    tile.cloudId = book.getYunId();
    // A failed job keeps its mark until the book's next job, whatever is recomputed meanwhile.
    tile.cloud = !status.busy && !status.errorText.isEmpty() ? CloudState(CloudFlag::Failed) : book.getCloudStatus(false);
    tile.busy = status.busy;
    tile.operation = status.operation;
    tile.jobProgress = status.progress;
    tile.message = status.message;
    return tile;
}

// The reference is good only until tiles changes next.
const BookListModel::Tile& BookListModel::tileAt(int row) const
{
    const QSharedPointer<OneBook>& book = items->at(row);
    auto found = tiles.constFind(book.data());
    if (found == tiles.cend()) {
        found = tiles.insert(book.data(), tileOf(*book));
    }
    return *found;
}
