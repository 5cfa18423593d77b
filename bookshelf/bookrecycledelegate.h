#pragma once

#include "shell/innerbuttonitemdelegate.h"

// Paints a row of the book recycle bin from the roles of BookListModel (nothing for a row
// without its book): the cover at 45 x 60, the name ("未知书名" when it has none),
// and faintly the word count "%1 字" and the last saved chapter ("未知" when unknown);
// the right 100 pixels hold two inner buttons, 0 "恢复本书" above 1 "彻底删除". Rows are
// 100 x 80. The buttons' templates are hidden children of the view, so the view's sheet
// styles them ("restoreButton", "deleteButton"); their icons follow the state's colours.
// GUI thread only.
class BookRecycleDelegate : public InnerButtonItemDelegate
{
    Q_OBJECT
public:
    // The view is the parent of the delegate and of the button templates.
    explicit BookRecycleDelegate(QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const override;
    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override;
};
