// Workloads of the widget library: retinting SVG icons, zooming and dragging a large
// photo in the crop view, painting a long curve chart, and laying out, gliding and
// dragging the tabs of a crowded tab bar.
#include "bench.h"

#include "widgets/abstracttabbarmodel.h"
#include "widgets/curvechartview.h"
#include "widgets/customtab.h"
#include "widgets/customtabbar.h"
#include "widgets/imagecropview.h"
#include "widgets/svgpushbutton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>
#include <memory>

namespace {

// Both shapes are filled with #333333, the very text that retintWorkload() replaces for its floor.
// With another colour here, the replacement would find nothing and the floor would render the icon
// untinted.
const char* const iconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<path d=\"M12 2 C8 2 6 5 6 9 V14 L4 17 H20 L18 14 V9 C18 5 16 2 12 2 Z\" fill=\"#333333\"/>"
    "<circle cx=\"12\" cy=\"20\" r=\"2\" fill=\"#333333\"/></svg>";

// Peak resident memory of the process in megabytes (0 where unknown).
double peakRssMb()
{
    // VmHWM is the highest resident size since the process began, in kB, and nothing in these
    // workloads resets it. Whatever ran earlier in the same process therefore counts too.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
        }
    }
    return 0;
}

int retintWorkload(const BenchRun& run)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.svg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(iconSvg) < 0) {
        return 1;
    }
    // Closing writes out the buffered text, so the file is complete before any button is given its
    // path.
    file.close();

    // The floor: putting the colour into the text and rendering the icon once.
    const int renders = run.scale(3000, 10);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < renders; ++i) {
        // Each round replaces the colour, parses the SVG anew and paints into a fresh pixmap, so
        // nothing is reused between rounds.
        const QByteArray tinted =
            QString::fromUtf8(iconSvg).replace(QStringLiteral("#333333"), QStringLiteral("#c8c8c8")).toUtf8();
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer(tinted).render(&painter);
    }
    // Nanoseconds to microseconds, then per icon: 3,000 renders in 300 ms make 100 us each.
    const double floorUs = timer.nsecsElapsed() / 1e3 / renders;

    // A skin switch: every button renders its normal icon again in the new text colour.
    std::vector<std::unique_ptr<SvgPushButton>> buttons;
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled;
    // Without a colour group this sets the text colour for all groups, active, inactive and
    // disabled.
    option.palette.setColor(QPalette::ButtonText, QColor(60, 60, 60));
    for (int i = 0; i < renders; ++i) {
        buttons.push_back(std::make_unique<SvgPushButton>());
        buttons.back()->setIconSize(QSize(20, 20));
        buttons.back()->setSvgFile(path);
        // The first flush is outside the timing. It leaves every button with an icon in the old
        // colour, so the timed loop below measures only the change to a new one.
        buttons.back()->flushIcon(&option);
    }
    // Changes the active group alone, which is the group a palette reads from by default; inactive
    // and disabled keep the old colour.
    option.palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 200, 200));
    timer.restart();
    for (auto& button : buttons) {
        button->flushIcon(&option);
    }
    const double retintUs = timer.nsecsElapsed() / 1e3 / renders;
    run.report(QStringLiteral("svg-render-floor"), floorUs, QStringLiteral("us"));
    run.report(QStringLiteral("svg-retint-per-button"), retintUs, QStringLiteral("us"));
    return 0;
}

int cropWorkload(const BenchRun& run)
{
    const QSize photoSize = run.quick ? QSize(600, 400) : QSize(6000, 4000);
    QPixmap photo(photoSize);
    photo.fill(QColor(90, 140, 200));
    // Computed, not measured: 4 bytes a pixel, so 6000 x 4000 pixels make about 91.6 MB. It gives
    // a scale for reading the peak memory figure.
    const double sourceMb = photoSize.width() * photoSize.height() * 4 / 1048576.0;

    ImageCropView view;
    view.resize(360, 360);
    view.setImage(photo);
    QPixmap screen(view.size());
    // Renders the view into one reused pixmap, so it never has to be shown on a screen, and
    // returns the milliseconds of that render alone.
    const auto paint = [&] {
        QElapsedTimer timer;
        timer.start();
        view.render(&screen);
        return elapsedMs(timer);
    };
    // The result is dropped, so one-time work of the first paint does not end up in the maxima
    // below.
    paint();
    double zoomMax = 0;
    const int steps = run.scale(100, 5);
    // Runs to steps inclusive, so both the smallest and the largest zoom are painted: 100 steps
    // make 101 paints. setZoom() itself is outside the time that paint() takes.
    for (int i = 0; i <= steps; ++i) {
        view.setZoom(view.getMinZoom() + (view.getMaxZoom() - view.getMinZoom()) * i / steps);
        zoomMax = qMax(zoomMax, paint());
    }
    double dragMax = 0;
    const int drags = run.scale(50, 3);
    for (int i = 0; i < drags; ++i) {
        const QPointF from(180, 180);
        // The target alternates around the press point: i = 0 drags to (140, 150), i = 1 to (220,
        // 210), i = 2 to (140, 210). Successive drags thus differ in direction.
        const QPointF to(180 + (i % 2 ? 40 : -40), 180 + (i % 3 ? 30 : -30));
        QElapsedTimer timer;
        timer.start();
        QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        // As in real Qt input, a move names no button of its own and carries the held one in the
        // button set; in the release below that set is already empty.
        QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        dragMax = qMax(dragMax, elapsedMs(timer) + paint());
    }
    // Four quarter turns bring the photo back to its first orientation. They run before the peak
    // memory is read, so their cost shows in it.
    for (int i = 0; i < 4; ++i) {
        view.rotate90(true);
    }
    // The workload's own check: another crop size makes it return 1, though the figures are still
    // reported.
    const bool cropped = view.getCroppedImage().size() == QSize(120, 160);
    run.report(QStringLiteral("crop-zoom-step-max"), zoomMax, QStringLiteral("ms"));
    run.report(QStringLiteral("crop-drag-step-max"), dragMax, QStringLiteral("ms"));
    run.report(QStringLiteral("crop-source"), sourceMb, QStringLiteral("MB"));
    run.report(QStringLiteral("crop-peak-rss"), peakRssMb(), QStringLiteral("MB"));
    return cropped ? 0 : 1;
}

