// The sensitive-word matcher gives exactly the ranges of a plain per-word search, and the
// finder colours them over the program's own list.
#include "naivescan.h"

#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/sensitivefinder.h"
#include "editor/highlight/sensitivematcher.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

using Matches = QList<SensitiveMatcher::Match>;

// "start+length" items separated by spaces.
QString describe(const Matches& matches)
{
    QStringList parts;
    for (const SensitiveMatcher::Match& match : matches) {
        parts << QStringLiteral("%1+%2").arg(match.start).arg(match.length);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The table pins down exact ranges and their order, the random test looks for differences the
// table does not foresee, and the last test goes through the highlighter to the formats in the
// layout.
class TestSensitiveFinder : public QObject
{
    Q_OBJECT
private slots:
    void rangeTable_data();
    void rangeTable();
    void randomTextsEqualThePlainSearch();
    void finderMarksTheProgramsList();
};

void TestSensitiveFinder::rangeTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("ranges");

    QTest::newRow("a word twice") << "abab" << QStringList{"ab"} << "0+2 2+2";
    // Matches are grouped by word in list order, and by position within a word: first "ab" at 0
    // and 2, then "b" at 1 and 3. Different words may overlap.
    QTest::newRow("its second letter overlaps both") << "abab" << QStringList{"ab", "b"} << "0+2 2+2 1+1 3+1";
    QTest::newRow("list order, not text order") << "ab" << QStringList{"b", "a"} << "1+1 0+1";
    QTest::newRow("empty word ignored") << "abc" << QStringList{"", "b"} << "1+1";
    QTest::newRow("regex characters literal") << "a.b*c(d)" << QStringList{".", "b*", "(d)", "a|c"}
                                              << "1+1 2+2 5+3";
    // The search for a word goes on after the end of its last match: 0 and 2 are found, and the
    // letter left at 4 is too short.
    QTest::newRow("a word never overlaps itself") << "aaaaa" << QStringList{"aa"} << "0+2 2+2";
    // Each word is searched on its own: "aaa" fits once, "aa" twice and "a" four times, whatever
    // the other words have covered.
    QTest::newRow("nested repeated words") << "aaaa" << QStringList{"aaa", "aa", "a"}
                                           << "0+3 0+2 2+2 0+1 1+1 2+1 3+1";
    QTest::newRow("case counts") << "Ab ab AB" << QStringList{"ab"} << "3+2";
    QTest::newRow("nested Chinese words") << "敏感词敏感" << QStringList{"敏感", "感词", "词"} << "0+2 3+2 1+2 2+1";
    // Duplicates are kept, so the same ranges come once for each listing.
    QTest::newRow("a word listed twice") << "xx" << QStringList{"x", "x"} << "0+1 1+1 0+1 1+1";
    QTest::newRow("word longer than the text") << "ab" << QStringList{"abc"} << "";
    // The Chinese character here lies outside the basic plane and takes two units, which puts "a"
    // at 2 and the second character at 3.
    QTest::newRow("UTF-16 units") << "𠀀a𠀀" << QStringList{"𠀀", "a"} << "0+2 3+2 2+1";
    // The text follows "abce" for three letters and then fails at "d". The matcher must still
    // notice that "bcd" began at 1 and that "c" stood at 2.
    QTest::newRow("failure links across words") << "abcd" << QStringList{"abce", "bcd", "c"} << "1+3 2+1";
    QTest::newRow("nothing listed found") << "平常的一句话" << QStringList{"敏感", "词"} << "";
    QTest::newRow("empty text") << "" << QStringList{"a"} << "";
    QTest::newRow("no words") << "abc" << QStringList{} << "";
}

void TestSensitiveFinder::rangeTable()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QFETCH(QString, ranges);
    const Matches fast = SensitiveMatcher(words).find(text);
    QCOMPARE(describe(fast), ranges);
    // The plain search is held to the same table, as the random test below takes its results as
    // the expected ones.
    QCOMPARE(describe(naiveSensitiveMatches(text, words)), ranges);
}

// Many overlapping words over a small alphabet: the cases where a one-pass matcher and
// the per-word search could part.
void TestSensitiveFinder::randomTextsEqualThePlainSearch()
{
    // A fixed seed, so that a failure can be repeated.
    QRandomGenerator random(20240611);
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRST的一是了我不人在他有这个上们来到时大地为子");
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i) {
            text += alphabet.at(random.bounded(int(alphabet.size())));
        }
        return text;
    };
    // The empty word must be ignored here as well, and "aaaa" and "aa" are sure to overlap in the
    // ending added to each text.
    QStringList words{QString(), QStringLiteral("aaaa"), QStringLiteral("aa")};
    for (int i = 0; i < 2000; ++i) {
        // bounded() excludes its limit, so the words have 1 to 4 characters, and duplicates are
        // possible.
        words << randomText(1 + random.bounded(4));
    }
    // Built once and used for all the texts, so a find() that carried something over from the text
    // before would show up.
    const SensitiveMatcher matcher(words);
    int total = 0;
    for (int block = 0; block < 300; ++block) {
        // 0 to 299 random characters and the fixed ending, so even the shortest text holds
        // overlapping matches.
        const QString text = randomText(random.bounded(300)) + QStringLiteral("aaaaa");
        const Matches expected = naiveSensitiveMatches(text, words);
        QCOMPARE(describe(matcher.find(text)), describe(expected));
        total += int(expected.size());
    }
    // Guards against a test that passes because nothing was found: 300 texts must give more than
    // 33 matches each on average.
    QVERIFY(total > 10000);
}

void TestSensitiveFinder::finderMarksTheProgramsList()
{
    // Two calls give the same matcher, so the program's list is not built into a new one for each
    // use.
    QCOMPARE(SensitiveMatcher::shared().data(), SensitiveMatcher::shared().data());

    QTextDocument document;
    document.setPlainText(QStringLiteral("第一段没有。\n这里有敏感词。"));
    CustomHighlighter highlighter(&document);
    SensitiveFinder finder(QStringLiteral("sensitive"), QColor(255, 0, 0, 80), 0);
    // The text was set before, and nothing edits it afterwards, so adding the finder must itself
    // search the existing paragraphs.
    highlighter.addFinder(&finder);

    QCOMPARE(finder.getPatch().name, QStringLiteral("sensitive"));
    // A paragraph without matches gets no entry at all, not an empty one.
    QCOMPARE(finder.getPatch().ranges.keys(), QList<int>{1});
    const QList<HighlightRange> ranges = finder.getPatch().ranges.value(1);
    QCOMPARE(ranges.size(), 1);
    // Positions count from the start of the paragraph, not of the document: three characters stand
    // before the word.
    QCOMPARE(ranges.first().start, 3);
    QCOMPARE(ranges.first().length, 3);

    const QList<QTextLayout::FormatRange> formats = document.findBlockByNumber(1).layout()->formats();
    QCOMPARE(formats.size(), 1);
    QCOMPARE(formats.first().start, 3);
    QCOMPARE(formats.first().length, 3);
    // Opaque red, although the colour handed to the finder has an alpha of 80.
    QCOMPARE(formats.first().format.foreground().color(), QColor(Qt::red));
    QCOMPARE(formats.first().format.background().color(), QColor(255, 255, 0, 80));
    QVERIFY(document.findBlockByNumber(0).layout()->formats().isEmpty());
}

QTEST_MAIN(TestSensitiveFinder)
#include "tst_sensitivefinder.moc"
