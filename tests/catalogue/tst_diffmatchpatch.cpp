/*
 * Tests the text comparison twice over: diff_main as a whole and the steps beneath it, namely
 * overlap, half match, line coding, merging and semantic cleanup. Expected results are lists of
 * signed strings, which written and pieces translate from and to Diff pieces. Texts are compared
 * as char32_t units, so a character outside the Basic Multilingual Plane counts as one. Deadlines
 * are chosen per case to steer which path diff_main takes. Random pairs at the end have no
 * expected list; they are judged by general rules and, for small texts, by an independently
 * computed shortest edit.
 */
#include "catalogue/versions/diffmatchpatch.h"
#include "catalogue/versions/diffsteps.h"

#include <QRandomGenerator>
#include <QTest>

#include <clocale>

using namespace DiffMatchPatch;

namespace {

// Pieces written as "=text", "-text" and "+text".
QStringList written(const detail::Diffs& diffs)
{
    // The sign is placed before the text even when the text is empty, so an empty piece stays
    // visible in a failed comparison as a lone sign.
    QStringList out;
    for (const Diff& diff : diffs) {
        const QChar sign = diff.operation == EQUAL ? u'=' : diff.operation == DELETE ? u'-' : u'+';
        out << sign + toQString(diff.text);
    }
    return out;
}

// diff_main delivers a std::list while the inner steps work on detail::Diffs; copying into the
// latter lets both share one notation.
QStringList written(const std::list<Diff>& diffs)
{
    return written(detail::Diffs(diffs.cbegin(), diffs.cend()));
}

// The reverse of written. A string starting with neither = nor - becomes an insertion, and its
// first character is dropped in each case, so a bare "+" gives an insertion of nothing.
detail::Diffs pieces(const QStringList& list)
{
    detail::Diffs diffs;
    for (const QString& item : list) {
        const Operation operation = item.startsWith(u'=') ? EQUAL : item.startsWith(u'-') ? DELETE : INSERT;
        diffs.push_back(Diff{operation, toUnits(item.mid(1))});
    }
    return diffs;
}

// Three lines of `width` units (the last unit a line feed) shared by both texts of the
// line-mode cases.
QString sharedLines(int width)
{
    // Each line repeats a character of its own, so the three lines are distinct. A width of 12
    // gives 11 characters and a line feed per line, 36 units in total.
    return QStringLiteral("丙").repeated(width - 1) + u'\n' + QStringLiteral("丁").repeated(width - 1) + u'\n'
         + QStringLiteral("戊").repeated(width - 1) + u'\n';
}

// The table stores the kind and not a clock value, because a data function fills its rows before
// the first one runs; a deadline worked out there would already be partly used up.
enum Deadline { CallerDeadline, NoDeadline, PastDeadline };

// CallerDeadline takes the default branch and is worked out at the moment of the call.
clock_t deadlineOf(int kind)
{
    switch (kind) {
    case NoDeadline:
        return NO_DEADLINE;
    case PastDeadline:
        return 0; // the process has used processor time by now
    default:
        return deadlineFromNow();
    }
}

// What a result must always be: both texts rebuilt, no empty piece, no two neighbours of
// one kind, and a change never an insertion followed by a deletion. Empty when it is.
QString brokenRule(const Text& text1, const Text& text2, const std::list<Diff>& diffs)
{
    // One pass checks neighbours and rebuilds both texts: first takes everything but insertions,
    // second everything but deletions. For "=a", "-b", "+c" they become "ab" and "ac". The first
    // broken rule found is returned.
    Text first;
    Text second;
    const Diff* previous = nullptr;
    for (const Diff& diff : diffs) {
        if (diff.text.empty()) {
            return QStringLiteral("empty piece");
        }
        if (previous && previous->operation == diff.operation) {
            return QStringLiteral("two neighbours of one kind");
        }
        // Between two equalities this leaves a deletion, an insertion, or a deletion followed by
        // an insertion, since neighbours of one kind were refused above.
        if (previous && previous->operation == INSERT && diff.operation == DELETE) {
            return QStringLiteral("insertion before deletion");
        }
        if (diff.operation != INSERT) {
            first += diff.text;
        }
        if (diff.operation != DELETE) {
            second += diff.text;
        }
        previous = &diff;
    }
    if (first != text1) {
        return QStringLiteral("first text not rebuilt");
    }
    if (second != text2) {
        return QStringLiteral("second text not rebuilt");
    }
    return QString();
}

// Counts deleted and inserted units together, the same measure shortestEdit returns, so the two
// can be compared directly.
std::size_t editedUnits(const std::list<Diff>& diffs)
{
    std::size_t units = 0;
    for (const Diff& diff : diffs) {
        units += diff.operation == EQUAL ? 0 : diff.text.size();
    }
    return units;
}

// Units deleted plus units inserted by a shortest edit script.
std::size_t shortestEdit(const Text& a, const Text& b)
{
    // Longest common subsequence kept in a single row: row[j + 1] is its length for the part of a
    // read so far and the first j + 1 units of b. row[0] stays 0, which also covers an empty b.
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (const char32_t unit : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            // The old value has to be saved before it is overwritten, as it is the diagonal for
            // the next column.
            const std::size_t above = row[j + 1];
            row[j + 1] = unit == b[j] ? diagonal + 1 : std::max(row[j], above);
            diagonal = above;
        }
    }
    // Units in the common subsequence are kept in both texts, the rest is edited. For "abc" and
    // "ab" the common length is 2, so 3 + 2 - 4 = 1.
    return a.size() + b.size() - 2 * row[b.size()];
}

