#pragma once

#include "shell/cloudicon.h"

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QStyledItemDelegate>

// What the catalogue's row delegates share: the row start (the style's item panel, icons
// re-tinted to the palette's text colour), the word-count box, the cloud icons, and the
// in-place title editor that retitles the row's volume or chapter through the book model.
// Rows are painted from the model's roles (CatalogueListModel) only.
//
// Icons are rendered once per text colour, on the first paint and after a palette change
// (a skin change), never per row; the cloud icons come from CloudIcon's shared cache.
// Editing starts only through QAbstractItemView::edit.
class CatalogueItemDelegate : public QStyledItemDelegate
{
public:
    static const QSize iconSize; // 16 x 16

    // A plain QLineEdit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    // The row's name (NameRole).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Retitles the row's volume or chapter; an empty or unchanged text writes nothing, and
    // nothing goes through the model's setData: a CatalogueListModel then works out the
    // row's figures anew. A refused title keeps the old one and shows the failure toast on
    // the editor's parent.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    explicit CatalogueItemDelegate(QObject* parent);

    // Starts a row: the item panel (unless the view is disabled), the icons re-tinted when
    // the text colour changed, opacity 1 and the pen in that colour. Returns the row's
    // rectangle less 5 on the left and the right.
    QRect beginRow(QPainter* painter, const QStyleOptionViewItem& option) const;
    // The top of a 16-pixel icon centred on the row.
    static int iconTop(const QRect& rect);
    // The word count right-aligned in rect (9-pixel font, opacity 0.6) inside a faint box;
    // returns the width of the number.
    static int drawCountBox(QPainter* painter, const QRect& rect, qint64 count);
    // The cloud icon of that choice at point in the row's text colour, nothing for None;
    // leaves opacity at 1.
    void drawCloudIcon(QPainter* painter, const CloudIcon& icon, const QPoint& point) const;
    // An icon of the program's resources in the colour at iconSize.
    static QPixmap tinted(const QString& path, const QColor& color);

    // Renders the subclass's own icons in the colour.
    virtual void tintIcons(const QColor& color) const = 0;
    // The failure prefix of a chapter row's retitle.
    virtual QString chapterRetitleFailure() const = 0;

private:
    mutable QColor tint;
};
