// Workloads of the diff engine over two versions of a chapter, run the way the comparison
// view runs it (line mode allowed, one second of processor time as the deadline).
#include "bench.h"

#include "catalogue/versions/diffmatchpatch.h"
#include "catalogue/versions/textcomparewidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>

#include <ctime>
#include <vector>

namespace {

using namespace DiffMatchPatch;

class ChapterMaker
{
public:
    // Paragraphs of 60 to 180 characters, each opened by two ideographic spaces and closed
    // by a line feed, until length characters.
    Text chapter(std::size_t length)
    {
        Text text;
        while (text.size() < length) {
            Text paragraph = U"\u3000\u3000";
            for (quint32 n = 58 + next(121); n > 0 && text.size() + paragraph.size() < length; --n) {
                paragraph += character();
            }
            text += paragraph + U'\n';
        }
        return text;
    }

    // Characters only: no paragraph openers, no line feeds.
    Text runOn(std::size_t length)
    {
        Text text;
        while (text.size() < length) {
            text += character();
        }
        return text;
    }

    char32_t character() { return next(12) == 0 ? U'，' : char32_t(0x4E00 + next(3000)); }

    quint32 next(quint32 bound)
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }

private:
    quint32 state = 20240701;
};

// Forty edits of one to ten characters: replaced, removed or added.
Text scatteredEdits(ChapterMaker& maker, Text text)
{
    for (int edit = 0; edit < 40; ++edit) {
        const std::size_t at = maker.next(quint32(text.size()));
        const std::size_t length = 1 + maker.next(10);
        Text added;
        for (std::size_t i = 0; i < length; ++i) {
            added += maker.character();
        }
        switch (maker.next(3)) {
        case 0:
            text.insert(at, added);
            break;
        case 1:
            text.erase(at, length);
            break;
        default:
            text.replace(at, length, added);
            break;
        }
    }
    return text;
}

// Every paragraph rewritten at 30 to 50 % of its characters, in runs of one to six.
Text heavyRewrite(ChapterMaker& maker, Text text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(U'\n', start);
        end = end == Text::npos ? text.size() : end;
        const std::size_t length = end - start;
        const std::size_t target = length * (30 + maker.next(21)) / 100;
        for (std::size_t changed = 0; changed < target && length > 2;) {
            const std::size_t at = start + 2 + maker.next(quint32(length - 2));
            for (std::size_t run = 1 + maker.next(6); run > 0 && at + run <= end; --run, ++changed) {
                text[at + run - 1] = maker.character();
            }
        }
        start = end + 1;
    }
    return text;
}

// Lines all alike, a few of them removed and a few different ones added.
QPair<Text, Text> identicalLines(ChapterMaker& maker, std::size_t lines)
{
    const Text line = U"\u3000\u3000……………………\n";
    Text first;
    for (std::size_t i = 0; i < lines; ++i) {
        first += line;
    }
    Text second = first;
    for (int edit = 0; edit < 20; ++edit) {
        const std::size_t at = maker.next(quint32(second.size() / line.size())) * line.size();
        if (edit % 2 == 0) {
            second.erase(at, line.size());
        } else {
            second.insert(at, U"\u3000\u3000" + Text(1, maker.character()) + U"……\n");
        }
    }
    return {first, second};
}

int diffWorkload(const BenchRun& run)
{
    const std::size_t length = std::size_t(run.scale(20000, 2000));
    const int runs = run.quick ? 1 : 3;
    ChapterMaker maker;
    const Text chapter = maker.chapter(length);

    const auto measure = [&run, runs](const QString& name, const Text& text1, const Text& text2) {
        std::list<Diff> diffs;
        const double seconds = timed([&] { diff_main(text1, text2, true, deadlineFromNow(), diffs); }, runs);
        run.report(name + QStringLiteral("-ms"), seconds * 1000, QStringLiteral("ms"));
        return diffs;
    };

    measure(QStringLiteral("scattered-edits"), chapter, scatteredEdits(maker, chapter));

    const Text unrelated1 = maker.runOn(length);
    const Text unrelated2 = maker.runOn(length);
    const clock_t before = clock();
    const std::list<Diff> coarse = measure(QStringLiteral("unrelated"), unrelated1, unrelated2);
    run.report(QStringLiteral("unrelated-cpu-per-run-ms"), double(clock() - before) * 1000 / CLOCKS_PER_SEC / runs,
               QStringLiteral("ms"));
    run.report(QStringLiteral("unrelated-pieces"), double(coarse.size()), QStringLiteral("pieces"));

    measure(QStringLiteral("heavy-rewrite"), chapter, heavyRewrite(maker, chapter));

    const QPair<Text, Text> alike = identicalLines(maker, length / 10);
    measure(QStringLiteral("identical-lines"), alike.first, alike.second);
    return 0;
}

