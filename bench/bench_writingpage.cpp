// The writing page with full editor pages: four pages of twenty tabs of 20,000-character
// chapters, the time until every page's editor has painted (median of five page builds) and
// the time of a tab switch until the newly shown editor has painted; each beside the same done by a bare
// QMainWindow with one QTextEdit of such a text (and a stack of two for the switch) in the
// same run (after a first bare window warmed fonts and shaping for both: its font and the
// page's text font), and the ratio of the two (target: at most 3).
#include "bench.h"
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onesubsection.h"
#include "editor/chapteredit.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "editor/highlight/editpagesettings.h"
#include "shell/tabbarmodel.h"
#include "widgets/customtabbar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QMainWindow>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Notes every widget painted while it watches the whole application (editors may be made
// as their tabs show, so it cannot wait for them). The page and the bare window are watched
// alike.
class PaintWatch : public QObject
{
public:
    PaintWatch() { QCoreApplication::instance()->installEventFilter(this); }

    QSet<QObject*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted.insert(watched);
        }
        return false;
    }
};

// The bare window: the first paint of one QTextEdit holding text, and the median switch
// between two such editors in a stack until the shown one painted; false on a time-out.
// secondFont, when given, is the second editor's font (the switches paint both editors).
bool bareWindow(const QString& text, double* firstPaint, double* switchMedian,
                const std::optional<QFont>& secondFont = std::nullopt)
{
    PaintWatch watch;
    QElapsedTimer clock;
    clock.start();
    QMainWindow window;
    auto* stack = new QStackedWidget(&window);
    window.setCentralWidget(stack);
    QList<QTextEdit*> editors;
    for (int i = 0; i < 2; ++i) {
        auto* editor = new QTextEdit(stack);
        if (i == 1 && secondFont) {
            editor->document()->setDefaultFont(*secondFont);
        }
        editor->setPlainText(text);
        stack->addWidget(editor);
        editors << editor;
    }
    window.resize(1600, 900);
    window.show();
    if (!spinUntil([&] { return watch.painted.contains(editors.first()->viewport()); }, 5000)) {
        return false;
    }
    *firstPaint = double(clock.nsecsElapsed()) / 1e6;
    QList<double> switches;
    for (int round = 0; round < 20; ++round) {
        const int next = (stack->currentIndex() + 1) % 2;
        watch.painted.clear();
        clock.restart();
        stack->setCurrentIndex(next);
        if (!spinUntil([&] { return watch.painted.contains(editors.at(next)->viewport()); }, 5000)) {
            return false;
        }
        switches << double(clock.nsecsElapsed()) / 1e6;
    }
    *switchMedian = median(switches);
    return true;
}

// A new book whose first volume holds count chapters of length generated characters;
// null when anything failed.
QSharedPointer<OneBook> bookOfChapters(int count, int length, QList<QSharedPointer<OneChapter>>* chapters)
{
    useBenchKey();
    const QSharedPointer<OneBook> book = BookManager::createOneBook(QStringLiteral("基准书"), 7, QImage(), QString(),
                                                                   false, 0, QString(), QString());
    const QSharedPointer<OneSubsection> volume = book ? book->getCacheSubs(false).value(1) : nullptr;
    if (!volume) {
        return nullptr;
    }
    TextGenerator generator;
    *chapters = volume->getCacheChapters(false);
    while (chapters->size() < count) {
        if (!volume->insertChapterToNext(chapters->size() - 1, QStringLiteral("第%1章").arg(chapters->size() + 1), 0,
                                         QString(), {}, {})) {
            return nullptr;
        }
        *chapters = volume->getCacheChapters(false);
    }
    for (const QSharedPointer<OneChapter>& chapter : *chapters) {
        if (!chapter->setText(generator.text(length), QVariant(), QDateTime())) {
            return nullptr;
        }
    }
    return book;
}

// Sizes the page like a desktop window and opens the chapters on `pages` pages of `tabs`
// tabs each, in order.
void openPages(EditPage* page, const QList<QSharedPointer<OneChapter>>& chapters, int pages, int tabs)
{
    page->resize(1600, 900);
    for (int p = 0; p < pages; ++p) {
        EditWidget* editPage = page->openChapterNewEditWidget();
        for (int t = 0; t < tabs; ++t) {
            editPage->editChapter(chapters.at(p * tabs + t));
        }
    }
}