int chartWorkload(const BenchRun& run)
{
    const int days = run.scale(3650, 30);
    QList<ChartPoint> points;
    for (int day = 0; day < days; ++day) {
        // A fixed, jagged curve between 500 and 4499: day 0 gives 500, day 1 gives 4419, day 2
        // gives 4338. Since 7919 and 4000 share no factor, no value repeats within 3,650 days.
        points << ChartPoint{QString::number(day), 500 + (day * 7919) % 4000, QString()};
    }
    CurveChartView chart;
    chart.resize(1000, 300);
    chart.setPoints(points);
    QPixmap screen(chart.size());
    QElapsedTimer timer;
    timer.start();
    // The chart's first render, so anything it prepares on first painting is included; setPoints()
    // is not.
    chart.render(&screen);
    const double fullMs = elapsedMs(timer);

    const int moves = run.scale(120, 5);
    double hoverMax = 0;
    for (int i = 0; i < moves; ++i) {
        // Spreads the hover points across the 1000 px chart: 120 moves are 7.5 px apart, from x =
        // 40 to 932.5.
        const QPointF at(40 + i * 900.0 / moves, 100);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        // Restarted after the move has been handled, so only the repaint is timed. render() paints
        // the whole widget, not just the area that the hover changed.
        timer.restart();
        chart.render(&screen);
        hoverMax = qMax(hoverMax, elapsedMs(timer));
    }
    run.report(QStringLiteral("chart-full-paint"), fullMs, QStringLiteral("ms"));
    run.report(QStringLiteral("chart-hover-paint-max"), hoverMax, QStringLiteral("ms"));
    return 0;
}

// Chapter tabs as the editor pages keep them: a record per tab, copied on every read.
class ChapterTabModel : public AbstractTabBarModel
{
public:
    struct Record {
        QString text;
        QIcon icon;
        int maxWidth = 200;
        int minWidth = 60;
    };

    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(records.size()); }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Also catches an invalid index, whose row is -1.
        if (index.row() < 0 || index.row() >= records.size()) {
            return QVariant();
        }
        // The copy is part of what is measured; a reference would make every read cheaper than the
        // pages this model imitates.
        const Record record = records[index.row()];
        switch (role) {
        case TextRole:
            return record.text;
        case IconRole:
            return record.icon;
        case MaxWidthRole:
            return record.maxWidth;
        case MinWidthRole:
            return record.minWidth;
        case CloseableRole:
        case MovableRole:
            return true;
        default:
            return QVariant();
        }
    }

    bool moveTab(int from, int to) override
    {
        // Moving a row onto itself, say 3 to 3, names destination 4, right behind the row. Qt
        // refuses that, so false is returned and the records stay untouched.
        if (!beginMoveRows(QModelIndex(), qMin(from, to), qMin(from, to), QModelIndex(), qMax(from, to) + 1)) {
            return false;
        }
        records.move(from, to);
        endMoveRows();
        return true;
    }

    void append(int count)
    {
        // Qt wants the last new row inclusive: 20 tabs added to 200 are rows 200 to 219. count
        // must be at least 1, or the range would end before it starts.
        beginInsertRows(QModelIndex(), rowCount(), rowCount() + count - 1);
        for (int i = 0; i < count; ++i) {
            QPixmap icon(16, 16);
            icon.fill(QColor(60, 120, 200));
            // The title number goes on from the tabs already there, so a second append() repeats
            // none. Each tab gets an icon of its own.
            records.append({QStringLiteral("第%1章 风起云涌").arg(records.size() + 1), QIcon(icon)});
        }
        endInsertRows();
    }

    QList<Record> records;
};

