#pragma once

#include "catalogue/cataloguelistmodel.h"
#include "catalogue/dragtoken.h"

#include <QPointer>
#include <QSharedPointer>
#include <QStringList>

#include <optional>

class OneChapter;
class OneSubsection;
class QListView;

// The outline list of the catalogue panel: one row per entry of the book's outline
// volume, in list order, editable and reordered by drag and drop. Rows are worked out on
// every call from the volume's chapter list; changes go through the book model first.
//
// Drag and drop: "outlinePosition" (the dragged row) plus the model's DragToken; drops
// are taken only from this model's own drags, between rows or after the last one. After
// a move the model resets.
//
// Rows paint from the roles of CatalogueListModel (an entry's row is a chapter's row with
// its cloud state).
//
// The view is the model's parent and the parent of its failure toast. GUI thread.
class OutlineListModel : public CatalogueListModel
{
public:
    OutlineListModel(const QSharedPointer<OneSubsection>& outline, QListView* view);

    // Replaces the volume inside a model reset.
    void setOneSubsection(const QSharedPointer<OneSubsection>& outline);
    QSharedPointer<OneSubsection> getOneSubsection() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Editable, draggable and a drop target on every row; a drop target between rows.
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // A new last entry; its index, invalid on failure.
    QModelIndex newOutline(const QString& title);
    // Moves the entry to the recycle bin and removes its row; false on failure.
    bool deleteByPosition(int row);

    // The figures of the outline's entries, cloud states included. Any thread.
    static RowFigureTable figuresOf(const QSharedPointer<OneSubsection>& outline);

    static const QString POSITION_FORMAT; // "outlinePosition"

protected:
    RowObject objectAt(int row) const override;
    QList<RowObject> rowObjects() const override;
    RowFigures figuresNow(const RowObject& object) const override;

private:
    QList<QSharedPointer<OneChapter>> entries() const;
    QSharedPointer<OneChapter> entryAt(int row) const;

    QSharedPointer<OneSubsection> outline;
    QPointer<QListView> view;
    DragToken dragToken;
    std::optional<int> frozenCount; // the rows shown while a change is being announced
};