// Small alphabet mixing what chapters hold: Latin, Chinese, line feeds, CRLF, the
// ideographic space and characters outside the Basic Multilingual Plane.
const QStringList TOKENS = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral(" "),
                            QStringLiteral("他"), QStringLiteral("说"), QStringLiteral("。"), QStringLiteral("的"),
                            QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\u3000"),
                            QStringLiteral("\U0001F600"), QStringLiteral("\U00020000")};

// count is a number of tokens, not units: CRLF is one token of two units. A count of 0 gives an
// empty text. The generator is passed by reference, so successive calls continue one sequence.
QString randomTokens(QRandomGenerator& random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += TOKENS.at(int(random.bounded(TOKENS.size())));
    }
    return text;
}

// A text of lines, and a copy with scattered edits: spans replaced, removed or added,
// lines repeated or dropped.
QPair<QString, QString> editedPair(QRandomGenerator& random)
{
    // Lines are held as char32_t text, so cutting at a random position cannot split a surrogate
    // pair.
    std::vector<Text> lines;
    // The upper bound is exclusive: 5 to 29 entries. An entry ends with a line feed but may
    // contain more, since the tokens include line breaks.
    for (int n = int(random.bounded(5, 30)); n > 0; --n) {
        lines.push_back(toUnits(randomTokens(random, int(random.bounded(0, 40))) + u'\n'));
    }
    // Captures lines by reference, so the second call joins the edited state while first keeps the
    // text from before the edits.
    const auto joined = [&lines] {
        Text text;
        for (const Text& line : lines) {
            text += line;
        }
        return toQString(text);
    };
    const QString first = joined();
    for (int edits = int(random.bounded(1, 8)); edits > 0; --edits) {
        // The vector must not be empty here, as a position is drawn from its size; the size check
        // before erase keeps at least one entry. The iterator is drawn afresh for each edit
        // because insert and erase invalidate it.
        const auto line = lines.begin() + random.bounded(int(lines.size()));
        // Values 2 and 3 both reach the default branch, so a span edit is twice as likely as
        // repeating or dropping a line.
        switch (random.bounded(4)) {
        case 0:
            lines.insert(line, lines.at(std::size_t(random.bounded(int(lines.size())))));
            break;
        case 1:
            if (lines.size() > 1) {
                lines.erase(line);
            }
            break;
        default: {
            // The + 1 allows a position at the very end and a removal up to the end. In an entry
            // of 5 units with at = 3, removed is 0 to 2. An entry already emptied gives 0 for
            // both, so text can only be added. Removing the line feed joins the entry to the next.
            const std::size_t at = std::size_t(random.bounded(int(line->size()) + 1));
            const std::size_t removed = std::size_t(random.bounded(int(line->size() - at) + 1));
            line->replace(at, removed, toUnits(randomTokens(random, int(random.bounded(0, 6)))));
            break;
        }
        }
    }
    return {first, joined()};
}

} // namespace

