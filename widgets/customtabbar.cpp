/*
 * Keeps a list of tab widgets in step with the rows of a model and lays them out, scrolls and
 * animates them. Model signals change the list and end in a repaint. paintEvent is also the layout
 * pass: it sizes the tabs, sets their targets, works out the scroll range and starts the timer.
 * timerEvent moves the offset and the tabs one step towards their targets and asks for another
 * pass until all is settled. Closing and dragging go to the model first, and its signals bring the
 * list along.
 */
#include "widgets/customtabbar.h"

#include "widgets/abstracttabbarmodel.h"
#include "widgets/baseline.h"
#include "widgets/customtab.h"

#include <QPainter>
#include <QStyleOption>
#include <QTimerEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// Rounds away from zero, so every animation step moves at least one pixel.
int ceilOrFloor(double value)
{
    // A last remaining pixel gives a step of 0.2, which becomes 1; truncation would make it 0 and
    // the glide would never arrive.
    return int(value >= 0 ? std::ceil(value) : std::floor(value));
}

} // namespace

CustomTabBar::CustomTabBar(QWidget* parent)
    : QFrame(parent)
    , baseLine(new BaseLine(this))
{
    setFocusPolicy(Qt::NoFocus);
    baseLine->resize(width(), lineHeight);
}

void CustomTabBar::setModel(AbstractTabBarModel* model)
{
    // Only this bar's connections go: views and owners of a shared model keep theirs.
    if (tabModel) {
        disconnect(tabModel, nullptr, this, nullptr);
    }
    tabModel = model;
    if (!tabModel) {
        return;
    }
    connect(tabModel, &QAbstractItemModel::dataChanged, this, &CustomTabBar::onDataChanged);
    connect(tabModel, &QAbstractItemModel::rowsInserted, this, &CustomTabBar::onRowsInserted);
    connect(tabModel, &QAbstractItemModel::rowsRemoved, this, &CustomTabBar::onRowsRemoved);
    connect(tabModel, &QAbstractItemModel::rowsMoved, this, &CustomTabBar::onRowsMoved);
    // The row just past the end makes onDataChanged append tabs until there are as many as rows:
    // with 3 rows it is row 3. This relies on the model's index() giving that row back.
    const QModelIndex end = tabModel->index(tabModel->rowCount(), 0);
    onDataChanged(end, end);
}

AbstractTabBarModel* CustomTabBar::model() const
{
    return tabModel;
}

void CustomTabBar::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    // Rows past the last tab get their tabs; the tabs of changed rows repaint.
    while (tabs.size() < bottomRight.row()) {
        tabs.append(newTab());
    }
    for (int row = qMax(topLeft.row(), 0); row <= bottomRight.row() && row < tabs.size(); ++row) {
        tabs.at(row)->update();
    }
    if (tabs.isEmpty()) {
        current = -1;
    } else if (current < 0) {
        current = 0;
    }
}

void CustomTabBar::onRowsInserted(const QModelIndex&, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        insertTab(i);
    }
}

void CustomTabBar::onRowsRemoved(const QModelIndex&, int first, int last)
{
    for (int i = first; i <= last; ++i) {
        // Each removal shifts the rest down, so for rows 2 to 4 the tab at 2 is removed three
        // times.
        removeTab(first);
    }
}

void CustomTabBar::onRowsMoved(const QModelIndex&, int start, int, const QModelIndex&, int row)
{
    moveTab(start, row - 1);
}

void CustomTabBar::onTabRightClicked(CustomTab* tab, QMouseEvent* event)
{
    emit tabRightClicked(tabIndex(tab), event);
}

CustomTab* CustomTabBar::createTab()
{
    auto* tab = new CustomTab(this);
    // A child created after its parent is shown stays hidden until show(). lower() puts it beneath
    // the base line, where tabs that are not current belong.
    tab->show();
    tab->lower();
    return tab;
}

CustomTab* CustomTabBar::newTab()
{
    CustomTab* tab = createTab();
    connect(tab, &CustomTab::onPressed, this, &CustomTabBar::setCurrentTab);
    connect(tab, &CustomTab::onClosed, this, &CustomTabBar::requestCloseTab);
    connect(tab, &CustomTab::onRightMouseClicked, this, &CustomTabBar::onTabRightClicked);
    // The index is looked up when the signal fires, not stored here, because inserts, removals and
    // moves change it.
    connect(tab, &CustomTab::onClicked, this, [this](CustomTab* clicked) { emit tabClicked(tabIndex(clicked)); });
    connect(tab, &CustomTab::onDoubleClicked, this,
            [this](CustomTab* clicked) { emit tabDoubleClicked(tabIndex(clicked)); });
    return tab;
}

