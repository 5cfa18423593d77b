#pragma once

#include "bookshelf/booklistmodel.h"
#include "shell/cloudicon.h"

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

// Paints a row of a BookListModel from its roles as a 160 x 230 tile: the cover with its
// word-count label, the cloud badge and "ID" label of a book with a cloud copy, the name and
// the progress text below, and over the cover, while a job works on the book, a dark veil
// with a progress pie, the job's title and its message.
//
// Painting reads only the model's roles (never the book). The cloud icons come from
// CloudIcon's cache, the covers are converted once per cover image. While the pointer
// rests on a tile whose book is not busy, the view shows the pointing hand; the tile that
// set it gives the arrow back when it is painted without the pointer.
//
// GUI thread only.
class BookListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit BookListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // 160 x 230 for a valid index, the base delegate's size for an invalid one.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The roles of one row, read at once.
    struct Tile {
        QModelRoleData roles[11] = {
            QModelRoleData(BookListModel::ObjectRole),  QModelRoleData(BookListModel::NameRole),
            QModelRoleData(BookListModel::WordsRole),   QModelRoleData(BookListModel::ProgressRole),
            QModelRoleData(BookListModel::CoverRole),   QModelRoleData(BookListModel::CloudIdRole),
            QModelRoleData(BookListModel::CloudRole),   QModelRoleData(BookListModel::BusyRole),
            QModelRoleData(BookListModel::OperationRole), QModelRoleData(BookListModel::JobProgressRole),
            QModelRoleData(BookListModel::MessageRole)};
        QVariant value(int role) const { return roles[role - BookListModel::ObjectRole].data(); }
    };

    void drawBookList(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                      const Tile& tile) const;
    void drawLoading(QPainter* painter, const QStyleOptionViewItem& option, const Tile& tile) const;
    // The cover image as a 120 x 160 pixmap, converted once per image.
    QPixmap coverPixmap(const QImage& image) const;

    // The row of the tile that set the pointing hand last; -1 before any.
    mutable int hoverRow = -1;
    // Cover pixmaps by the image's cacheKey, the ones painted last kept.
    mutable QCache<qint64, QPixmap> covers;
};
