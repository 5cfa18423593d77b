// The tab bar's layout and motion: tab widths, scrolling, gliding and dragging tabs.
#include "eventcounter.h"
#include "tabtestmodel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

namespace {

// Fixed-width tabs "a", "b", … on a shown bar without margins.
struct ShownBar {
    // Declared before the bar, so it is destroyed after it and the bar never outlives the model it
    // was given.
    TabTestModel model;
    CustomTabBar bar;

    // An empty movable list makes every tab movable, because value(i, true) falls back to true.
    // Equal minimum and maximum widths pin each tab to its given width, so the tests can work out
    // positions by plain addition.
    ShownBar(const QList<int>& widths, const QList<bool>& movable, int barWidth)
    {
        for (int i = 0; i < widths.size(); ++i) {
            model.rows.append({QString(QChar('a' + i)),
                               {{AbstractTabBarModel::MaxWidthRole, widths[i]},
                                {AbstractTabBarModel::MinWidthRole, widths[i]},
                                {AbstractTabBarModel::MovableRole, movable.value(i, true)}}});
        }
        bar.setExpanding(false);
        bar.resize(barWidth, 30);
        bar.setModel(&model);
        bar.show();
    }

    // Every tab at the place its model row asks for: the widths before it, less the scroll.
    bool settled(int offset = 0) const
    {
        // With three tabs of 100 px and offset -120 the expected places are -120, -20 and 80. The
        // match is exact, so a tab that is still gliding makes this false.
        int x = offset;
        for (CustomTab* tab : bar.getTabs()) {
            if (tab->x() != x) {
                return false;
            }
            x += tab->width();
        }
        return true;
    }
};

// Presses a tab and moves the pointer by global distances from the press.
class Drag
{
public:
    // Sends the press at once, so a Drag stands for a button already held down. The grip is 10 px
    // in from the tab's corner.
    Drag(CustomTab* tab, Qt::MouseButton button = Qt::LeftButton)
        : tab(tab)
        , button(button)
        , start(tab->mapToGlobal(QPointF(10, 10)))
    {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), start, button, button, Qt::NoModifier);
        QApplication::sendEvent(tab, &press);
    }

    // dx counts from the press, not from the previous move: moveBy(51) followed by moveBy(52) is
    // one further pixel.
    void moveBy(int dx)
    {
        const QPointF global = start + QPointF(dx, 0);
        // The tab itself travels during a drag, so the local position is worked out from the
        // global one again for each event.
        QMouseEvent move(QEvent::MouseMove, tab->mapFromGlobal(global), global, Qt::NoButton, button,
                         Qt::NoModifier);
        QApplication::sendEvent(tab, &move);
    }

    void release()
    {
        // The button comes up at the press point, however far the last move went; drag() expects
        // the order to survive this.
        const QPointF global = start;
        QMouseEvent up(QEvent::MouseButtonRelease, tab->mapFromGlobal(global), global, button, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(tab, &up);
    }

private:
    CustomTab* tab;
    Qt::MouseButton button;
    QPointF start;
};

