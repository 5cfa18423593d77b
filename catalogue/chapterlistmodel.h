#pragma once

#include "catalogue/dragtoken.h"
#include "catalogue/groupedlistmodel.h"

#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

#include <functional>

class OneBook;
class QListView;

// The chapter list of the catalogue panel: the book's volumes (the related material
// first) and the chapters of the expanded ones, as one flat list (see GroupedListModel).
// It turns drag and drop into the book model's moves and adds and deletes volumes and
// chapters through it; every change is stored before the list shows it.
//
// Drag and drop: "SubsectionOrChapter" ("subsection" or "chapter") and "Position" (the
// dragged row) plus the model's DragToken; drops are taken only from this model's own
// drags. Moves only. A volume drops just before another volume's group row, never before
// the first one; a chapter drops onto a volume's group row (it becomes that volume's
// first chapter) or just before another chapter. After a move the model resets and works
// out the volumes' figures anew; so do a new or deleted chapter for its volume.
//
// The view is the model's parent and the parent of its failure toasts. GUI thread.
class ChapterListModel : public GroupedListModel
{
public:
    ChapterListModel(const QSharedPointer<OneBook>& book, QListView* view);

    // Replaces the book inside a model reset (also what the panel calls to show changes
    // made to the lists elsewhere).
    void setOneBook(const QSharedPointer<OneBook>& book);
    QSharedPointer<OneBook> getOneBook() const;

    // Selectable, enabled and a drop target everywhere; editable and draggable except the
    // related material's group row.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // A new last chapter of the volume (no cloud id), which is then expanded; the new
    // row's index, invalid when the group is outside the list or the store failed.
    QModelIndex newChapter(int group, const QString& title);
    // A new last volume, collapsed; its row's index, invalid on failure.
    QModelIndex newSubsection(const QString& title);
    // Moves the volume (child -1, never the related material at group 0) or the chapter to
    // the recycle bin and takes its rows out of the list; false, changing nothing, on
    // failure.
    bool deleteByPosition(int group, int child);

    // The figures of the book's volumes and their live chapters, cloud states included.
    // Any thread.
    static RowFigureTable figuresOf(const QSharedPointer<OneBook>& book);

    static const QString KIND_FORMAT;     // "SubsectionOrChapter"
    static const QString POSITION_FORMAT; // "Position"

protected:
    bool showsCloud() const override;
    QList<QSharedPointer<OneSubsection>> volumes() const override;
    QList<QSharedPointer<OneChapter>>& chapters(const QSharedPointer<OneSubsection>& volume) const override;

private:
    // Runs a move of the book model with the rows frozen, then resets; on failure shows
    // the toast and keeps the rows.
    bool applyMove(const std::function<bool()>& move, const QString& failure);

    QSharedPointer<OneBook> book;
    QPointer<QListView> view;
    DragToken dragToken;
};
