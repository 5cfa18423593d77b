#pragma once

#include "catalogue/cloudicon.h"

#include <QCache>
#include <QColor>
#include <QPixmap>
#include <QStyledItemDelegate>

class OneBook;
struct BookItemData;

// Paints a book of a BookListModel row (role Qt::UserRole) as a 160 x 230 tile: the cover
// with its word-count label, the cloud badge and "ID" label of a book with a cloud copy,
// the name and the progress text below, and over the cover, while a job works on the book,
// a dark veil with a progress pie, the job's title and its message.
//
// Painting reads only what the book holds in memory: the cached word count and cloud
// status (the bookshelf computes them when it loads), the book messages and a copy of the
// status record. The cloud icons are rendered once per text colour (again after a skin
// change), the covers once per cover image. While the pointer rests on a tile whose book
// is not busy, the view shows the pointing hand; the tile that set it gives the arrow back
// when it is painted without the pointer.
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
    void drawBookList(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                      OneBook& book, const BookItemData& status) const;
    void drawLoading(QPainter* painter, const QStyleOptionViewItem& option, const BookItemData& status) const;
    // The cover image as a 120 x 160 pixmap, converted once per image.
    QPixmap coverPixmap(const QImage& image) const;
    // The badge icon of that kind in the colour, all five rendered again when it changed.
    const QPixmap& cloudPixmap(CloudIcon::Kind kind, const QColor& color) const;

    // Ready, modified, upload, download, error.
    mutable QPixmap cloudIcons[5];
    mutable QColor iconColor;
    // The row of the tile that set the pointing hand last; -1 before any.
    mutable int hoverRow = -1;
    // Cover pixmaps by the image's cacheKey, the ones painted last kept.
    mutable QCache<qint64, QPixmap> covers;
};