int CustomTabBar::insertTab(int index)
{
    const int position = qBound(0, index, int(tabs.size()));
    CustomTab* tab = newTab();
    tabs.insert(position, tab);
    // The same tab stays current although its index grows, so currentChanged is not emitted.
    if (position <= current) {
        ++current;
    }
    // The tab is still fresh, so with animating set realMove starts it 50 pixels to the left of
    // its place.
    tab->animating = true;
    tab->swapping = false;
    tabInserted(position);
    if (tabs.size() == 1) {
        setCurrentIndex(0);
    }
    update();
    return position;
}

void CustomTabBar::removeTab(int index)
{
    if (!checkTabIndex(index)) {
        return;
    }
    CustomTab* tab = tabs.takeAt(index);
    tab->close();
    // The removal can start from this tab's own close button, whose click is still being handled,
    // so the tab must outlive this call.
    tab->deleteLater();
    // Only the tab that moves up needs to glide: those behind it follow through its realWidth,
    // which counts the remaining distance only with swapping off.
    if (CustomTab* next = tabAt(index)) {
        next->animating = true;
        next->swapping = false;
    }
    tabRemoved(index);
    if (tabs.isEmpty()) {
        // No tab is current any more; there is no index to announce.
        current = -1;
    } else {
        // With 5 tabs and 3 current, removing 1 makes 2 current, which is the same tab. With 4
        // tabs and 3 current, removing 3 makes the new last tab, 2, current.
        if (index < current) {
            setCurrentIndex(current - 1);
        }
        if (current >= tabs.size()) {
            setCurrentIndex(int(tabs.size()) - 1);
        }
    }
    update();
}

void CustomTabBar::moveTab(int from, int to)
{
    // This reorders the widgets only, in answer to rowsMoved. Without a matching move in the model
    // each moved tab would show the row of its new index.
    if (from < 0 || from == to || !checkTabIndex(from) || !checkTabIndex(to)) {
        return;
    }
    for (CustomTab* tab : {tabs[from], tabs[to]}) {
        tab->animating = true;
        // Tabs that swap count with their full width in the layout while they pass each other.
        tab->swapping = true;
    }
    // The tab is taken before the list changes, while current still points to it.
    CustomTab* const currentOne = currentTab();
    const int low = qMin(from, to);
    const int high = qMax(from, to);
    // The left end of the range must be read before the move, while tabs[low] is still the tab
    // that stands there.
    int x = tabs[low]->target.x();
    tabs.move(from, to);
    // The moved tabs take their new places at once, so a drag's next test (which may come
    // before the next layout pass) already sees the new order.
    for (int i = low; i <= high; ++i) {
        tabs[i]->target.setX(x);
        x += tabs[i]->width() + interval;
    }
    // The current tab stays current at its new index.
    if (currentOne) {
        current = tabIndex(currentOne);
    }
    emit tabMoved(from, to);
    update();
}

int CustomTabBar::addTab()
{
    // The model is not told; the tab shows the row that has its index.
    tabs.append(newTab());
    if (tabs.size() == 1) {
        setCurrentIndex(0);
    }
    update();
    return int(tabs.size()) - 1;
}

void CustomTabBar::requestCloseTab(CustomTab* tab)
{
    // The value of a signal is that of the last receiver called; with none connected it is false
    // and nothing closes.
    const bool accepted = emit tabCloseRequested(tabIndex(tab));
    // The receivers may have changed the tabs meanwhile.
    const int index = tabIndex(tab);
    if (accepted && tabModel && index >= 0) {
        // The widget goes when the model reports the removed row.
        tabModel->removeRows(index, 1, QModelIndex());
    }
}

void CustomTabBar::setCurrentIndex(int index)
{
    if (!checkTabIndex(index)) {
        return;
    }
    const int previous = current;
    current = index;
    // The current tab lies above the base line, the others beneath it.
    baseLine->raise();
    CustomTab* tab = tabs[index];
    tab->raise();
    // This runs even if the index is unchanged, so pressing the current tab brings it back into
    // view.
    scrollIntoView(tab->x(), tab->realWidth());
    update();
    if (previous != index) {
        emit currentChanged(index);
    }
}

void CustomTabBar::setCurrentTab(CustomTab* tab)
{
    // A tab that is not in the list has index -1, which setCurrentIndex ignores.
    setCurrentIndex(tabIndex(tab));
}

int CustomTabBar::currentIndex() const
{
    return current;
}

CustomTab* CustomTabBar::currentTab() const
{
    return tabAt(current);
}

int CustomTabBar::count() const
{
    return int(tabs.size());
}

CustomTab* CustomTabBar::tabAt(int index) const
{
    return checkTabIndex(index) ? tabs[index] : nullptr;
}

QString CustomTabBar::tabText(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab ? tab->text() : QString();
}

QColor CustomTabBar::tabTextColor(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab ? tab->textColor() : QColor();
}