// Leaves the pixel delta null and passes delta as the vertical angle, where 120 is one notch of a
// usual wheel. Negative values bring later tabs into view.
void wheel(QWidget* widget, int delta)
{
    QWheelEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the _data suffix first to fill
// its rows. Each test builds its own model and bar, so no state passes between them.
class TestTabMotion : public QObject
{
    Q_OBJECT
private slots:
    void widthRule_data();
    void widthRule();
    void layoutsMayShrinkTheBar();
    void wheelScrollsWithinLimits_data();
    void wheelScrollsWithinLimits();
    void selectingScrollsIntoView();
    void insertedTabGlidesInThenTimerStops();
    void drag_data();
    void drag();
};

void TestTabMotion::widthRule_data()
{
    QTest::addColumn<bool>("expanding");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("maxWidths");
    QTest::addColumn<QList<int>>("minWidths");
    QTest::addColumn<QList<int>>("widths");

    // An even share is 600 / 3 = 200. The first tab stops at 100, and the remaining 500 px give
    // the other two 250 each.
    QTest::newRow("a narrow tab leaves its share to the others")
        << true << 600 << 0 << QList<int>{100, 300, 300} << QList<int>{0, 0, 0} << QList<int>{100, 250, 250};
    // 500 / 3 is cut to 166, and the 2 px left over go to no tab.
    QTest::newRow("equal shares") << true << 500 << 0 << QList<int>{200, 200, 200} << QList<int>{60, 60, 60}
                                  << QList<int>{166, 166, 166};
    // The share of 40 px gives way to the minimum, so the tabs need 180 px in a bar of 120.
    QTest::newRow("shares below the minimum") << true << 120 << 0 << QList<int>{200, 200, 200}
                                              << QList<int>{60, 60, 60} << QList<int>{60, 60, 60};
    // Four intervals come off for three tabs: (600 - 4 * 5) / 3 is 193 after truncation, while
    // three intervals would give 195.
    QTest::newRow("intervals come off the share") << true << 600 << 5 << QList<int>{300, 300, 300}
                                                  << QList<int>{0, 0, 0} << QList<int>{193, 193, 193};
    // The third tab has no maximum, yet it gets the even share of 200 and not the 490 px the other
    // two leave.
    QTest::newRow("every tab narrow") << true << 600 << 0 << QList<int>{50, 60, 0} << QList<int>{0, 0, 0}
                                      << QList<int>{50, 60, 200};
    QTest::newRow("not expanding, no limits") << false << 600 << 0 << QList<int>{0} << QList<int>{0}
                                              << QList<int>{0};
    // The minimum wins over a maximum of 0.
    QTest::newRow("not expanding, a minimum") << false << 600 << 0 << QList<int>{0} << QList<int>{60}
                                              << QList<int>{60};
    // Without expanding, the interval takes nothing from the widths, and the 400 px to the right
    // stay empty.
    QTest::newRow("not expanding, the maximum") << false << 600 << 3 << QList<int>{120, 80} << QList<int>{60, 60}
                                                << QList<int>{120, 80};
}

void TestTabMotion::widthRule()
{
    QFETCH(bool, expanding);
    QFETCH(int, barWidth);
    QFETCH(int, interval);
    QFETCH(QList<int>, maxWidths);
    QFETCH(QList<int>, minWidths);
    QFETCH(QList<int>, widths);

    TabTestModel model;
    for (int i = 0; i < maxWidths.size(); ++i) {
        model.rows.append({QString::number(i),
                           {{AbstractTabBarModel::MaxWidthRole, maxWidths[i]},
                            {AbstractTabBarModel::MinWidthRole, minWidths[i]}}});
    }
    CustomTabBar bar;
    bar.setExpanding(expanding);
    bar.setTabInterval(interval);
    bar.resize(barWidth, 30);
    bar.setModel(&model);
    // The bar is never shown here, so grab() makes it lay out and paint before the widths are
    // read.
    bar.grab();
    QList<int> laidOut;
    int sum = 0;
    for (CustomTab* tab : bar.getTabs()) {
        laidOut << tab->width();
        sum += tab->width();
        QCOMPARE(tab->height(), 30);
    }
    QCOMPARE(laidOut, widths);
    // The hint counts one interval per tab and takes one pixel off: three tabs of 193 px with
    // interval 5 give 579 - 1 + 15 = 593.
    QCOMPARE(bar.sizeHint(), QSize(sum - 1 + int(widths.size()) * interval, 30));
}

void TestTabMotion::layoutsMayShrinkTheBar()
{
    // Forty tabs of at least 60 px do not widen the window; the bar scrolls them.
    TabTestModel model(QStringList(40, QStringLiteral("书")), {{AbstractTabBarModel::MinWidthRole, 60},
                                                               {AbstractTabBarModel::MaxWidthRole, 200}});
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* bar = new CustomTabBar;
    bar->setContentsMargins(60, 0, 0, 0);
    row->addWidget(bar);
    bar->setModel(&model);
    window.resize(800, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A style sheet set after showing makes the widgets polish again; the events are then
    // processed so that any new layout request could act on the window before its width is
    // checked.
    window.setStyleSheet(QStringLiteral("CustomTab { font-size: 12px; }"));
    QApplication::processEvents();
    QCOMPARE(window.width(), 800);
    QVERIFY(window.minimumSizeHint().width() < 800);
    // Only the left margin of 60 px counts; the tabs, at least 2400 px together, add nothing.
    QCOMPARE(bar->minimumSizeHint().width(), 60);
    wheel(bar, -120);
    QTRY_COMPARE(bar->tabAt(0)->x(), 60 - 120);
}

void TestTabMotion::wheelScrollsWithinLimits_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("offset");
    // Ten tabs of 100 px in 300 px scroll between -700 and 0.
    QTest::newRow("tabs that fit do not scroll") << 3 << QList<int>{-120} << 0;
    // One unit of wheel delta scrolls one pixel.
    QTest::newRow("one notch") << 10 << QList<int>{-120} << -120;
    QTest::newRow("up at the start") << 10 << QList<int>{120} << 0;
    QTest::newRow("past the end") << 10 << QList<int>{-1000} << -700;
    // The deltas add up: -360 + 120 = -240.
    QTest::newRow("down and back") << 10 << QList<int>{-360, 120} << -240;
    // The sum would be 360, but the offset stops at 0.
    QTest::newRow("back past the start") << 10 << QList<int>{-240, 600} << 0;
}

void TestTabMotion::wheelScrollsWithinLimits()
{
    QFETCH(int, tabs);
    QFETCH(QList<int>, deltas);
    QFETCH(int, offset);

    ShownBar shown(QList<int>(tabs, 100), {}, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.bar));
    // The events follow one another without returning to the event loop, so a later delta has to
    // count from where the earlier ones lead, not from where the gliding tabs stand.
    for (int delta : deltas) {
        wheel(&shown.bar, delta);
    }
    QTRY_VERIFY(shown.settled(offset));
}

