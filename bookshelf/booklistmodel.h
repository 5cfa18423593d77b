#pragma once

#include "books/cloudstate.h"

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSharedPointer>
#include <QString>

class OneBook;

// The books of one list as rows. The list belongs to the caller (the bookshelf's shown
// group, the recycle bin's books) and must outlive the model or be replaced first; the
// model never copies, sorts or frees it. After changing the list in place the caller calls
// setItems (a reset) or removes rows through removeRows, which erases them from the list.
//
// Roles of a row: Qt::UserRole (ObjectRole) the row's QSharedPointer<OneBook>; NameRole,
// WordsRole (qint64), ProgressRole (the last saved chapter's text), CoverRole (QImage),
// CloudIdRole (qint64, 0 without a cloud copy), CloudRole (CloudState; Failed while the
// book's last job failed, its status record holding an error text), and the status of a
// job on the book: BusyRole (bool), OperationRole, JobProgressRole (0 to 1), MessageRole.
// Every other role gives nothing.
//
// The figures are what the book holds cached (the bookshelf's load computes them on the
// pool), read once per book and kept until refreshBook, which reads them again and
// announces the row, or a reset. GUI thread only.
class BookListModel : public QAbstractListModel
{
public:
    enum Role {
        ObjectRole = Qt::UserRole,
        NameRole,
        WordsRole,
        ProgressRole,
        CoverRole,
        CloudIdRole,
        CloudRole,
        BusyRole,
        OperationRole,
        JobProgressRole,
        MessageRole,
    };

    BookListModel(QList<QSharedPointer<OneBook>>* items, QObject* parent = nullptr);

    // Any row and column, without a range check: a row of -1 gives an invalid index.
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void multiData(const QModelIndex& index, QModelRoleDataSpan roleDataSpan) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Erases rows row .. row + count - 1 from the caller's list; false for a range outside it.
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    void setItems(QList<QSharedPointer<OneBook>>* items);
    QList<QSharedPointer<OneBook>>* getItems() const;
    // Reads the book's figures again and announces its row; false when no row shows it.
    bool refreshBook(const OneBook* book);

private:
    // What a tile shows of its book.
    struct Tile {
        QString name;
        qint64 words = 0;
        QString progress;
        QImage cover;
        qint64 cloudId = 0;
        CloudState cloud;
        bool busy = false;
        QString operation;
        float jobProgress = 0;
        QString message;
    };
    static Tile tileOf(OneBook& book);
    const Tile& tileAt(int row) const;

    QList<QSharedPointer<OneBook>>* items;
    mutable QHash<const OneBook*, Tile> tiles;
};