QIcon CustomTabBar::tabIcon(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab ? tab->icon() : QIcon();
}

QString CustomTabBar::tabToolTip(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab ? tab->toolTip() : QString();
}

bool CustomTabBar::isMovable(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab && tab->movable();
}

int CustomTabBar::tabTabMinWidth(int index) const
{
    const CustomTab* tab = tabAt(index);
    return tab ? tab->minWidth() : 0;
}

bool CustomTabBar::checkTabIndex(int index) const
{
    return index >= 0 && index < tabs.size();
}

QList<CustomTab*> CustomTabBar::getTabs() const
{
    return tabs;
}

int CustomTabBar::tabIndex(const CustomTab* tab) const
{
    return int(tabs.indexOf(const_cast<CustomTab*>(tab)));
}

int CustomTabBar::pointTabIndex(const QPoint& point) const
{
    for (int i = 0; i < tabs.size(); ++i) {
        // Targets are tested, not current positions, so a drag does not react to tabs that are
        // still gliding. A point in the interval between two tabs gives -1.
        if (QRect(tabs[i]->target, tabs[i]->size()).contains(point)) {
            return i;
        }
    }
    return -1;
}

QSize CustomTabBar::iconSize() const
{
    return tabIconSize;
}

void CustomTabBar::setIconSize(const QSize& size)
{
    tabIconSize = size;
    update();
}

Qt::TextElideMode CustomTabBar::elideMode() const
{
    return tabElideMode;
}

void CustomTabBar::setElideMode(Qt::TextElideMode mode)
{
    tabElideMode = mode;
}

bool CustomTabBar::expanding() const
{
    return expandingTabs;
}

void CustomTabBar::setExpanding(bool expanding)
{
    expandingTabs = expanding;
    update();
}

bool CustomTabBar::showBaseLine() const
{
    return baseLineShown;
}

void CustomTabBar::setShowBaseLine(bool show)
{
    baseLineShown = show;
    baseLine->setVisible(show);
}

int CustomTabBar::baseLineHeight() const
{
    return lineHeight;
}

void CustomTabBar::setBaseLineHeight(int height)
{
    lineHeight = height;
}

int CustomTabBar::tabInterval() const
{
    return interval;
}

void CustomTabBar::setTabInterval(int newInterval)
{
    interval = newInterval;
}

void CustomTabBar::tabInserted(int)
{
}

void CustomTabBar::tabRemoved(int)
{
}

void CustomTabBar::tabLayoutChange()
{
}

int CustomTabBar::expandingWidth() const
{
    // At least one tab is needed here, as n is the divisor; the callers test for that.
    const int n = int(tabs.size());
    const int share = (contentsRect().width() - (n * interval + interval)) / n;
    int extra = 0;
    int narrow = 0;
    for (const CustomTab* tab : tabs) {
        // Width that tabs with a low limit cannot use goes to the others. With 500 for 4 tabs and
        // no interval the share is 125; one tab limited to 65 leaves 60, and the others get 125 +
        // 60 / 3 = 145.
        const int limit = tab->maxWidth();
        if (share > limit) {
            extra += share - limit;
            ++narrow;
        }
    }
    return narrow < n ? share + extra / (n - narrow) : share;
}

QSize CustomTabBar::tabSizeHint(int index) const
{
    const CustomTab* tab = tabAt(index);
    // The raw roles are read, without the floor of 50, because 0 here means no limit.
    const int min = tab ? tab->data(AbstractTabBarModel::MinWidthRole).toInt() : 0;
    const int max = tab ? tab->data(AbstractTabBarModel::MaxWidthRole).toInt() : 0;
    int width = max;
    if (!tabs.isEmpty() && expandingTabs) {
        // passWidth holds the shared width during one pass over the tabs, so it is not computed
        // again for each; outside a pass it is empty.
        width = passWidth ? *passWidth : expandingWidth();
    }
    if (min > 0) {
        width = qMax(width, min);
    }
    // The maximum is applied last and so wins over a larger minimum.
    if (max > 0) {
        width = qMin(width, max);
    }
    return QSize(width, contentsRect().height());
}

QSize CustomTabBar::sizeHint() const
{
    if (!tabs.isEmpty() && expandingTabs) {
        passWidth = expandingWidth();
    }
    // Without tabs the width stays -1, an invalid size, which Qt reads as no recommendation.
    int width = -1;
    for (int i = 0; i < tabs.size(); ++i) {
        width += tabSizeHint(i).width() + interval;
    }
    passWidth.reset();
    return QSize(width, height());
}

QSize CustomTabBar::minimumSizeHint() const
{
    // Tabs that do not fit are scrolled, so a layout may shrink the bar to its margins.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), height());
}

int CustomTabBar::contentsRight() const
{
    const QRect area = contentsRect();
    return area.x() + area.width();
}