void TestTabMotion::selectingScrollsIntoView()
{
    ShownBar shown(QList<int>(10, 100), {}, 300);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.bar));
    shown.bar.setCurrentIndex(4);
    // Its right end comes to the right edge.
    QTRY_VERIFY(shown.settled(300 - 500));
    // Tab 1 covers 100 to 200 and lies left of the view at offset -200, so the bar scrolls just
    // far enough to put its left end at 0.
    shown.bar.setCurrentIndex(1);
    QTRY_VERIFY(shown.settled(-100));
    shown.bar.setCurrentIndex(2);
    // Tab 2 already shows at 100 to 200, so nothing may move. The wait gives a wrong scroll time
    // to appear before the check.
    QTest::qWait(50);
    QVERIFY(shown.settled(-100));
}

void TestTabMotion::insertedTabGlidesInThenTimerStops()
{
    ShownBar shown({100, 100, 100}, {}, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.bar));
    // Tabs of the model set before showing stand at their places from the start.
    QVERIFY(shown.settled());

    shown.model.insertText(3, QStringLiteral("d"),
                           {{AbstractTabBarModel::MaxWidthRole, 100}, {AbstractTabBarModel::MinWidthRole, 100}});
    CustomTab* fresh = shown.bar.tabAt(3);
    // repaint() paints at once, so the next line sees the new tab at its first position, 50 px
    // short of its place, before it glides on.
    shown.bar.repaint();
    QCOMPARE(fresh->x(), 300 - 50);
    QTRY_COMPARE(fresh->x(), 300);
    QVERIFY(shown.settled());

    EventCounter counter(QEvent::Timer);
    // Lets the last ticks of the glide run out before counting starts; after that a resting bar
    // must receive no timer event for 100 ms.
    QTest::qWait(50);
    shown.bar.installEventFilter(&counter);
    QTest::qWait(100);
    QCOMPARE(counter.count, 0);
    // A repaint runs the timer again, until all stands still.
    shown.bar.update();
    QTRY_VERIFY(counter.count > 0);
}

