/*
 * Paints one tab and turns mouse input into signals and drag moves, reading the model afresh each
 * time. Presses and clicks go to the bar as signals, and a drag asks the model to move the row,
 * which comes back to the bar as a change of order. Layout and motion meet in target: the bar's
 * layout pass sets it through realMove, the bar's timer glides the tab towards it, and a drag
 * overrides the position until the release.
 */
#include "widgets/customtab.h"

#include "widgets/abstracttabbarmodel.h"
#include "widgets/closebutton.h"
#include "widgets/customtabbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Horizontal travel of a press before a movable tab starts to follow the pointer.
constexpr int dragThreshold = 20;

} // namespace

CustomTab::CustomTab(QWidget* parent)
    : QWidget(parent)
    , closeButton(new CloseButton(this))
{
    setContentsMargins(8, 0, 5, 0);
    setFocusPolicy(Qt::NoFocus);
    // Repaints on entering and leaving, which shows and hides the close button.
    setAttribute(Qt::WA_Hover);
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, this, [this] { emit onClosed(this); });
}

// The bar is found through the parent, so a tab placed elsewhere has none and falls back to
// defaults.
CustomTabBar* CustomTab::bar() const
{
    return qobject_cast<CustomTabBar*>(parentWidget());
}

QVariant CustomTab::data(int role) const
{
    CustomTabBar* tabBar = bar();
    AbstractTabBarModel* tabModel = tabBar ? tabBar->model() : nullptr;
    if (!tabModel) {
        return QVariant();
    }
    // The row is the tab's place in the bar's list, looked up at each call, so that list must keep
    // the model's row order.
    return tabModel->data(tabModel->index(tabBar->tabIndex(this), 0), role);
}

template <typename T>
T CustomTab::valueOf(int role, const T& fallback) const
{
    // An invalid variant cannot be converted, so a missing role ends in the fallback as well.
    const QVariant value = data(role);
    return value.canConvert<T>() ? value.value<T>() : fallback;
}

QString CustomTab::text() const
{
    return data(AbstractTabBarModel::TextRole).toString();
}

QIcon CustomTab::icon() const
{
    return valueOf(AbstractTabBarModel::IconRole, QIcon());
}

QColor CustomTab::textColor() const
{
    return valueOf(AbstractTabBarModel::TextColorRole, QColor());
}

QColor CustomTab::selectColor() const
{
    return valueOf(AbstractTabBarModel::SelectColorRole, QColor());
}

QString CustomTab::toolTip() const
{
    return data(AbstractTabBarModel::ToolTipRole).toString();
}

Qt::Alignment CustomTab::textAlignment() const
{
    bool ok = false;
    const int flags = data(AbstractTabBarModel::TextAlignmentRole).toInt(&ok);
    return ok ? Qt::Alignment(flags) : Qt::Alignment(Qt::AlignVCenter);
}

int CustomTab::maxWidth() const
{
    // A missing role reads as 0 and so gives 50.
    return qMax(data(AbstractTabBarModel::MaxWidthRole).toInt(), 50);
}

int CustomTab::minWidth() const
{
    return qMax(data(AbstractTabBarModel::MinWidthRole).toInt(), 50);
}

bool CustomTab::closeable() const
{
    return data(AbstractTabBarModel::CloseableRole).toBool();
}

bool CustomTab::movable() const
{
    return data(AbstractTabBarModel::MovableRole).toBool();
}

bool CustomTab::onlyRead() const
{
    return data(AbstractTabBarModel::OnlyReadRole).toBool();
}

QIcon CustomTab::readOnlyIcon() const
{
    return valueOf(AbstractTabBarModel::ReadOnlyIconRole, QIcon());
}

void CustomTab::setSelectColor(const QColor& color)
{
    if (AbstractTabBarModel* tabModel = model()) {
        tabModel->setData(tabModel->index(bar()->tabIndex(this), 0), color, AbstractTabBarModel::SelectColorRole);
    }
}

void CustomTab::setIcon(const QIcon& newIcon)
{
    if (AbstractTabBarModel* tabModel = model()) {
        tabModel->setData(tabModel->index(bar()->tabIndex(this), 0), newIcon, AbstractTabBarModel::IconRole);
    }
}