// The slots go from the whole comparison to its single steps and back to random pairs.
// initTestCase runs before the others, and when it fails Qt Test runs none of them; setlocale
// returns null if the locale is not installed.
class TestDiffMatchPatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void diffMain_data();
    void diffMain();
    void changedLinesComparedByCharacter();
    void commonOverlap_data();
    void commonOverlap();
    void halfMatch_data();
    void halfMatch();
    void linesToChars();
    void manyDistinctLines();
    void cleanupMerge_data();
    void cleanupMerge();
    void cleanupSemantic_data();
    void cleanupSemantic();
    void cleanupSemanticScore_data();
    void cleanupSemanticScore();
    void randomPairsRebuildBothTexts();
};

void TestDiffMatchPatch::initTestCase()
{
    // Letters, digits and spaces of the boundary score follow the running locale; the
    // program runs in a UTF-8 one, where Chinese characters are letters and U+3000 a space.
    QVERIFY(std::setlocale(LC_ALL, "C.UTF-8"));
}

void TestDiffMatchPatch::diffMain_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<QStringList>("expected");

    const QString nothing;
    QTest::newRow("both empty") << nothing << nothing << int(CallerDeadline) << QStringList();
    QTest::newRow("into empty") << nothing << QStringLiteral("abc") << int(CallerDeadline) << QStringList{"+abc"};
    QTest::newRow("to empty") << QStringLiteral("abc") << nothing << int(CallerDeadline) << QStringList{"-abc"};
    QTest::newRow("equal") << QStringLiteral("abc") << QStringLiteral("abc") << int(CallerDeadline) << QStringList{"=abc"};
    QTest::newRow("delete at end") << QStringLiteral("abc") << QStringLiteral("ab") << int(CallerDeadline)
                                   << QStringList{"=ab", "-c"};
    QTest::newRow("insert around") << QStringLiteral("abc") << QStringLiteral("xabcx") << int(CallerDeadline)
                                   << QStringList{"+x", "=abc", "+x"};
    // Single units with nothing in common: deletion comes before insertion, the order brokenRule
    // demands as well.
    QTest::newRow("one unit each") << QStringLiteral("a") << QStringLiteral("b") << int(CallerDeadline)
                                   << QStringList{"-a", "+b"};
    QTest::newRow("word replaced") << QStringLiteral("他说好的") << QStringLiteral("他说行的") << int(CallerDeadline)
                                   << QStringList{"=他说", "-好", "+行", "=的"};
    // The longest common part, "bcd", has 3 of 8 units and is too short for a half match, so the
    // two texts are compared unit by unit.
    QTest::newRow("both kinds") << QStringLiteral("abcdefgh") << QStringLiteral("xbcdyfgz") << int(CallerDeadline)
                                << QStringList{"-a", "+x", "=bcd", "-e", "+y", "=fg", "-h", "+z"};
    QTest::newRow("both kinds without deadline")
        << QStringLiteral("abcdefgh") << QStringLiteral("xbcdyfgz") << int(NoDeadline)
        << QStringList{"-a", "+x", "=bcd", "-e", "+y", "=fg", "-h", "+z"};
    // The same texts with no time left come back as one deletion and one insertion of the whole.
    // Ends are not shared here, so nothing is trimmed beforehand.
    QTest::newRow("both kinds past deadline") << QStringLiteral("abcdefgh") << QStringLiteral("xbcdyfgz")
                                              << int(PastDeadline) << QStringList{"-abcdefgh", "+xbcdyfgz"};
    // The two characters share their first surrogate in UTF-16. Compared in 16-bit units, that
    // half would count as equal and the result would hold broken characters.
    QTest::newRow("astral replaced whole")
        << QStringLiteral("a\U0001F600b") << QStringLiteral("a\U0001F601b") << int(CallerDeadline)
        << QStringList{"=a", "-\U0001F600", "+\U0001F601", "=b"};
    QTest::newRow("astral removed whole") << QStringLiteral("中\U00020000文") << QStringLiteral("中文")
                                          << int(CallerDeadline) << QStringList{"=中", "-\U00020000", "=文"};
    // The line feeds stay equal and only the carriage returns are edited, so an equality runs on
    // from one line's end into the next line.
    QTest::newRow("CRLF to LF") << QStringLiteral("第一行\r\n第二行\r\n") << QStringLiteral("第一行\n第二行\n")
                                << int(CallerDeadline)
                                << QStringList{"=第一行", "-\r", "=\n第二行", "-\r", "=\n"};
    QTest::newRow("LF to CRLF") << QStringLiteral("第一行\n第二行\n") << QStringLiteral("第一行\r\n第二行\r\n")
                                << int(CallerDeadline)
                                << QStringList{"=第一行", "+\r", "=\n第二行", "+\r", "=\n"};

    // A changed first line, three shared lines, a changed last line, no common text
    // half as long as the whole, and no time to compare characters: only line mode
    // finds the shared lines, and it runs only when both middles exceed 100 units.
    const QString first1 = QStringLiteral("甲").repeated(29) + u'\n';
    const QString first2 = QStringLiteral("乙").repeated(29) + u'\n';
    // 37 units are common to both texts, these 36 and the line feed before them, which is below
    // half of 100 or 101.
    const QString shared = sharedLines(12);
    // Widths 35 and 34 give 30 + 36 + 35 = 101 and 30 + 36 + 34 = 100 units, one on either side of
    // the limit. First and last characters differ, so nothing is trimmed from the ends before the
    // limit is applied.
    for (const int lastWidth : {35, 34}) {
        const QString last1 = QStringLiteral("己").repeated(lastWidth);
        const QString last2 = QStringLiteral("庚").repeated(lastWidth);
        const QString text1 = first1 + shared + last1;
        const QString text2 = first2 + shared + last2;
        // Guards the arithmetic of this case. The characters used lie in the Basic Multilingual
        // Plane, so QString's size equals the number of units.
        QVERIFY(text1.size() == 30 + 36 + lastWidth);
        if (text1.size() > 100) {
            // The changed first lines both end with a line feed. That common ending moves out of
            // the edit into the equality after it, so the expected equality starts with a line
            // feed.
            QTest::newRow("line mode above 100 units")
                << text1 << text2 << int(PastDeadline)
                << QStringList{"-" + first1.chopped(1), "+" + first2.chopped(1), "=\n" + shared, "-" + last1, "+" + last2};
        } else {
            QTest::newRow("no line mode at 100 units")
                << text1 << text2 << int(PastDeadline) << QStringList{"-" + text1, "+" + text2};
        }
    }
}

