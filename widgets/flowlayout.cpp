/*
 * Arranges items in rows through one routine, doLayout, which either measures or places.
 * heightForWidth uses it as a dry run and setGeometry to move the items, so the height reported
 * and the rows placed follow the same rules. A spacing is resolved in steps: the constructor's
 * value, then the parent's, then the style of each item.
 */
#include "widgets/flowlayout.h"

#include <QApplication>
#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int margin, int hSpacing, int vSpacing)
    : QLayout(parent)
    , hSpace(hSpacing)
    , vSpace(vSpacing)
{
    setContentsMargins(margin, margin, margin, margin);
}

FlowLayout::FlowLayout(int margin, int hSpacing, int vSpacing)
    : FlowLayout(nullptr, margin, hSpacing, vSpacing)
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items but not their widgets. takeAt returns null once the list is empty,
    // which ends the loop.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items.append(item);
}

int FlowLayout::horizontalSpacing() const
{
    return hSpace >= 0 ? hSpace : smartSpacing(QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalSpacing() const
{
    return vSpace >= 0 ? vSpace : smartSpacing(QStyle::PM_LayoutVerticalSpacing);
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // A height of 0 will do, because doLayout never reads the bottom of the rectangle.
    return doLayout(QRect(0, 0, width, 0), true);
}

int FlowLayout::count() const
{
    return int(items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < items.size() ? items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < items.size() ? items.takeAt(index) : nullptr;
}

QSize FlowLayout::minimumSize() const
{
    QSize size(-1, -1);
    for (const QLayoutItem* item : items) {
        size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(2 * margins.left(), 2 * margins.top());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    const QMargins margins = contentsMargins();
    const int left = rect.x() + margins.left();
    const int rightLimit = rect.right() - margins.right();
    int x = left;
    int y = rect.y() + margins.top();
    int lineHeight = 0;
    for (QLayoutItem* item : items) {
        // Without a spacing of our own, the gap between two push buttons in the item's style.
        const QWidget* widget = item->widget();
        const QStyle* style = widget ? widget->style() : QApplication::style();
        int spaceX = horizontalSpacing();
        if (spaceX == -1) {
            spaceX = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
        }
        int spaceY = verticalSpacing();
        if (spaceY == -1) {
            spaceY = style->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Vertical);
        }
        const QSize hint = item->sizeHint();
        // While lineHeight is 0 the row counts as empty, so an item too wide for the bar of space
        // stays there instead of leaving a blank row. With a width of 200, no margins and a
        // spacing of 10, a second item 100 wide would end at 210, past the limit of 199, and
        // wraps.
        if (x + hint.width() > rightLimit && lineHeight > 0) {
            x = left;
            y += lineHeight + spaceY;
            lineHeight = 0;
        }
        if (!testOnly) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + spaceX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The last row has not been added to y yet. Two rows of 30 with a spacing of 6 and margins of
    // 9 give 45 + 30 + 9 = 84.
    return y + lineHeight - rect.y() + margins.bottom();
}

int FlowLayout::smartSpacing(QStyle::PixelMetric metric) const
{
    QObject* owner = parent();
    if (!owner) {
        // Without a parent there is nothing to ask; -1 sends doLayout on to the item's style.
        return -1;
    }
    if (owner->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(owner);
        return widget->style()->pixelMetric(metric, nullptr, widget);
    }
    // The parent of a layout is either a widget or another layout, which makes this cast valid.
    return static_cast<QLayout*>(owner)->spacing();
}
