// Workloads of the shell: a storm of failure toasts on one window, and scrolling a long
// list whose rows paint inner buttons.
#include "bench.h"

#include "core/utils.h"
#include "shell/toastdialog.h"
#include "tests/shell/recyclerowdelegate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>
#include <ctime>

namespace {

// Failure toasts posted on one window within a second, as a bulk export failing: how
// late the event loop runs meanwhile, how many stand at once and when the last is gone.
int toastStormWorkload(const BenchRun& run)
{
    const int toasts = run.scale(50, 10);
    const int spacingMs = run.scale(20, 2);
    const int durationMs = run.scale(4000, 100);
    const int fadeMs = 500;

    QWidget window;
    Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    QList<QPointer<ToastDialog>> posted;
    int mostShown = 0;    // fading ones included
    int mostInColumn = 0; // those the overflow rule lets stand
    double worstPostMs = 0;
    QElapsedTimer clock;
    QTimer poster;
    poster.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poster, &QTimer::timeout, &window, [&] {
        QElapsedTimer post;
        post.start();
        posted << ToastDialog::showToastDialog(&window, QStringLiteral("导出失败：第 %1 章写入失败，磁盘空间不足").arg(posted.size() + 1),
                                               ToastDialog::Error, ToastDialog::Top | ToastDialog::HCenter, durationMs);
        worstPostMs = qMax(worstPostMs, elapsedMs(post));
        if (posted.size() == toasts) {
            poster.stop();
        }
    });

    // The probe ticks every 2 ms; any extra gap is time the loop could not run.
    const int probeMs = 2;
    double worstLatencyMs = 0;
    double lastTick = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
        const double now = elapsedMs(clock);
        worstLatencyMs = qMax(worstLatencyMs, now - lastTick - probeMs);
        lastTick = now;
        mostShown = qMax(mostShown, int(std::count_if(posted.cbegin(), posted.cend(), [](const QPointer<ToastDialog>& t) {
                                return t && t->isVisible();
                            })));
        const QList<QPointer<ToastDialog>> column = ToastDialog::TOASTS.value(&window);
        mostInColumn = qMax(mostInColumn, int(std::count_if(column.cbegin(), column.cend(),
                                                               [](const QPointer<ToastDialog>& t) { return !t.isNull(); })));
    });

    double lastPostAt = 0;
    double allGoneAt = 0;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &window, [&] {
        if (posted.size() == toasts && lastPostAt == 0) {
            lastPostAt = elapsedMs(clock);
        }
        if (posted.size() == toasts
            && std::all_of(posted.cbegin(), posted.cend(), [](const QPointer<ToastDialog>& t) { return t.isNull(); })) {
            allGoneAt = elapsedMs(clock);
            loop.quit();
        }
    });
    const std::clock_t cpuBefore = std::clock();
    clock.start();
    poster.start(spacingMs);
    probe.start(probeMs);
    check.start(5);
    QTimer::singleShot(toasts * spacingMs + durationMs + fadeMs + 10000, &loop, &QEventLoop::quit);
    loop.exec();
    if (allGoneAt == 0) {
        return 1;
    }
    const double cpuMs = double(std::clock() - cpuBefore) * 1000 / CLOCKS_PER_SEC;
    run.report(QStringLiteral("toast-storm-worst-loop-latency"), worstLatencyMs, QStringLiteral("ms"));
    run.report(QStringLiteral("toast-storm-worst-post"), worstPostMs, QStringLiteral("ms"));
    run.report(QStringLiteral("toast-storm-most-in-column"), mostInColumn, QStringLiteral("toasts"));
    run.report(QStringLiteral("toast-storm-most-shown-with-fading"), mostShown, QStringLiteral("toasts"));
    // The last toast stands for its duration (a coarse timer, up to 5 % early) and fades.
    run.report(QStringLiteral("toast-storm-all-deleted-after-last-post"), allGoneAt - lastPostAt, QStringLiteral("ms"));
    run.report(QStringLiteral("toast-storm-duration-and-fade"), durationMs + fadeMs, QStringLiteral("ms"));
    // Busy time over the whole storm: what a loaded machine cannot hide.
    run.report(QStringLiteral("toast-storm-cpu"), cpuMs, QStringLiteral("ms"));
    return 0;
}

// A 10,000-row list with inner buttons scrolled through frame by frame.
int delegateWorkload(const BenchRun& run)
{
    QStringList rows;
    const int count = run.scale(10000, 200);
    for (int i = 0; i < count; ++i) {
        rows << QStringLiteral("第 %1 本 · 已删除的书").arg(i + 1);
    }
    QWidget window;
    Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
    auto* view = new QListView(&window);
    QStringListModel model(rows);
    view->setModel(&model);
    view->setUniformItemSizes(true);
    view->setItemDelegate(new RecycleRowDelegate(view));
    view->resize(420, 660);
    window.resize(420, 660);
    window.show();
    QApplication::processEvents();
    QCursor::setPos(view->viewport()->mapToGlobal(QPoint(300, 200)));

    // The first frame also renders the icons once.
    QElapsedTimer first;
    first.start();
    view->viewport()->repaint();
    run.report(QStringLiteral("delegate-first-frame"), elapsedMs(first), QStringLiteral("ms"));

    const int frames = run.scale(600, 20);
    QScrollBar* bar = view->verticalScrollBar();
    double total = 0;
    double worst = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        bar->setValue((frame * bar->maximum()) / frames);
        QElapsedTimer timer;
        timer.start();
        view->viewport()->repaint();
        const double ms = elapsedMs(timer);
        total += ms;
        worst = qMax(worst, ms);
    }
    run.report(QStringLiteral("delegate-frame-mean"), total / frames, QStringLiteral("ms"));
    run.report(QStringLiteral("delegate-frame-worst"), worst, QStringLiteral("ms"));
    return 0;
}

} // namespace

GV_BENCH("toast-storm", "50 failure toasts in one second on one window: loop latency, toasts at once, cleanup",
         toastStormWorkload);
GV_BENCH("delegate", "scrolling a 10,000-row list whose rows paint two inner buttons, per-frame paint",
         delegateWorkload);