// Runs the event loop until the bar's animation timer has been quiet for 50 ms; returns
// the milliseconds until its last timer event.
double settle(QWidget* bar)
{
    struct TimerWatch : QObject {
        QElapsedTimer sinceLast;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Timer) {
                sinceLast.restart();
            }
            // False passes the event on, so the bar's animation runs as if unwatched. The filter
            // goes away with the local object when settle() returns.
            return false;
        }
    } watch;
    // Started before any timer event, so a bar that does not animate at all lets the loop end
    // after 50 ms.
    watch.sinceLast.start();
    bar->installEventFilter(&watch);
    QElapsedTimer total;
    total.start();
    while (watch.sinceLast.elapsed() < 50) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // Takes off the quiet time at the end: leaving the loop at 351 ms with the last timer event 51
    // ms ago gives 300. Without any timer event the result is about 0 and may fall slightly below.
    return elapsedMs(total) - watch.sinceLast.nsecsElapsed() / 1e6;
}

int tabBarWorkload(const BenchRun& run)
{
    // Declared before the bar, so it is destroyed after it and the bar never outlives its model.
    ChapterTabModel model;
    model.append(run.scale(200, 20));
    CustomTabBar bar;
    bar.setTabInterval(2);
    bar.resize(1200, 34);
    bar.setModel(&model);

    // One layout pass: the bar's own paint, which sizes and places every tab.
    QPixmap screen(bar.size());
    const int passes = run.scale(200, 5);
    double passTotal = 0;
    double passMax = 0;
    for (int i = 0; i < passes; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Leaving out DrawChildren keeps the painting of the tab widgets out of the figure.
        bar.render(&screen, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        passTotal += elapsedMs(timer);
        passMax = qMax(passMax, elapsedMs(timer));
    }

    // Twenty more tabs glide in; the timer runs until they stand still.
    bar.show();
    // Lets any animation started by showing the bar end first, so the glide below begins from a
    // bar at rest.
    settle(&bar);
    // Processor time of the process, not wall time. It also covers append() and the quiet wait at
    // the end of settle(), which glideMs leaves out.
    const std::clock_t cpuStart = std::clock();
    model.append(run.scale(20, 2));
    const double glideMs = settle(&bar);
    const double cpuMs = double(std::clock() - cpuStart) * 1000 / CLOCKS_PER_SEC;

    // The last tab is dragged to the front in 12 px steps.
    CustomTab* dragged = bar.tabAt(bar.count() - 1);
    // Kept in global coordinates because the tab itself moves during the drag; each step below
    // derives its local point from the tab's position at that moment.
    const QPointF start = dragged->mapToGlobal(QPointF(10, 10));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(dragged, &press);
    double moveMax = 0;
    // Makes 99 moves, the last one 1188 px to the left, just short of the bar's width of 1200.
    for (int dx = -12; dx > -1200; dx -= 12) {
        const QPointF at = start + QPointF(dx, 0);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, dragged->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(dragged, &move);
        // Handles what the move posted, such as layout and repaints, while the timer still runs.
        QApplication::processEvents();
        moveMax = qMax(moveMax, elapsedMs(timer));
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), start, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(dragged, &release);
    // Waits until the tabs have come to rest after the drop, before the index is checked.
    settle(&bar);

    run.report(QStringLiteral("tab-layout-pass"), passTotal / passes, QStringLiteral("ms"));
    run.report(QStringLiteral("tab-layout-pass-max"), passMax, QStringLiteral("ms"));
    run.report(QStringLiteral("tab-insert-glide"), glideMs, QStringLiteral("ms"));
    // The share of one processor used during the glide: 30 ms of work in a 300 ms glide is 10 %.
    // The test avoids dividing by zero when nothing was animated.
    run.report(QStringLiteral("tab-insert-glide-cpu"), glideMs > 0 ? 100 * cpuMs / glideMs : 0,
               QStringLiteral("%"));
    run.report(QStringLiteral("tab-drag-move-max"), moveMax, QStringLiteral("ms"));
    // Passes when the dragged tab is the bar's current one after the drop, whatever index it has
    // reached.
    return bar.tabIndex(dragged) == bar.currentIndex() ? 0 : 1;
}

} // namespace

GV_BENCH("svg-retint", "retinting SVG button icons after a skin switch, against a bare render", retintWorkload);
GV_BENCH("crop", "zooming, dragging and turning a 24 MP photo in the crop view", cropWorkload);
GV_BENCH("chart", "painting a curve chart of ten years of days, and hover repaints", chartWorkload);
GV_BENCH("tab-bar", "layout passes of 200 tabs, 20 tabs gliding in, one tab dragged across", tabBarWorkload);
