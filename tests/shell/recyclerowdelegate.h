/*
 * Makes two hidden buttons as children of the view and hands them to the base class; the overrides
 * then give a row's height and, by button index, each button's icon and place. Index 0 is the
 * first button added, so the order in the constructor and the numbers in buttonProperties() go
 * together.
 */
#pragma once

#include "shell/innerbuttonitemdelegate.h"
#include "widgets/svgpushbutton.h"

#include <QListView>
#include <QStyleOptionButton>

// Two buttons in every row, as in the recycle bin of deleted books: a fixture for the
// shell's snapshots and the delegate benchmark.
class RecycleRowDelegate : public InnerButtonItemDelegate
{
public:
    explicit RecycleRowDelegate(QListView* view)
        : InnerButtonItemDelegate(view)
    {
        for (const QString& text : {QStringLiteral("恢复本书"), QStringLiteral("删除")}) {
            auto* button = new SvgPushButton(view);
            button->setText(text);
            button->setSvgFile(text == QStringLiteral("删除") ? QStringLiteral(":/res/svg/ic_delete.svg")
                                                               : QStringLiteral(":/res/svg/ic_refresh.svg"));
            button->setIconSize(QSize(14, 14));
            // A child not hidden explicitly would appear as a widget of its own when the view is
            // shown.
            button->hide();
            addButton(button);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A 30 pixel high row grows to 44, a 60 pixel one stays; the width is untouched.
        return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(0, 44));
    }

protected:
    void beforePaintInnerButton(qsizetype i, QStyleOptionButton& buttonOption, const QStyleOptionViewItem&,
                                const QModelIndex&) const override
    {
        // The cast holds because the constructor adds nothing but SvgPushButton objects.
        auto* button = static_cast<SvgPushButton*>(buttonAt(i));
        button->flushIcon(&buttonOption);
        buttonOption.icon = button->icon();
    }
    ButtonProperties buttonProperties(qsizetype i, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const override
    {
        ButtonProperties properties = InnerButtonItemDelegate::buttonProperties(i, option, index);
        // Counted from the same side, button 1 covers 10 to 74 and button 0 covers 80 to 164,
        // which leaves 6 pixels between them.
        properties.rect = QRect(i == 0 ? 80 : 10, 0, i == 0 ? 84 : 64, 28);
        properties.alignment = Qt::AlignRight | Qt::AlignVCenter;
        return properties;
    }
};
