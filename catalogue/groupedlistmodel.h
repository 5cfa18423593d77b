#pragma once

#include "catalogue/cataloguelistmodel.h"

#include <QList>
#include <QPair>
#include <QSharedPointer>

#include <optional>

class OneBook;
class OneChapter;
class OneSubsection;

// A flat list of volumes and their chapters: one group row per volume, followed by one
// row per chapter of that volume while the volume is expanded. It stores no rows: every
// call works them out from a list of volumes and a chapter list of each volume, kept by
// the book model, and from the volumes' own expansion flags (shared by every list that
// shows the same volume object). The chapter list and the recycle list are such lists.
//
// A position is the pair (group, child): the volume's index in the volume list and the
// chapter's index in its chapter list, child -1 for the volume's group row, and (-1, -1)
// for no row at all.
//
// Changes: the subclasses make their changes through the book model, which changes the
// lists at once. So that views and persistent indexes only ever see rows that were
// announced, an operation freezes the model's idea of the rows (freeze()) before it asks
// the book model, and thaws it between the begin and the end of its announcement.
//
// Rows paint from the roles of CatalogueListModel; a volume row's figures count the
// chapters of the volume's list this model shows. Expanding or collapsing announces the
// group row's ExpandedRole; the model's own changes announce the figures they change.
//
// GUI thread; the lists are read under their book's model lock.
class GroupedListModel : public CatalogueListModel
{
public:
    using Position = QPair<int, int>;

    int groupCount() const;
    // The number of chapters of the volume; 0 for a group outside the list.
    int childItemCount(int group) const;
    // The volume's expansion flag; false for a group outside the list.
    bool isGroupExpand(int group) const;
    // Expands or collapses the volume, announcing the insertion or removal of its chapter
    // rows; a volume without chapters only takes the flag. Nothing for a group outside.
    void setGroupExpend(int group, bool expand);
    // The row of a position, -1 when there is none; a chapter of a collapsed volume maps
    // to its volume's group row.
    int realPosition(int group, int child) const;
    // The position of a row, (-1, -1) when there is no such row.
    Position groupAndChildPosition(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    explicit GroupedListModel(QObject* parent);

    // What the model shows of one volume.
    struct Group {
        QSharedPointer<OneSubsection> volume;
        int children = 0;
        bool expanded = false;
    };

    // The volumes shown, in order; loaded by the book model when needed.
    virtual QList<QSharedPointer<OneSubsection>> volumes() const = 0;
    // The volume's list of chapters shown; loaded by the book model when needed. Read it
    // under the book's model lock.
    virtual QList<QSharedPointer<OneChapter>>& chapters(const QSharedPointer<OneSubsection>& volume) const = 0;

    // The groups as the model shows them: frozen, else as the lists stand.
    QList<Group> groups() const;
    // The volume at that group, null outside the list.
    QSharedPointer<OneSubsection> volumeAt(int group) const;
    // The chapter at that position, null when the lists no longer hold it.
    QSharedPointer<OneChapter> chapterAt(const Position& position) const;

    // Keeps the rows as they stand now until thaw().
    void freeze();
    void thaw();

    // Whether the rows show cloud states.
    virtual bool showsCloud() const = 0;
    // Works out the figures of every volume anew (their chapters changed) and announces them.
    void refreshVolumes();

    RowObject objectAt(int row) const override;
    QList<RowObject> rowObjects() const override;
    RowFigures figuresNow(const RowObject& object) const override;

private:
    QList<Group> liveGroups() const;
    static int rowCountOf(const QList<Group>& groups);
    static int realPositionIn(const QList<Group>& groups, int group, int child);
    static Position positionIn(const QList<Group>& groups, int row);

    std::optional<QList<Group>> frozen;
};
