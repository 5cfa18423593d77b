#pragma once

#include "catalogue/catalogueitemdelegate.h"

// Paints the rows of the chapter list and of the recycle list from the roles of their
// models (CatalogueListModel): a volume row shows arrow, folder, cloud icon, the word-count
// box, the number of chapters and the name; a chapter row shows its icon, the word-count
// box, the name and its cloud icon at the left edge, faint while its text is only in the
// cloud. A row without a cloud state shows no cloud icon (the recycle list's rows). Rows are
// 30 pixels high, 10 narrower than the base.
class ChapterListDelegate : public CatalogueItemDelegate
{
public:
    explicit ChapterListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The editor stands right of the icons (40 pixels in for a volume, 45 for a chapter)
    // and takes at most 30 characters.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void tintIcons(const QColor& color) const override;
    QString chapterRetitleFailure() const override;

private:
    mutable QPixmap rightArrow;
    mutable QPixmap downArrow;
    mutable QPixmap folderClose;
    mutable QPixmap folderOpen;
    mutable QPixmap chapterIcon;
};
