// Workloads of the editor's sensitive words. highlight: typing into a highlighted chapter
// against a plain editor, full rehighlights of a 20,000- and a 60,000-character chapter,
// and the fast sensitive-word matcher checked against the plain per-word search. mask:
// masking a 60,000-character chapter, checked against the plain sequential rule. Both over
// two generated lists of 10,000 words. Each timed figure with a target is followed by it.
#include "bench.h"
#include "benchbooks.h"

#include "editor/highlight/highlighttextedit.h"
#include "editor/highlight/sensitivemasker.h"
#include "editor/highlight/sensitivefinder.h"
#include "editor/highlight/sensitivematcher.h"
#include "tests/editor/naivescan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QSet>
#include <QTextBlock>

namespace {

// Distinct words of 2 to 4 characters drawn from pool.
QStringList generatedWords(int count, const QString& pool)
{
    quint32 state = 7919;
    const auto next = [&state] {
        state = quint32((quint64(state) * 48271u) % 2147483647u);
        return state;
    };
    QSet<QString> seen;
    QStringList words;
    while (words.size() < count) {
        QString word;
        const int length = 2 + int(next() % 3);
        for (int i = 0; i < length; ++i) {
            word += pool.at(int(next() % quint32(pool.size())));
        }
        if (!seen.contains(word)) {
            seen.insert(word);
            words << word;
        }
    }
    return words;
}

// The characters the generated chapters are made of: words of these occur every few
// characters, the hardest case for the highlighter.
const QString TEXT_CHARACTERS = QStringLiteral(
    "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天去能对小多然"
    "于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经长儿"
    "回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感");

// The text's characters and a thousand other ideographs: words of these occur a few dozen
// times in a 20,000-character chapter.
QString rarePool()
{
    QString pool = TEXT_CHARACTERS;
    for (char16_t unit = 0x4E00; pool.size() < TEXT_CHARACTERS.size() + 1000; ++unit) {
        if (!TEXT_CHARACTERS.contains(QChar(unit))) {
            pool += QChar(unit);
        }
    }
    return pool;
}

// The plain per-word search as a finder, to show what the fast one saves.
class PlainSensitiveFinder : public HighlightFinder
{
public:
    explicit PlainSensitiveFinder(const QStringList& words)
        : HighlightFinder(QStringLiteral("plain"), QColor(255, 0, 0, 80), 0)
        , words(words)
    {
        patch.name = name;
    }
    const HighlightPatch& getPatch() const override { return patch; }
    const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) override
    {
        QList<HighlightRange> ranges;
        for (const SensitiveMatcher::Match& match : naiveSensitiveMatches(text, words)) {
            ranges.append(HighlightRange{match.start, match.length, Qt::red, QColor(255, 255, 0, 80), false, QColor()});
        }
        patch.setBlockRanges(block.blockNumber(), ranges);
        return patch;
    }

private:
    QStringList words;
    HighlightPatch patch;
};

// Milliseconds per one-character input-method commit at the end of a middle paragraph.
double keystrokeMs(QTextEdit& edit, int keystrokes)
{
    QTextCursor cursor(edit.document()->findBlockByNumber(edit.document()->blockCount() / 2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(cursor);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < keystrokes; ++i) {
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("字"));
        QCoreApplication::sendEvent(&edit, &event);
    }
    return timer.nsecsElapsed() / 1e6 / keystrokes;
}

void prepare(QTextEdit& edit, const QString& text)
{
    edit.resize(1200, 800);
    edit.setPlainText(text);
    edit.show();
    QCoreApplication::processEvents();
}