bool CustomTab::isSelected() const
{
    const CustomTabBar* tabBar = bar();
    return tabBar && tabBar->currentTab() == this;
}

AbstractTabBarModel* CustomTab::model() const
{
    const CustomTabBar* tabBar = bar();
    return tabBar ? tabBar->model() : nullptr;
}

int CustomTab::realWidth() const
{
    // A tab 120 wide at x 150 on its way to 200 counts 120 - 50 = 70, so the tabs behind it are
    // pushed along as it arrives.
    return width() + (dragging || swapping ? 0 : x() - target.x());
}

void CustomTab::realMove(const QPoint& point, bool force)
{
    // The target is stored even if the tab does not move now, because hit tests, swaps and the
    // timer work with it.
    target = point;
    if (!isVisible()) {
        move(point);
    } else if (!animating) {
        move(point);
        fresh = false;
    } else if (dragging) {
        // The pointer holds a dragged tab; its place is only remembered for the release.
        return;
    } else if (fresh) {
        // A new tab slides in from the left of its place.
        move(point.x() - 50, point.y());
        fresh = false;
    } else if (force) {
        move(point);
        fresh = false;
    }
}

int CustomTab::dueNeighbour() const
{
    // checkMove gets here only with a model, which implies a bar, so the bar is not tested for
    // null.
    const CustomTabBar* tabBar = bar();
    const int current = tabBar->currentIndex();
    if (tabBar->currentTab() != this) {
        return -1;
    }
    const QPoint centre((x() + (x() + width() - 1)) / 2, (y() + (y() + height() - 1)) / 2);
    // Tabs are found by their resting places, not by where a glide shows them. Over its own place
    // the dragged tab has nothing to pass.
    const int under = tabBar->pointTabIndex(centre);
    if (under < 0 || under == current) {
        return -1;
    }
    const int neighbour = under > current ? current + 1 : current - 1;
    const CustomTab* next = tabBar->tabAt(neighbour);
    if (!next->movable()) {
        return -1;
    }
    // A wider neighbour is passed only once the centre has travelled the extra width into it.
    const int extra = next->realWidth() - width();
    if (extra <= 0) {
        return neighbour;
    }
    // Example without interval: a tab of 100 with its place at 200 and a neighbour of 160 at 300.
    // Swapping at centre 310 would move the tab's place to 360 and leave the neighbour under the
    // centre, so they would swap back at once. Waiting for 300 + 60 = 360 avoids that.
    const bool due = neighbour > current ? centre.x() >= next->target.x() + extra
                                         : centre.x() <= next->target.x() + width();
    return due ? neighbour : -1;
}

void CustomTab::checkMove() const
{
    // One neighbour at a time, so the model, the current index and this widget keep the
    // same order however far the pointer jumped since the last test.
    const CustomTabBar* tabBar = bar();
    AbstractTabBarModel* tabModel = model();
    if (!tabModel) {
        return;
    }
    for (int neighbour = dueNeighbour(); neighbour >= 0; neighbour = dueNeighbour()) {
        tabModel->moveTab(tabBar->currentIndex(), neighbour);
        // If the model did not carry out the move, the current index has not changed, and going on
        // would ask for the same move forever.
        if (tabBar->currentIndex() != neighbour) {
            return;
        }
    }
}

void CustomTab::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates are kept, since the widget itself moves under the pointer during a drag.
    pressGlobal = event->globalPosition();
    pressTarget = target;
    pressed = true;
    pressButton = event->button();
    // The bar makes the pressed tab current on this signal, which dueNeighbour needs before a drag
    // can pass anything.
    emit onPressed(this, event);
}

void CustomTab::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDragging = dragging;
    // A click needs press and release of the same button on this tab with no drag in between.
    if (pressed && !dragging && rect().contains(event->position().toPoint())) {
        if (pressButton == Qt::LeftButton && event->button() == Qt::LeftButton) {
            emit onClicked(this, event);
        } else if (pressButton == Qt::RightButton && event->button() == Qt::RightButton) {
            emit onRightMouseClicked(this, event);
        }
    }
    pressed = false;
    dragging = false;
    if (wasDragging && bar()) {
        // The repaint runs a layout pass and starts the timer, which glides the dropped tab to its
        // place.
        bar()->update();
    }
}

