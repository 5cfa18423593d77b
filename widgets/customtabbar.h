#pragma once

#include "widgets/gvwidgets_global.h"

#include <QFrame>
#include <QIcon>
#include <QList>
#include <QModelIndex>

#include <optional>

class AbstractTabBarModel;
class BaseLine;
class CustomTab;
class QMouseEvent;

// A tab bar whose tabs are the rows of an AbstractTabBarModel. The bar keeps one CustomTab
// widget per row in step with the model's row signals, tracks the current tab, asks its
// receivers before a tab closes and reports right clicks. Each repaint lays the tabs out
// within their width limits; tabs glide to their places on a 10 ms timer that stops once
// everything stands still, the wheel scrolls tabs that overflow, and a movable tab can be
// dragged to another place (the bar asks the model to move it, one neighbour at a time).
// The bar never owns its model, which must outlive it or be replaced first.
class GVWIDGETS_EXPORT CustomTabBar : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentChanged)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(QSize iconSize READ iconSize WRITE setIconSize)
    Q_PROPERTY(Qt::TextElideMode elideMode READ elideMode WRITE setElideMode)
    Q_PROPERTY(bool expanding READ expanding WRITE setExpanding)
    Q_PROPERTY(bool showBaseLine READ showBaseLine WRITE setShowBaseLine)
    Q_PROPERTY(int baseLineHeight READ baseLineHeight WRITE setBaseLineHeight)
public:
    explicit CustomTabBar(QWidget* parent = nullptr);

    // Binds the model (meant once, on an empty bar) and creates one tab per row; the
    // first tab becomes current without a signal.
    void setModel(AbstractTabBarModel* model);
    AbstractTabBarModel* model() const;

    // Tab list operations; the model's signals call the first three.
    int insertTab(int index);
    void removeTab(int index);
    void moveTab(int from, int to);
    // Appends a tab without touching the model.
    int addTab();

    // Emits tabCloseRequested and, when a receiver answers true, removes the tab's model row.
    void requestCloseTab(CustomTab* tab);

    int currentIndex() const;
    CustomTab* currentTab() const;
    int count() const;
    CustomTab* tabAt(int index) const;
    QString tabText(int index) const;
    QColor tabTextColor(int index) const;
    QIcon tabIcon(int index) const;
    QString tabToolTip(int index) const;
    bool isMovable(int index) const;
    int tabTabMinWidth(int index) const;
    bool checkTabIndex(int index) const;
    QList<CustomTab*> getTabs() const;
    int tabIndex(const CustomTab* tab) const;
    // The first tab whose place (where the layout wants it) contains the point, or -1.
    int pointTabIndex(const QPoint& point) const;

    QSize iconSize() const;
    void setIconSize(const QSize& size);
    Qt::TextElideMode elideMode() const;
    void setElideMode(Qt::TextElideMode mode);
    bool expanding() const;
    void setExpanding(bool expanding);
    bool showBaseLine() const;
    void setShowBaseLine(bool show);
    int baseLineHeight() const;
    void setBaseLineHeight(int height);
    int tabInterval() const;
    void setTabInterval(int interval);

    // Scrolls the overflowing tabs by delta pixels, as the wheel does.
    void doWheel(int delta);

    // All tabs side by side at the bar's present height.
    QSize sizeHint() const override;
    // Only the contents margins: what does not fit scrolls.
    QSize minimumSizeHint() const override;

public slots:
    void setCurrentIndex(int index);
    void setCurrentTab(CustomTab* tab);

signals:
    void currentChanged(int index);
    // Answered by the receivers before the tab closes: false (or no receiver) keeps it.
    bool tabCloseRequested(int index);
    void tabMoved(int from, int to);
    void tabClicked(int index);
    void tabDoubleClicked(int index);
    void tabRightClicked(int index, QMouseEvent* event);

protected:
    // Width from the tab's limits (roles 6 and 7) and, when expanding, an equal share of
    // the bar; height of the contents.
    virtual QSize tabSizeHint(int index) const;
    virtual void tabInserted(int index);
    virtual void tabRemoved(int index);
    virtual void tabLayoutChange();
    // A new tab for the bar; the bar connects its signals.
    virtual CustomTab* createTab();

    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The layout pass: places every tab and starts the animation timer.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsRemoved(const QModelIndex& parent, int first, int last);
    void onRowsMoved(const QModelIndex& parent, int start, int end, const QModelIndex& destination, int row);
    void onTabRightClicked(CustomTab* tab, QMouseEvent* event);

private:
    CustomTab* newTab();
    // The width every tab gets when expanding: an equal share of the contents, plus
    // what the tabs narrower than their share leave over.
    int expandingWidth() const;
    void setTargetOffset(int offset);
    // Scrolls so that the stretch [x, x + width) lies within the contents.
    void scrollIntoView(int x, int width);
    int contentsRight() const;

    AbstractTabBarModel* tabModel = nullptr;
    QList<CustomTab*> tabs;
    int current = -1;
    QSize tabIconSize{16, 16};
    Qt::TextElideMode tabElideMode = Qt::ElideRight;
    bool expandingTabs = true;
    bool baseLineShown = true;
    int lineHeight = 1;
    BaseLine* baseLine;
    int interval = 0;

    // Scrolling and animation.
    int targetOffset = 0;
    int shownOffset = 0;
    int minOffset = 0;
    bool scrollable = true;
    bool jump = false;
    int timerId = 0;
    // The expanding width while a pass sizes every tab, so each limit is read once a pass.
    mutable std::optional<int> passWidth;
};