void CustomTabBar::setTargetOffset(int offset)
{
    // Offsets run from minOffset to 0, where 0 shows the first tab at the left. With minOffset
    // -200, 30 becomes 0 and -250 becomes -200.
    targetOffset = qMin(qMax(offset, minOffset), 0);
}

void CustomTabBar::scrollIntoView(int x, int width)
{
    if (!scrollable) {
        return;
    }
    const int left = contentsRect().left();
    const int right = contentsRight();
    // x is where the tab stands now, scrolling included. With contents from 0 to 400 and a target
    // offset of 0, a tab of 100 at 380 gives 400 - 480 = -80.
    if (x < left) {
        setTargetOffset(targetOffset + left - x);
    } else if (x + width > right) {
        setTargetOffset(targetOffset + right - (x + width));
    } else {
        return;
    }
    // Tabs still gliding are placed directly in the next pass, so they do not lag behind the
    // scrolling.
    jump = true;
    update();
}

void CustomTabBar::doWheel(int delta)
{
    if (!scrollable) {
        return;
    }
    setTargetOffset(targetOffset + delta);
    jump = true;
    update();
}

void CustomTabBar::wheelEvent(QWheelEvent* event)
{
    if (scrollable) {
        doWheel(event->angleDelta().y());
    } else {
        // An ignored event goes on to the parent, which may scroll instead.
        event->ignore();
    }
}

void CustomTabBar::resizeEvent(QResizeEvent* event)
{
    // After a resize gliding tabs are placed at once instead of chasing the new layout.
    jump = true;
    QFrame::resizeEvent(event);
}

void CustomTabBar::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);

    baseLine->resize(width(), lineHeight);
    baseLine->move(0, height() - lineHeight);

    const QRect area = contentsRect();
    if (!tabs.isEmpty() && expandingTabs) {
        passWidth = expandingWidth();
    }
    // x leaves the scroll offset out, so the end it reaches can be compared with the contents
    // however far the bar is scrolled.
    int x = area.left();
    for (int i = 0; i < tabs.size(); ++i) {
        CustomTab* tab = tabs[i];
        tab->resize(tabSizeHint(i));
        tab->realMove(QPoint(x + shownOffset, area.top()), jump);
        x += tab->realWidth() + interval;
    }
    passWidth.reset();
    jump = false;

    if (x > contentsRight()) {
        // An end at 700 in contents that end at 500 gives minOffset -200. The target is then
        // clamped again, as the range may have shrunk.
        minOffset = contentsRight() - x;
        scrollable = true;
        setTargetOffset(targetOffset);
    } else {
        // Only the target is reset; the timer brings the shown offset back to 0 step by step.
        targetOffset = 0;
        scrollable = false;
    }
    // A repaint restarts a stopped timer, so a change that needs motion only has to call update().
    if (!timerId) {
        timerId = startTimer(10, Qt::CoarseTimer);
    }
}

void CustomTabBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId) {
        QFrame::timerEvent(event);
        return;
    }
    // An offset that moves in this step still needs the layout pass that places the tabs by it.
    bool settled = shownOffset == targetOffset;
    if (!settled) {
        // Each step goes a quarter of the way: from 0 to -10 the first one is -2.5, rounded to -3.
        shownOffset += ceilOrFloor((targetOffset - shownOffset) * 0.25);
    }
    // A dragged tab's test may reorder the list, so the step walks a copy.
    const QList<CustomTab*> walked = tabs;
    for (CustomTab* tab : walked) {
        if (tab->dragging) {
            // The pointer places a dragged tab, so it is neither moved nor counted as unsettled;
            // its release repaints the bar, which restarts the timer.
            tab->checkMove();
            continue;
        }
        if (tab->pos() != tab->target) {
            if (tab->animating) {
                const int startX = tab->x();
                // Each step goes a fifth of the way: of 50 pixels first 10, then 8 of the 40 left.
                tab->move(tab->x() + ceilOrFloor((tab->target.x() - tab->x()) / 5.0),
                          tab->y() + ceilOrFloor((tab->target.y() - tab->y()) / 5.0));
                if (tab->pos() == tab->target) {
                    tab->animating = false;
                    // With follow cleared, later glides of this tab no longer scroll the bar
                    // along.
                    tab->follow = false;
                    tab->swapping = false;
                } else if (tab->follow) {
                    scrollIntoView(startX, tab->realWidth());
                }
            } else {
                tab->move(tab->target);
                if (tab->isVisible()) {
                    tab->fresh = false;
                }
            }
        }
        settled = settled && tab->pos() == tab->target;
    }
    if (settled) {
        killTimer(timerId);
        // paintEvent starts a new timer only when it finds 0 here.
        timerId = 0;
    } else {
        update();
    }
}
