#pragma once

#include "catalogue/groupedlistmodel.h"

// The recycle list of the catalogue panel: the volumes that hold deleted chapters (a
// deleted volume included), in the order given, each followed by its deleted chapters,
// oldest deletion first, while it is expanded (see GroupedListModel; a live volume shares
// its expansion flag with the chapter list). Read-only: no editing, no drag and drop.
// Rows show no cloud state.
//
// Parent: the recycle list view. GUI thread.
class RecycleListModel : public GroupedListModel
{
public:
    RecycleListModel(const QList<QSharedPointer<OneSubsection>>& subs, QObject* parent);

    // Replaces the volume list inside a model reset.
    void setDeleteSubs(const QList<QSharedPointer<OneSubsection>>& subs);
    QList<QSharedPointer<OneSubsection>>& getDeleteSubs();

    // Removes the rows of entries that left the recycle bin: each chapter row's chapter
    // leaves its volume's deleted list and each group row's volume the volume list. False,
    // changing nothing, for rows outside the list, or for a group row whose shown chapter
    // rows are not all removed with it.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    // The figures of those volumes over their deleted chapters, without cloud states.
    // Any thread.
    static RowFigureTable figuresOf(const QList<QSharedPointer<OneSubsection>>& subs);

protected:
    bool showsCloud() const override;
    QList<QSharedPointer<OneSubsection>> volumes() const override;
    QList<QSharedPointer<OneChapter>>& chapters(const QSharedPointer<OneSubsection>& volume) const override;

private:
    QList<QSharedPointer<OneSubsection>> deleteSubs;
};