void TestDiffMatchPatch::diffMain()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(int, deadline);
    QFETCH(QStringList, expected);

    // The list starts with a piece in it to show that diff_main replaces its contents; an
    // appending version would fail in each row, even for two empty texts.
    std::list<Diff> diffs{Diff{EQUAL, U"left over"}};
    DiffMatchPatch::diff_main(toUnits(text1), toUnits(text2), true, deadlineOf(deadline), diffs);
    QCOMPARE(written(diffs), expected);
}

void TestDiffMatchPatch::changedLinesComparedByCharacter()
{
    // Every paragraph changed at one character: no line is shared and no common text
    // reaches half the length, so line mode runs and compares the lines again by character.
    QString text1;
    QString text2;
    QStringList expected;
    QString equal;
    for (int line = 0; line < 8; ++line) {
        // The eight lines use 0x4E00 to 0x4E07 before the change and 0x4E10 to 0x4E17 after it, so
        // no line resembles another and matches cannot arise by chance.
        const QString before = QString(QChar(char16_t(0x4E00 + line))).repeated(20);
        const QString after = QString(QChar(char16_t(0x4E10 + line))).repeated(20) + u'\n';
        // An equality crosses the line border: the end of one line and the start of the next form
        // one piece of 21 + 20 = 41 units. The first piece has 20 units and the last 21.
        equal += before;
        expected << "=" + equal << QStringLiteral("-甲") << QStringLiteral("+乙");
        equal = after;
        text1 += before + QStringLiteral("甲") + after;
        text2 += before + QStringLiteral("乙") + after;
    }
    expected << "=" + equal;
    // The length is 8 * (20 + 1 + 20 + 1) = 336, well above the 100 units line mode needs, while
    // the longest common stretch of 41 is far below half.
    QVERIFY(text1.size() > 300);

    std::list<Diff> diffs;
    DiffMatchPatch::diff_main(toUnits(text1), toUnits(text2), true, deadlineFromNow(), diffs);
    QCOMPARE(written(diffs), expected);
}

