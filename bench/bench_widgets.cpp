// Workloads of the widget library: retinting SVG icons, zooming and dragging a large
// photo in the crop view, and painting a long curve chart.
#include "bench.h"

#include "widgets/curvechartview.h"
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

#include <memory>

namespace {

const char* const iconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
    "<path d=\"M12 2 C8 2 6 5 6 9 V14 L4 17 H20 L18 14 V9 C18 5 16 2 12 2 Z\" fill=\"#333333\"/>"
    "<circle cx=\"12\" cy=\"20\" r=\"2\" fill=\"#333333\"/></svg>";

double elapsedMs(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Peak resident memory of the process in megabytes (0 where unknown).
double peakRssMb()
{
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
    file.close();

    // The floor: putting the colour into the text and rendering the icon once.
    const int renders = run.scale(3000, 10);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < renders; ++i) {
        const QByteArray tinted =
            QString::fromUtf8(iconSvg).replace(QStringLiteral("#333333"), QStringLiteral("#c8c8c8")).toUtf8();
        QPixmap pixmap(20, 20);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QSvgRenderer(tinted).render(&painter);
    }
    const double floorUs = timer.nsecsElapsed() / 1e3 / renders;

    // A skin switch: every button renders its normal icon again in the new text colour.
    std::vector<std::unique_ptr<SvgPushButton>> buttons;
    QStyleOptionButton option;
    option.state = QStyle::State_Enabled;
    option.palette.setColor(QPalette::ButtonText, QColor(60, 60, 60));
    for (int i = 0; i < renders; ++i) {
        buttons.push_back(std::make_unique<SvgPushButton>());
        buttons.back()->setIconSize(QSize(20, 20));
        buttons.back()->setSvgFile(path);
        buttons.back()->flushIcon(&option);
    }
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
    const double sourceMb = photoSize.width() * photoSize.height() * 4 / 1048576.0;

    ImageCropView view;
    view.resize(360, 360);
    view.setImage(photo);
    QPixmap screen(view.size());
    const auto paint = [&] {
        QElapsedTimer timer;
        timer.start();
        view.render(&screen);
        return elapsedMs(timer);
    };
    paint();
    double zoomMax = 0;
    const int steps = run.scale(100, 5);
    for (int i = 0; i <= steps; ++i) {
        view.setZoom(view.getMinZoom() + (view.getMaxZoom() - view.getMinZoom()) * i / steps);
        zoomMax = qMax(zoomMax, paint());
    }
    double dragMax = 0;
    const int drags = run.scale(50, 3);
    for (int i = 0; i < drags; ++i) {
        const QPointF from(180, 180);
        const QPointF to(180 + (i % 2 ? 40 : -40), 180 + (i % 3 ? 30 : -30));
        QElapsedTimer timer;
        timer.start();
        QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
        dragMax = qMax(dragMax, elapsedMs(timer) + paint());
    }
    for (int i = 0; i < 4; ++i) {
        view.rotate90(true);
    }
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
        points << ChartPoint{QString::number(day), 500 + (day * 7919) % 4000, QString()};
    }
    CurveChartView chart;
    chart.resize(1000, 300);
    chart.setPoints(points);
    QPixmap screen(chart.size());
    QElapsedTimer timer;
    timer.start();
    chart.render(&screen);
    const double fullMs = elapsedMs(timer);

    const int moves = run.scale(120, 5);
    double hoverMax = 0;
    for (int i = 0; i < moves; ++i) {
        const QPointF at(40 + i * 900.0 / moves, 100);
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
        timer.restart();
        chart.render(&screen);
        hoverMax = qMax(hoverMax, elapsedMs(timer));
    }
    run.report(QStringLiteral("chart-full-paint"), fullMs, QStringLiteral("ms"));
    run.report(QStringLiteral("chart-hover-paint-max"), hoverMax, QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("svg-retint", "retinting SVG button icons after a skin switch, against a bare render", retintWorkload);
GV_BENCH("crop", "zooming, dragging and turning a 24 MP photo in the crop view", cropWorkload);
GV_BENCH("chart", "painting a curve chart of ten years of days, and hover repaints", chartWorkload);