// One comparison in a shown view, from setText until both panes are drawn and painted:
// the longest time the GUI thread was busy in one go (the engine runs on the thread pool
// meanwhile), and the time until the panes were painted.
struct CompareTimes {
    double longestGuiMs = 0;
    double paintedMs = 0;
};

CompareTimes compareInView(TextCompareWidget& widget, const QString& left, const QString& right)
{
    QPixmap target(widget.size());
    bool shown = false;
    const QMetaObject::Connection connection =
        QObject::connect(&widget, &TextCompareWidget::diffShown, [&shown] { shown = true; });
    CompareTimes times;
    QElapsedTimer total;
    total.start();
    const auto gui = [&times](const std::function<void()>& work) {
        QElapsedTimer step;
        step.start();
        work();
        times.longestGuiMs = qMax(times.longestGuiMs, step.nsecsElapsed() / 1e6);
    };
    gui([&] {
        widget.setText(left, right);
        widget.showDiff();
    });
    while (!shown) {
        gui([] { QApplication::processEvents(); });
        QThread::msleep(1);
    }
    // The highlighter's pending pass and the text layout's later steps run before the
    // window paints.
    gui([&] {
        QApplication::processEvents();
        widget.render(&target);
    });
    times.paintedMs = total.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return times;
}

// The comparison view on a chapter and its version with forty scattered edits, and on
// unrelated texts of the same length: chapters of paragraphs, and run-on texts without
// line feeds (one paragraph each, the engine's slowest case).
int compareViewWorkload(const BenchRun& run)
{
    const std::size_t length = std::size_t(run.scale(20000, 2000));
    ChapterMaker maker;
    const Text chapter = maker.chapter(length);
    struct Case {
        QString name;
        Text first;
        Text second;
    };
    std::vector<Case> cases;
    cases.push_back({QStringLiteral("edited"), chapter, scatteredEdits(maker, chapter)});
    cases.push_back({QStringLiteral("unrelated"), maker.chapter(length), maker.chapter(length)});
    cases.push_back({QStringLiteral("unrelated-runon"), maker.runOn(length), maker.runOn(length)});
    TextCompareWidget widget;
    widget.resize(800, 505);
    widget.show();
    widget.findChild<QAbstractButton*>(QStringLiteral("diffButton"))->setChecked(true);
    QApplication::processEvents();
    for (const Case& compared : cases) {
        const QString& name = compared.name;
        CompareTimes best;
        for (int i = 0; i < (run.quick ? 1 : 3); ++i) {
            const CompareTimes times = compareInView(widget, toQString(compared.first), toQString(compared.second));
            best.longestGuiMs = i == 0 ? times.longestGuiMs : qMin(best.longestGuiMs, times.longestGuiMs);
            best.paintedMs = i == 0 ? times.paintedMs : qMin(best.paintedMs, times.paintedMs);
        }
        run.report(QStringLiteral("compare-view-%1-gui-ms").arg(name), best.longestGuiMs, QStringLiteral("ms"));
        run.report(QStringLiteral("compare-view-%1-painted-ms").arg(name), best.paintedMs, QStringLiteral("ms"));
    }
    return 0;
}

} // namespace

GV_BENCH("compare-view", "text comparison view on 20,000-character texts (40 edits, unrelated chapters, unrelated "
                         "run-on texts): longest GUI-thread stretch and time until painted",
         compareViewWorkload);
GV_BENCH("diff", "diff engine over two 20,000-character chapters: scattered edits, unrelated texts without line "
                 "feeds, heavy rewrite, many identical lines",
         diffWorkload);