// The figures of one word list; false when the fast matcher and the plain search differ.
bool highlightFigures(const BenchRun& run, const QString& list, const QStringList& words, const QString& chapter,
                      const QString& longChapter)
{
    const auto figure = [&list](const char* name) { return list + QLatin1Char('-') + QLatin1String(name); };
    QElapsedTimer timer;
    timer.start();
    const auto matcher = QSharedPointer<const SensitiveMatcher>::create(words);
    run.report(figure("matcher-build"), timer.nsecsElapsed() / 1e6, QStringLiteral("ms"));

    // The fast matcher against the plain search, block by block over the long chapter.
    const QStringList blocks = longChapter.split(QLatin1Char('\n'));
    int differing = 0;
    qsizetype ranges = 0;
    for (const QString& block : blocks) {
        const auto fast = matcher->find(block);
        differing += fast == naiveSensitiveMatches(block, words) ? 0 : 1;
        ranges += fast.size();
    }
    const double fastUs = timed([&] {
        for (const QString& block : blocks) {
            matcher->find(block);
        }
    }) * 1e6 / blocks.size();
    const double plainUs = timed([&] {
        for (const QString& block : blocks) {
            naiveSensitiveMatches(block, words);
        }
    }, 1) * 1e6 / blocks.size();
    run.report(figure("ranges-in-60k"), double(ranges), QStringLiteral("ranges"));
    run.report(figure("blocks-differing-from-plain-search"), differing, QStringLiteral("blocks"));
    run.report(figure("block-fast"), fastUs, QStringLiteral("us"));
    run.report(figure("block-plain-search"), plainUs, QStringLiteral("us"));

    // Typing: the same chapter with and without the highlighter.
    const int keystrokes = run.scale(500, 20);
    QTextEdit plain;
    prepare(plain, chapter);
    const double plainMs = keystrokeMs(plain, keystrokes);
    SensitiveFinder finder(QStringLiteral("sensitive"), QColor(255, 0, 0, 80), 0, matcher);
    HighlightTextEdit highlighted({&finder});
    prepare(highlighted, chapter);
    const double highlightedMs = keystrokeMs(highlighted, keystrokes);
    run.report(figure("keystroke-without-highlighter"), plainMs, QStringLiteral("ms"));
    run.report(figure("keystroke-with-highlighter"), highlightedMs, QStringLiteral("ms"));
    run.report(figure("keystroke-added-by-highlighting"), highlightedMs - plainMs, QStringLiteral("ms"));
    run.report(figure("keystroke-added-by-highlighting-target"), 1, QStringLiteral("ms"));

    // Full passes.
    run.report(figure("rehighlight-20k"), timed([&] { highlighted.rehighlight(); }) * 1e3, QStringLiteral("ms"));
    run.report(figure("rehighlight-20k-target"), 20, QStringLiteral("ms"));
    HighlightTextEdit longEdit({&finder});
    prepare(longEdit, longChapter);
    run.report(figure("rehighlight-60k"), timed([&] { longEdit.rehighlight(); }) * 1e3, QStringLiteral("ms"));
    run.report(figure("rehighlight-60k-target"), 60, QStringLiteral("ms"));
    PlainSensitiveFinder plainFinder(words);
    HighlightTextEdit plainHighlighted({&plainFinder});
    prepare(plainHighlighted, chapter);
    run.report(figure("rehighlight-20k-plain-search"), timed([&] { plainHighlighted.rehighlight(); }, 1) * 1e3,
               QStringLiteral("ms"));
    return differing == 0;
}

// A list whose words occur now and then, as a real list's do, and one over the text's own
// characters (a match every few characters).
int highlightWorkload(const BenchRun& run)
{
    const int wordCount = run.scale(10000, 300);
    TextGenerator generator;
    const QString chapter = generator.text(run.scale(20000, 2000));
    const QString longChapter = generator.text(run.scale(60000, 6000));
    const bool rare = highlightFigures(run, QStringLiteral("rare"), generatedWords(wordCount, rarePool()), chapter,
                                       longChapter);
    const bool dense = highlightFigures(run, QStringLiteral("dense"), generatedWords(wordCount, TEXT_CHARACTERS),
                                        chapter, longChapter);
    return rare && dense ? 0 : 1;
}

// The figures of one word list; false when the masking and the plain rule differ.
bool maskFigures(const BenchRun& run, const QString& list, const QStringList& words, const QString& chapter)
{
    const auto figure = [&list](const char* name) { return list + QLatin1Char('-') + QLatin1String(name); };
    const SensitiveMatcher matcher(words);
    SensitiveMasker::Result result;
    const double ms = timed([&] { result = SensitiveMasker::mask(chapter, words, matcher); }) * 1e3;
    int plainCount = 0;
    QString plain;
    const double plainMs = timed([&] {
        plainCount = 0;
        plain = naiveMask(chapter, words, &plainCount);
    }, 1) * 1e3;
    run.report(figure("masked-words"), result.count, QStringLiteral("words"));
    run.report(figure("mask-60k"), ms, QStringLiteral("ms"));
    run.report(figure("mask-60k-target"), 100, QStringLiteral("ms"));
    run.report(figure("mask-60k-plain-rule"), plainMs, QStringLiteral("ms"));
    const bool same = result.text == plain && result.count == plainCount;
    run.report(figure("differs-from-plain-rule"), same ? 0 : 1, QStringLiteral("texts"));
    return same;
}

int maskWorkload(const BenchRun& run)
{
    const int wordCount = run.scale(10000, 300);
    const QString chapter = TextGenerator().text(run.scale(60000, 6000));
    const bool rare = maskFigures(run, QStringLiteral("rare"), generatedWords(wordCount, rarePool()), chapter);
    const bool dense = maskFigures(run, QStringLiteral("dense"), generatedWords(wordCount, TEXT_CHARACTERS), chapter);
    return rare && dense ? 0 : 1;
}

} // namespace

GV_BENCH("mask", "masking a 60,000-character chapter against 10,000 sensitive words; checked against the plain rule",
         maskWorkload);

GV_BENCH("highlight", "typing and full rehighlights with 10,000 sensitive words; fast vs plain word search",
         highlightWorkload);
