/*
 * Serves the outline volume's cached chapter list as flat rows, copying it under the book's lock
 * on each read. The book model changes that list before views are told, so inserts and moves first
 * store the old row count in frozenCount and clear it between the begin and end calls. Removal
 * instead edits the cached list itself inside its announcement. A change that fails announces
 * nothing.
 */
#include "catalogue/outlinelistmodel.h"

#include "books/onebook.h"
#include "books/onesubsection.h"
#include "shell/toastdialog.h"

#include <QListView>
#include <QMimeData>

const QString OutlineListModel::POSITION_FORMAT = QStringLiteral("outlinePosition");

OutlineListModel::OutlineListModel(const QSharedPointer<OneSubsection>& outline, QListView* view)
    : CatalogueListModel(view)
    , outline(outline)
    , view(view)
{
}

void OutlineListModel::setOneSubsection(const QSharedPointer<OneSubsection>& other)
{
    beginResetModel();
    outline = other;
    endResetModel();
}

QSharedPointer<OneSubsection> OutlineListModel::getOneSubsection() const
{
    return outline;
}

int OutlineListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return frozenCount ? *frozenCount : int(entries().size());
}

CatalogueListModel::RowObject OutlineListModel::objectAt(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const QSharedPointer<OneChapter> entry = entryAt(row);
    return entry ? RowObject{outline, entry, false} : RowObject();
}

QList<CatalogueListModel::RowObject> OutlineListModel::rowObjects() const
{
    const QList<QSharedPointer<OneChapter>> all = entries();
    const int count = rowCount();
    QList<RowObject> rows;
    rows.reserve(count);
    for (int row = 0; row < count; ++row) {
        // While an insert waits to be announced, the list already holds one entry more than count;
        // that entry is left out until the count is cleared.
        rows.append({outline, all.value(row), false});
    }
    return rows;
}

RowFigures OutlineListModel::figuresNow(const RowObject& object) const
{
    return RowFigureTable::chapterFigures(object.chapter, true);
}

RowFigureTable OutlineListModel::figuresOf(const QSharedPointer<OneSubsection>& outline)
{
    RowFigureTable table;
    for (const QSharedPointer<OneChapter>& entry : RowFigureTable::chaptersOf(outline, false)) {
        table.addChapter(entry, true);
    }
    return table;
}

Qt::ItemFlags OutlineListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::ItemIsDropEnabled;
    }
    return CatalogueListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList OutlineListModel::mimeTypes() const
{
    return {POSITION_FORMAT};
}

QMimeData* OutlineListModel::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setData(POSITION_FORMAT, QByteArray::number(indexes.first().row()));
    // The token lets canDropMimeData tell this model's own drags from others that carry the same
    // format.
    dragToken.stamp(data);
    return data;
}

// Here row is a gap between rows, from 0 before the first to rowCount() after the last. Qt passes
// -1 for a drop on an item, which is refused even though flags() marks items as drop targets.
bool OutlineListModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                       const QModelIndex& parent) const
{
    Q_UNUSED(column)
    Q_UNUSED(parent)
    return action == Qt::MoveAction && data && data->hasFormat(POSITION_FORMAT) && dragToken.matches(data)
           && row >= 0 && row <= rowCount();
}

bool OutlineListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent)) {
        return false;
    }
    bool isInt = false;
    int from = QString::fromUtf8(data->data(POSITION_FORMAT)).toInt(&isInt);
    if (!isInt) {
        from = 0;
    }
    const int count = rowCount();
    // The gaps just before and after the dragged row leave it where it is: for row 2 these are 2
    // and 3. A null outline has a count of 0, so any from is refused here and outline is not
    // dereferenced below.
    if (from < 0 || from >= count || row == from || row == from + 1) {
        return false;
    }
    frozenCount = count;
    if (!outline->moveChapter(from, row)) {
        frozenCount.reset();
        ToastDialog::error(view, QStringLiteral("移动失败"));
        return false;
    }
    beginResetModel();
    frozenCount.reset();
    endResetModel();
    return true;
}

Qt::DropActions OutlineListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions OutlineListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QModelIndex OutlineListModel::newOutline(const QString& title)
{
    if (!outline) {
        return QModelIndex();
    }
    const int row = rowCount();
    frozenCount = row;
    // The new entry goes after row - 1, the last one; for an empty list that is -1.
    if (!outline->insertChapterToNext(row - 1, title, 0, QString(), QDateTime(), QDateTime())) {
        frozenCount.reset();
        return QModelIndex();
    }
    beginInsertRows(QModelIndex(), row, row);
    // Clearing the count here makes rowCount() grow by one between begin and end, as Qt requires.
    frozenCount.reset();
    endInsertRows();
    return index(row);
}

bool OutlineListModel::deleteByPosition(int row)
{
    const QSharedPointer<OneChapter> entry = row >= 0 && row < rowCount() ? entryAt(row) : QSharedPointer<OneChapter>();
    if (!entry || !entry->deleteThisChapter()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row);
    {
        // Removing by object rather than by row takes out the right entry even if the list has
        // shifted since the lookup. The inner block releases the lock before endRemoveRows() lets
        // views read the rows again.
        QList<QSharedPointer<OneChapter>>& list = outline->getCacheChapters(false);
        ModelLocker locker(outline->getOneBook());
        list.removeOne(entry);
    }
    endRemoveRows();
    return true;
}

QList<QSharedPointer<OneChapter>> OutlineListModel::entries() const
{
    if (!outline) {
        return {};
    }
    QList<QSharedPointer<OneChapter>>& list = outline->getCacheChapters(false);
    ModelLocker locker(outline->getOneBook());
    // The copy is made while the lock is held, so callers can walk it without locking.
    return list;
}

QSharedPointer<OneChapter> OutlineListModel::entryAt(int row) const
{
    return entries().value(row);
}