void TestDiffMatchPatch::commonOverlap_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("overlap");

    QTest::newRow("empty") << QString() << QStringLiteral("abc") << 0;
    // The end of a is matched against the start of b. Here the whole of a is that end, so the
    // overlap equals its length.
    QTest::newRow("whole") << QStringLiteral("abc") << QStringLiteral("abcd") << 3;
    QTest::newRow("none") << QStringLiteral("123456") << QStringLiteral("abcd") << 0;
    QTest::newRow("part") << QStringLiteral("123456xxx") << QStringLiteral("xxxabcd") << 3;
    // "ab" fits as well, with 2, but the longest overlap "abab" is wanted. A search that stopped
    // at its first hit from the short side would fail here.
    QTest::newRow("repeating") << QStringLiteral("xabab") << QStringLiteral("ababy") << 4;
    // One unit, though the character takes two in a QString.
    QTest::newRow("astral") << QStringLiteral("说\U0001F600") << QStringLiteral("\U0001F600的") << 1;
}

void TestDiffMatchPatch::commonOverlap()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, overlap);

    QCOMPARE(int(detail::commonOverlap(toUnits(a), toUnits(b))), overlap);
}

void TestDiffMatchPatch::halfMatch_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QStringList>("expected"); // text1A, text1B, text2A, text2B, common; empty: none

    QTest::newRow("too short") << QStringLiteral("abc") << QStringLiteral("xbz") << QStringList();
    // The shorter text has 4 units and half of the longer is 5, so no common part could be long
    // enough.
    QTest::newRow("shorter under half") << QStringLiteral("1234567890") << QStringLiteral("a34b") << QStringList();
    QTest::newRow("common under half") << QStringLiteral("abcdefgh") << QStringLiteral("xbcdyfgz") << QStringList();
    // "345678" has 6 of 10 units and qualifies. What remains is "12" and "90" around it in the
    // first text, "a" and "z" in the second.
    QTest::newRow("split") << QStringLiteral("1234567890") << QStringLiteral("a345678z")
                           << QStringList{"12", "90", "a", "z", "345678"};
    // With the arguments exchanged the parts must follow the order of the arguments, not the order
    // of length.
    QTest::newRow("split, second longer") << QStringLiteral("a345678z") << QStringLiteral("1234567890")
                                          << QStringList{"a", "z", "12", "90", "345678"};
    // Both seeds find a common middle of four: the one seeded at half the length wins.
    QTest::newRow("tie") << QStringLiteral("bcdedefg") << QStringLiteral("abcdefgh")
                         << QStringList{"bcde", "", "abc", "h", "defg"};
}

void TestDiffMatchPatch::halfMatch()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(QStringList, expected);

    const Text units1 = toUnits(text1);
    const Text units2 = toUnits(text2);
    const std::optional<detail::HalfMatch> match = detail::halfMatch(units1, units2);
    // An empty expected list stands for no match. This check comes first, so the parts are
    // compared only when a match is both expected and found.
    QCOMPARE(match.has_value(), !expected.isEmpty());
    if (match) {
        const QStringList parts{toQString(Text(match->text1A)), toQString(Text(match->text1B)),
                                toQString(Text(match->text2A)), toQString(Text(match->text2B)),
                                toQString(Text(match->common))};
        QCOMPARE(parts, expected);
    }
}

void TestDiffMatchPatch::linesToChars()
{
    const Text text1 = U"a\nb\na\n";
    const Text text2 = U"b\nc";
    // Both texts share one numbering: "a\n" is 1, "b\n" is 2 and "c", which has no line feed, is
    // 3. A repeated line gets its earlier code again.
    detail::LineCodes codes = detail::linesToChars(text1, text2);
    QVERIFY(codes.chars1 == Text({1, 2, 1}));
    QVERIFY(codes.chars2 == Text({2, 3}));
    // Three distinct lines but four entries: codes start at 1, so entry 0 belongs to no line and a
    // code can be used directly as an index.
    QCOMPARE(codes.lines.size(), std::size_t(4));
    QVERIFY(codes.lines[3] == U"c");

    detail::Diffs diffs{Diff{DELETE, codes.chars1}, Diff{INSERT, codes.chars2}};
    // Works in place, replacing each piece's codes by the lines they stand for, which restores the
    // original texts.
    detail::charsToLines(diffs, codes.lines);
    QCOMPARE(written(diffs), (QStringList{"-a\nb\na\n", "+b\nc"}));
}

