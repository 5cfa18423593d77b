#pragma once

#include "catalogue/catalogueitemdelegate.h"

// Paints the rows of the outline list from the roles of its model (CatalogueListModel) in
// the application font: the outline icon, the name, the word-count box and the cloud icon
// at the right (faint while the text is only in the cloud). Rows are 30 pixels high at the
// base width.
class OutlineListDelegate : public CatalogueItemDelegate
{
public:
    explicit OutlineListDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The editor stands right of the icon (25 pixels in) and takes at most 30 characters.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    void tintIcons(const QColor& color) const override;
    QString chapterRetitleFailure() const override;

private:
    mutable QPixmap outlineIcon;
};