void TestTabMotion::drag_data()
{
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<bool>>("movable");
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("dx");
    // The expected position right after the move, before the release lets the tab glide to its
    // place.
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("order");

    const QList<int> three{100, 100, 100};
    // Left empty, which ShownBar reads as every tab movable.
    const QList<bool> all;
    const int left = Qt::LeftButton;
    QTest::newRow("20 px are no drag") << three << all << 0 << left << 20 << 0 << "abc";
    // Once past the threshold the tab takes the full distance, 21 px and not 1.
    QTest::newRow("21 px are") << three << all << 0 << left << 21 << 21 << "abc";
    QTest::newRow("centre short of the neighbour") << three << all << 0 << left << 50 << 50 << "abc";
    // The centre is now at 51 + 50 = 101, inside the neighbour's 100 to 200.
    QTest::newRow("centre in the neighbour") << three << all << 0 << left << 51 << 51 << "bac";
    QTest::newRow("centre in the left neighbour") << three << all << 1 << left << -51 << 49 << "bac";
    QTest::newRow("wider neighbour, centre just in") << QList<int>{100, 140, 100} << all << 0 << left << 90 << 90
                                                     << "abc";
    // An exchange puts the 140 px neighbour at 0 to 140. The dragged centre at 91 + 50 = 141 is
    // clear of that place, whereas at 90 it would only reach 140.
    QTest::newRow("wider neighbour, centre 40 px in") << QList<int>{100, 140, 100} << all << 0 << left << 91 << 91
                                                      << "bac";
    QTest::newRow("wider left neighbour, not yet") << QList<int>{140, 100, 100} << all << 1 << left << -88 << 52
                                                   << "abc";
    // The mirror case: the tab starts at 140, so -88 leaves it at 52 and -89 at 51, about 40 px
    // into the neighbour.
    QTest::newRow("wider left neighbour, passed") << QList<int>{140, 100, 100} << all << 1 << left << -89 << 51
                                                  << "bac";
    // The dragged tab still follows the pointer over a fixed one; only the exchange is refused.
    QTest::newRow("fixed neighbour") << three << QList<bool>{true, false, true} << 0 << left << 120 << 120 << "abc";
    QTest::newRow("fixed tab") << three << QList<bool>{false, true, true} << 0 << left << 120 << 0 << "abc";
    QTest::newRow("right button") << three << all << 0 << int(Qt::RightButton) << 120 << 0 << "abc";
    // The bar is as wide as its tabs, 300 px, so a 100 px tab can go no further than 200.
    QTest::newRow("held at the right end") << three << all << 0 << left << 1000 << 200 << "bca";
    QTest::newRow("held at the left end") << three << all << 2 << left << -1000 << 0 << "cab";
    // A single move puts the centre at 370, inside the fourth tab, so b, c and d must all be
    // passed in that one event.
    QTest::newRow("fast across three tabs") << QList<int>(5, 100) << all << 0 << left << 320 << 320 << "bcdae";
    QTest::newRow("fast leftward across three tabs") << QList<int>(5, 100) << all << 4 << left << -320 << 80
                                                     << "aebcd";
    // The fixed c stops the exchanges after b, though the tab itself goes on to 320.
    QTest::newRow("fast, up to a fixed tab") << QList<int>(5, 100) << QList<bool>{true, true, false, true, true}
                                             << 0 << left << 320 << 320 << "bacde";
}

void TestTabMotion::drag()
{
    QFETCH(QList<int>, widths);
    QFETCH(QList<bool>, movable);
    QFETCH(int, dragged);
    QFETCH(int, button);
    QFETCH(int, dx);
    QFETCH(int, x);
    QFETCH(QString, order);

    int barWidth = 0;
    for (int width : widths) {
        barWidth += width;
    }
    ShownBar shown(widths, movable, barWidth);
    QVERIFY(QTest::qWaitForWindowExposed(&shown.bar));
    // Taken before the drag, so each widget can later be matched with the title it started with.
    const QHash<CustomTab*, QString> titleOf = titlesByWidget(shown.bar);
    // Kept as a pointer, because the tab's index changes with each exchange.
    CustomTab* tab = shown.bar.tabAt(dragged);
    QSignalSpy moved(&shown.bar, &CustomTabBar::tabMoved);

    Drag drag(tab, Qt::MouseButton(button));
    drag.moveBy(dx);
    QCOMPARE(tab->x(), x);
    QCOMPARE(shown.model.texts().join(QString()), order);
    // The widgets, the model and the current tab agree after every step.
    QCOMPARE(widgetTitles(shown.bar, titleOf), shown.model.texts());
    // This holds for every row: the press alone makes a tab current, even a fixed one or one
    // pressed with the right button.
    QCOMPARE(shown.bar.currentTab(), tab);
    // A fast drag is reported as a chain of neighbour exchanges, the case in which the model's
    // downward rowsMoved and the bar's own move mean the same.
    for (const QList<QVariant>& step : moved) {
        QCOMPARE(qAbs(step.at(0).toInt() - step.at(1).toInt()), 1);
    }
    if (!moved.isEmpty()) {
        // A further pixel before the next layout pass keeps the new order.
        drag.moveBy(dx + (dx > 0 ? 1 : -1));
        // Fails if the extra pixel undoes an exchange while the neighbours still have their old
        // geometry.
        QCOMPARE(shown.model.texts().join(QString()), order);
    }

    drag.release();
    QTRY_VERIFY(shown.settled());
    QCOMPARE(shown.model.texts().join(QString()), order);
    QCOMPARE(shown.bar.currentTab(), tab);
}

// Supplies main() with the QApplication that widgets need. The moc include below it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestTabMotion)
#include "tst_tabmotion.moc"