void CustomTab::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The press state stays cleared, so the release that ends the double click does not count as
    // another click.
    emit onDoubleClicked(this, event);
}

void CustomTab::mouseMoveEvent(QMouseEvent* event)
{
    const CustomTabBar* tabBar = bar();
    if (!pressed || !tabBar) {
        return;
    }
    const qreal travel = event->globalPosition().x() - pressGlobal.x();
    if (!dragging) {
        // A travel of 20 is still a click and 21 starts the drag; once started, going back below
        // the threshold does not end it.
        if (qAbs(travel) <= dragThreshold || pressButton != Qt::LeftButton || !movable()) {
            return;
        }
        dragging = true;
    }
    // realMove tests animating before dragging, so without this a layout pass would put the
    // dragged tab back. swapping outlasts the release and keeps realWidth at the plain width until
    // the glide ends.
    animating = true;
    swapping = true;

    // The tab follows the pointer within the bar's contents.
    int left = int(pressTarget.x() + travel);
    const QMargins margins = tabBar->contentsMargins();
    const int rightEnd = tabBar->width() - margins.right();
    if (left + width() > rightEnd) {
        left = rightEnd - width();
    } else if (left < margins.left()) {
        left = margins.left();
    }
    move(left, int(pressTarget.y()));
    checkMove();
}

void CustomTab::paintEvent(QPaintEvent*)
{
    const CustomTabBar* tabBar = bar();
    const bool selected = isSelected();
    QStyleOption option;
    option.initFrom(this);
    if (selected) {
        option.state |= QStyle::State_Selected;
    }
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    const QRect area = contentsRect();
    const int top = area.top();
    const int bottom = area.bottom();
    const int height = bottom - top + 1;
    // Icon, close button and read-only mark take their room from the two ends first; the title
    // gets what is left.
    int textLeft = area.left();
    int textRight = area.right();

    const bool showClose = closeable() && (selected || option.state.testFlag(QStyle::State_MouseOver));
    closeButton->setVisible(showClose);

    const QIcon titleIcon = icon();
    if (!titleIcon.isNull()) {
        const QSize size = tabBar ? tabBar->iconSize() : QSize(16, 16);
        const QPixmap pixmap =
            titleIcon.pixmap(size, devicePixelRatioF(), QIcon::Normal, selected ? QIcon::On : QIcon::Off);
        painter.drawPixmap(QRect(QPoint(textLeft, top + (height - size.height()) / 2), size), pixmap);
        textLeft += size.width() + 3;
    }
    if (showClose) {
        closeButton->move(area.right() - closeButton->width(), top + (height - closeButton->height()) / 2);
        textRight = area.right() - closeButton->width();
    }

    const QColor pen = selected ? selectColor() : textColor();
    // Without a valid colour from the model the painter keeps the widget's own foreground colour.
    if (pen.isValid()) {
        painter.setPen(pen);
    }

    if (onlyRead()) {
        const QPixmap mark = readOnlyIcon().pixmap(QSize(10, 10), devicePixelRatioF(), QIcon::Normal, QIcon::Off);
        // The mark takes 16 pixels from the title's room, 10 for itself and the rest as gaps.
        painter.drawPixmap(QRect(textRight - 14, top + height / 2 - 5, 10, 10), mark);
        textRight -= 16;
    }

    // The whole title becomes the tool tip when it has to be shortened, unless the model
    // gives one.
    const QString title = text();
    const int room = textRight - textLeft + 1;
    QString tip = toolTip();
    if (tip.isEmpty() && painter.fontMetrics().horizontalAdvance(title) > room) {
        tip = title;
    }
    setToolTip(tip);

    const QString shown =
        painter.fontMetrics().elidedText(title, tabBar ? tabBar->elideMode() : Qt::ElideRight, room);
    painter.drawText(QRect(QPoint(textLeft, top), QPoint(textRight, bottom)), int(textAlignment()), shown);
}