void TestDiffMatchPatch::manyDistinctLines()
{
    // More distinct lines than a 16-bit code could number, one changed in every thousand:
    // line mode numbers them all and finds each change.
    const int count = 70000;
    QString text1;
    QString text2;
    QStringList expected;
    QString equal;
    for (int i = 0; i < count; ++i) {
        const QString line = QString::number(i);
        text1 += line + u'\n';
        // Hits 500, 1500 and so on up to 69500, 70 lines in total.
        if (i % 1000 == 500) {
            text2 += line + QStringLiteral("x\n");
            // Only the added "x" is an edit. The equality before it ends with the line's digits,
            // and the next one opens with the line feed that follows the "x".
            expected << "=" + equal + line << QStringLiteral("+x");
            equal = QStringLiteral("\n");
        } else {
            text2 += line + u'\n';
            equal += line + u'\n';
        }
    }
    expected << "=" + equal;
    const Text units1 = toUnits(text1);
    const Text units2 = toUnits(text2);

    const detail::LineCodes codes = detail::linesToChars(units1, units2);
    QCOMPARE(codes.chars1.size(), std::size_t(count));
    // 70000 lines of the first text, 70 changed ones from the second and the unused entry 0 make
    // 70071.
    QCOMPARE(codes.lines.size(), std::size_t(count + count / 1000 + 1));
    // The first text's lines are distinct and numbered in order, so its last code is 70000, beyond
    // the 65535 that 16 bits can hold.
    QCOMPARE(codes.chars1.back(), char32_t(count));

    std::list<Diff> diffs;
    // Runs under the ordinary deadline: the exact expected list is reached only if the comparison
    // finishes in time.
    DiffMatchPatch::diff_main(units1, units2, true, deadlineFromNow(), diffs);
    QCOMPARE(written(diffs), expected);
}

void TestDiffMatchPatch::cleanupMerge_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList() << QStringList();
    QTest::newRow("already merged") << QStringList{"=a", "-b", "+c"} << QStringList{"=a", "-b", "+c"};
    QTest::newRow("equalities joined") << QStringList{"=a", "=b", "=c"} << QStringList{"=abc"};
    // Edits with no equality between them are gathered by kind, all deletions in one piece and all
    // insertions in another.
    QTest::newRow("edits joined") << QStringList{"-a", "+b", "-c", "+d"} << QStringList{"-ac", "+bd"};
    // Gathered, the deletion is "adc" and the insertion "abc". The common "a" and "c" are taken
    // out as equalities, leaving "d" against "b".
    QTest::newRow("common prefix and suffix") << QStringList{"-a", "+abc", "-dc"}
                                              << QStringList{"=a", "-d", "+b", "=c"};
    // With equalities on both sides the same prefix and suffix are added to them instead of
    // forming new pieces.
    QTest::newRow("into neighbours") << QStringList{"=x", "-a", "+abc", "-dc", "=y"}
                                     << QStringList{"=xa", "-d", "+b", "=cy"};
    // No equality follows, so the common "b" becomes a new one at the end.
    QTest::newRow("suffix at the end") << QStringList{"-ab", "+cb"} << QStringList{"-a", "+c", "=b"};
    // Once the empty edits are gone the two equalities are neighbours and have to be joined.
    QTest::newRow("empty pieces") << QStringList{"=a", "+", "-", "=b"} << QStringList{"=ab"};
    // The insertion "ba" ends with the equality before it, so the edit can move left over that "a"
    // and one equality disappears. The second text reads "abac" before and after.
    QTest::newRow("slide left") << QStringList{"=a", "+ba", "=c"} << QStringList{"+ab", "=ac"};
    // The mirror case: "ab" starts with the equality after it, so the edit moves right. The second
    // text stays "caba".
    QTest::newRow("slide right") << QStringList{"=c", "+ab", "=a"} << QStringList{"=ca", "+ba"};
    // Moving "-ac" left over "c" gives "-ca", which merges with "-b" to "-bca". That now ends with
    // the "a" before it and can move again, so a single pass is not enough.
    QTest::newRow("slide twice") << QStringList{"=a", "-b", "=c", "-ac", "=x"} << QStringList{"-abc", "=acx"};
}

