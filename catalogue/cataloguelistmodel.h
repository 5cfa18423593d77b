#pragma once

#include "catalogue/rowfigures.h"

#include <QAbstractListModel>
#include <QSharedPointer>

class OneChapter;
class OneSubsection;

// What the catalogue's lists (chapters, outline, recycle bin) share: the roles their
// delegates paint from and the figures behind them.
//
// Roles of a row: ObjectRole (Qt::UserRole) the row's volume or chapter (see
// CatalogueObjects) for the panel and the title editor; NameRole, WordsRole (qint64),
// ChildrenRole (int, a volume's chapters the list shows of it), CloudRole (CloudState,
// empty where the list shows none), ExpandedRole and GroupRole (bool, a volume's row);
// Qt::ToolTipRole "name\n拥有n个章节，共w字" for a volume, "name\n共w字" for a chapter.
// Nothing else, and nothing outside the rows.
//
// Figures: name, words, children and cloud come from a RowFigureTable the owner works
// out on the pool and hands over (setFigures), or the model works out itself after a
// change it makes; a row whose object has no figures yet gets them worked out when first
// asked. Painting reads only these. Every change of them is announced (dataChanged of the
// rows showing them). GUI thread.
class CatalogueListModel : public QAbstractListModel
{
public:
    enum Role {
        ObjectRole = Qt::UserRole,
        NameRole,
        WordsRole,
        ChildrenRole,
        CloudRole,
        ExpandedRole,
        GroupRole,
    };

    // Takes over the figures of the table's objects and announces the rows showing those
    // whose figures changed (a row never asked for has none to change).
    void setFigures(const RowFigureTable& table);
    // Works out the figures of the row's object (and of a chapter's volume) now and
    // announces the rows whose figures changed.
    void refreshRow(int row);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    explicit CatalogueListModel(QObject* parent);

    // The object a row shows: a volume's row (chapter null) or a chapter's row.
    struct RowObject {
        QSharedPointer<OneSubsection> volume;
        QSharedPointer<OneChapter> chapter;
        bool expanded = false;
        const void* key() const;
        // Puts the figures into the table as this object's.
        void keep(RowFigureTable& table, const RowFigures& figures) const;
    };

    // The object of the row; both null outside the rows.
    virtual RowObject objectAt(int row) const = 0;
    // The objects of every row, in row order.
    virtual QList<RowObject> rowObjects() const = 0;
    // The figures of the object worked out now.
    virtual RowFigures figuresNow(const RowObject& object) const = 0;

    // Works out the figures of those objects now and announces the rows that show them.
    void refreshObjects(const QList<RowObject>& objects);

private:
    const RowFigures& figuresOf(const RowObject& object) const;
    // Announces the figures of the rows showing those objects.
    void announce(const QSet<const void*>& changed);

    mutable RowFigureTable figures;
};