int writingPage(const BenchRun& run)
{
    const int pages = run.scale(4, 2);
    const int tabs = run.scale(20, 2);
    const int length = run.scale(20000, 500);
    QList<QSharedPointer<OneChapter>> chapters;
    const QSharedPointer<OneBook> book = bookOfChapters(pages * tabs, length, &chapters);
    if (!book) {
        return 1;
    }

    // Fonts and text shaping warmed up once, so the page and the bare window below find
    // them alike: the bare window's font and the writing page's text font.
    double warmFirstPaint = 0;
    double warmSwitch = 0;
    if (!bareWindow(chapters.first()->getText(), &warmFirstPaint, &warmSwitch, EditPageSettings::read().font())) {
        return 1;
    }

    // The first paint is one sample of a whole page build: several pages and bare windows,
    // built in turn, give medians that a busy machine moves less.
    const int rounds = run.quick ? 1 : 5;
    QList<double> firstPaints;
    QList<double> bareFirstPaints;
    QList<double> bareSwitches;
    std::unique_ptr<EditPage> page;
    PaintWatch watch;
    QElapsedTimer clock;
    for (int round = 0; round < rounds; ++round) {
        // The bare window is built while no page lives, so none of a page's work lands in it.
        page.reset();
        QCoreApplication::processEvents();
        double bareFirstPaint = 0;
        double bareSwitch = 0;
        if (!bareWindow(chapters.first()->getText(), &bareFirstPaint, &bareSwitch)) {
            return 1;
        }
        bareFirstPaints << bareFirstPaint;
        bareSwitches << bareSwitch;
        watch.painted.clear();
        clock.start();
        page = std::make_unique<EditPage>(book, nullptr);
        openPages(page.get(), chapters, pages, tabs);
        page->show();
        const QList<EditWidget*> shownPages = page->getEditWidgets();
        const bool painted = spinUntil([&] {
            return std::all_of(shownPages.begin(), shownPages.end(), [&](EditWidget* editPage) {
                ChapterEdit* current = editPage->selectChapterEdit();
                return current && watch.painted.contains(current->viewport());
            });
        }, 5000);
        if (!painted) {
            return 1;
        }
        firstPaints << double(clock.nsecsElapsed()) / 1e6;
    }
    const double firstPaint = median(firstPaints);
    run.report(QStringLiteral("first_paint"), firstPaint, QStringLiteral("ms"));
    const QList<EditWidget*> editPages = page->getEditWidgets();
    if (!spinUntil([&] { return editPages.first()->tabBar()->count() == tabs; }, 5000)) {
        return 1;
    }

    QList<double> switches;
    for (EditWidget* editPage : editPages) {
        for (int t = 0; t < tabs; ++t) {
            if (t == editPage->tabBar()->currentIndex()) {
                continue;
            }
            watch.painted.clear();
            clock.restart();
            editPage->tabBar()->setCurrentIndex(t);
            ChapterEdit* shown = editPage->selectChapterEdit();
            if (!shown || !spinUntil([&] { return watch.painted.contains(shown->viewport()); }, 5000)) {
                return 1;
            }
            switches << double(clock.nsecsElapsed()) / 1e6;
        }
    }
    const double switchMedian = median(switches);
    run.report(QStringLiteral("tab_switch_median"), switchMedian, QStringLiteral("ms"));
    run.report(QStringLiteral("tab_switch_max"), *std::max_element(switches.begin(), switches.end()),
               QStringLiteral("ms"));

    const double bareFirstPaint = median(bareFirstPaints);
    const double bareSwitch = median(bareSwitches);
    run.report(QStringLiteral("bare_first_paint"), bareFirstPaint, QStringLiteral("ms"));
    run.report(QStringLiteral("first_paint_ratio"), firstPaint / bareFirstPaint, QStringLiteral("x"));
    run.report(QStringLiteral("bare_switch_median"), bareSwitch, QStringLiteral("ms"));
    run.report(QStringLiteral("tab_switch_ratio"), switchMedian / bareSwitch, QStringLiteral("x"));
    run.report(QStringLiteral("ratio_target"), 3, QStringLiteral("x"));
    return 0;
}

// One step of the font size in the style panel, reaching every editor of a writing page
// of 4 pages x 5 tabs of 20,000 characters, each shown once (an editor takes its style on
// its first show); the time until the change is applied and the page has handled what it
// posted, per editor (target: under 50 ms).
int styleBroadcast(const BenchRun& run)
{
    const int pages = run.scale(4, 2);
    const int tabs = run.scale(5, 2);
    const int length = run.scale(20000, 500);
    QList<QSharedPointer<OneChapter>> chapters;
    const QSharedPointer<OneBook> book = bookOfChapters(pages * tabs, length, &chapters);
    if (!book) {
        return 1;
    }
    EditPage page(book, nullptr);
    openPages(&page, chapters, pages, tabs);
    page.show();
    QList<ChapterEdit*> editors;
    for (EditWidget* editPage : page.getEditWidgets()) {
        if (!spinUntil([&] { return editPage->tabBar()->count() == tabs; }, 5000)) {
            return 1;
        }
        for (int t = 0; t < tabs; ++t) {
            editPage->tabBar()->setCurrentIndex(t);
            ChapterEdit* shown = editPage->selectChapterEdit();
            if (!spinUntil([&] { return shown->isVisible(); }, 5000)) {
                return 1;
            }
            editors << shown;
        }
    }
    // The style panel is made when "样式" is first checked.
    if (auto* styleButton = page.findChild<QAbstractButton*>(QStringLiteral("fontStyle"))) {
        styleButton->click();
    }
    auto* fontSize = page.findChild<QSpinBox*>(QStringLiteral("fontSize"));
    if (!fontSize) {
        return 1;
    }
    const int start = fontSize->value();
    const double seconds = timed(
        [&] {
            if (fontSize->value() == start) {
                fontSize->stepUp();
            } else {
                fontSize->stepDown();
            }
            QCoreApplication::processEvents();
        },
        6);
    const int size = fontSize->value();
    const bool applied = std::all_of(editors.begin(), editors.end(), [size](ChapterEdit* editor) {
        return editor->document()->defaultFont().pixelSize() == size;
    });
    run.report(QStringLiteral("editors"), editors.size(), QStringLiteral("editors"));
    run.report(QStringLiteral("step"), seconds * 1000, QStringLiteral("ms"));
    run.report(QStringLiteral("per_editor"), seconds * 1000 / editors.size(), QStringLiteral("ms"));
    run.report(QStringLiteral("target_per_editor"), 50, QStringLiteral("ms"));
    return applied ? 0 : 1;
}

} // namespace

GV_BENCH("style-broadcast", "one font-size step of the style panel over 4 pages x 5 tabs of 20,000 characters",
         styleBroadcast);
GV_BENCH("writing-page", "a writing page of 4 pages x 20 tabs of 20,000 characters: first paint and tab switches",
         writingPage);