void TestDiffMatchPatch::cleanupMerge()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);

    // Input and result use the same notation, so a row shows directly what the step changed.
    detail::Diffs diffs = pieces(input);
    detail::cleanupMerge(diffs);
    QCOMPARE(written(diffs), expected);
}

void TestDiffMatchPatch::cleanupSemantic_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing") << QStringList() << QStringList();
    // "12" is longer than the single unit edited after it and is kept. In the next row "b" is no
    // longer than the edit on either side and is turned into a deletion and an insertion.
    QTest::newRow("equality kept") << QStringList{"-ab", "+cd", "=12", "-e"} << QStringList{"-ab", "+cd", "=12", "-e"};
    QTest::newRow("small equality dissolved") << QStringList{"-a", "=b", "-c"} << QStringList{"-abc", "+b"};
    // "3" dissolves first, between "e" and "fg". That lengthens the edit after "12", which was too
    // short before, so "12" has to be looked at again and dissolves too.
    QTest::newRow("two equalities dissolved")
        << QStringList{"=AB", "-cd", "=12", "+e", "=3", "-fg", "=WX"}
        << QStringList{"=AB", "-cd123fg", "+12e3", "=WX"};
    // Three common units are at least half of five and become an equality; two, in the next row,
    // are not and the pieces stay whole.
    QTest::newRow("overlap of three in five") << QStringList{"-xx123", "+123yy"} << QStringList{"-xx", "=123", "+yy"};
    QTest::newRow("overlap of two in five") << QStringList{"-xxx12", "+12yyy"} << QStringList{"-xxx12", "+12yyy"};
    // Here the deletion starts with what the insertion ends with, so the insertion has to come
    // first for both texts to be rebuilt.
    QTest::newRow("reverse overlap") << QStringList{"-123xx", "+yy123"} << QStringList{"+yy", "=123", "-xx"};
    // The edit moves one unit to the right, so that it covers a whole line, "ccc" with its line
    // feed, instead of starting with the previous line's end.
    QTest::newRow("edit to line start") << QStringList{"=aaa\nbbb", "+\nccc", "=\nddd"}
                                        << QStringList{"=aaa\nbbb\n", "+ccc\n", "=ddd"};
    // Moves two units to the left, past "bc", to begin right after the blank line, the better
    // boundary.
    QTest::newRow("edit to blank line") << QStringList{"=a\n\nbc", "+d\n\nbc", "=dx"}
                                        << QStringList{"=a\n\n", "+bcd\n\n", "=bcdx"};
    // The same by one unit, to just after the ideographic space. That it counts as a space depends
    // on the locale set in initTestCase.
    QTest::newRow("edit to ideographic space") << QStringList{"=甲乙　丙", "+丁　丙", "=戊"}
                                               << QStringList{"=甲乙　", "+丙丁　", "=丙戊"};
    // The edit moves right until the equality after it is used up; the emptied piece must then be
    // removed.
    QTest::newRow("edit to the end") << QStringList{"=ab", "+ab", "=a"} << QStringList{"=aba", "+ba"};
}

void TestDiffMatchPatch::cleanupSemantic()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);

    detail::Diffs diffs = pieces(input);
    detail::cleanupSemantic(diffs);
    QCOMPARE(written(diffs), expected);
}

void TestDiffMatchPatch::cleanupSemanticScore_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("two");
    QTest::addColumn<int>("score");

    // Scores rise with the quality of the boundary between the two texts, from 0 inside a word to
    // 6 at the edge of a text. Where several kinds apply the highest counts.
    QTest::newRow("empty side") << QString() << QStringLiteral("a") << 6;
    QTest::newRow("ends with blank line") << QStringLiteral("a\n\n") << QStringLiteral("b") << 5;
    // A blank line is recognised with mixed line ends, here a line feed followed by CRLF.
    QTest::newRow("ends with CRLF blank line") << QStringLiteral("a\n\r\n") << QStringLiteral("b") << 5;
    QTest::newRow("starts with blank line") << QStringLiteral("a") << QStringLiteral("\r\n\r\nb") << 5;
    QTest::newRow("line break") << QStringLiteral("a\n") << QStringLiteral("b") << 4;
    QTest::newRow("carriage return") << QStringLiteral("a") << QStringLiteral("\rb") << 4;
    // A full stop followed by a space scores 3, more than a space after a letter, 2, or
    // punctuation without a space, 1.
    QTest::newRow("sentence end") << QStringLiteral("a.") << QStringLiteral(" b") << 3;
    QTest::newRow("space") << QStringLiteral("a") << QStringLiteral(" b") << 2;
    QTest::newRow("ideographic space") << QStringLiteral("说") << QStringLiteral("\u3000他") << 2;
    QTest::newRow("punctuation") << QStringLiteral("a") << QStringLiteral(",b") << 1;
    // This row and the one between two Chinese characters need the UTF-8 locale: the ideographs
    // must count as letters, and the full stop must not.
    QTest::newRow("Chinese full stop") << QStringLiteral("。") << QStringLiteral("他") << 1;
    QTest::newRow("inside a word") << QStringLiteral("a") << QStringLiteral("b") << 0;
    QTest::newRow("between Chinese characters") << QStringLiteral("中") << QStringLiteral("文") << 0;
}

void TestDiffMatchPatch::cleanupSemanticScore()
{
    QFETCH(QString, one);
    QFETCH(QString, two);
    QFETCH(int, score);

    QCOMPARE(detail::cleanupSemanticScore(toUnits(one), toUnits(two)), score);
}

void TestDiffMatchPatch::randomPairsRebuildBothTexts()
{
    const int pairs = 400;
    for (int seed = 0; seed < pairs; ++seed) {
        // The seed alone determines the pair, so the number printed with a failure is enough to
        // produce the same texts again.
        QRandomGenerator random{quint32(seed)};
        // Even seeds give two unrelated texts of up to 39 tokens, odd seeds a text of lines and
        // its edited copy.
        const bool small = seed % 2 == 0;
        QPair<QString, QString> texts = small
            ? qMakePair(randomTokens(random, int(random.bounded(0, 40))), randomTokens(random, int(random.bounded(0, 40))))
            : editedPair(random);
        // Exchanges half of the edited pairs, so that the edited text also appears as the first
        // argument.
        if (seed % 4 == 1) {
            std::swap(texts.first, texts.second);
        }
        const Text text1 = toUnits(texts.first);
        const Text text2 = toUnits(texts.second);
        const QByteArray where = QStringLiteral("seed %1: \"%2\" -> \"%3\"")
                                     .arg(seed)
                                     .arg(texts.first.toHtmlEscaped(), texts.second.toHtmlEscaped())
                                     .toUtf8();

        std::list<Diff> diffs;
        DiffMatchPatch::diff_main(text1, text2, true, deadlineFromNow(), diffs);
        // The expected list is unknown for random texts, so the result is held to the rules of
        // brokenRule; an empty string means none is broken.
        QVERIFY2(brokenRule(text1, text2, diffs).isEmpty(), qPrintable(brokenRule(text1, text2, diffs) + ", " + where));

        if (small) {
            // Without deadline and line mode only the bisection runs: a shortest script.
            DiffMatchPatch::diff_main(text1, text2, false, NO_DEADLINE, diffs);
            QVERIFY2(brokenRule(text1, text2, diffs).isEmpty(), qPrintable(brokenRule(text1, text2, diffs) + ", " + where));
            // The lengths are compared and not the pieces, since several shortest scripts can
            // exist for one pair. The table in shortestEdit costs the product of both lengths,
            // which stays small for these texts.
            QVERIFY2(editedUnits(diffs) == shortestEdit(text1, text2), where.constData());
        }
    }
    qInfo("%d random pairs compared", pairs);
}

// Runs with a QCoreApplication, as nothing here needs a window system.
QTEST_GUILESS_MAIN(TestDiffMatchPatch)
#include "tst_diffmatchpatch.moc"
