// The highlighter: finder bookkeeping, priorities, whole-block ranges, the marks and
// their timing, the strip's painting and the coalesced full passes.
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/highlighttextedit.h"
#include "editor/highlight/highlighttipwidget.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Gives fixed ranges to the blocks whose text contains a marker, and counts its calls
// per block number.
class MarkerFinder : public HighlightFinder
{
public:
    // The marker also names the finder and the patch, and the marks later carry it as tip.name.
    // The color argument is the one the marks are expected to show, while range holds the colours
    // of the text itself, so a test can tell the two apart.
    MarkerFinder(const QString& marker, const HighlightRange& range, int priority, const QColor& color = Qt::blue)
        : HighlightFinder(marker, color, priority)
        , marker(marker)
        , range(range)
    {
        patch.name = marker;
    }

    const HighlightPatch& getPatch() const override { return patch; }
    // Replaces the block's entry in the patch on every call, with an empty list when the marker is
    // absent, so ranges from an earlier text or block numbering do not stay behind. The reference
    // returned is to the single member patch, which the next call changes.
    const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) override
    {
        ++calls[block.blockNumber()];
        QList<HighlightRange> ranges;
        if (text.contains(marker)) {
            HighlightRange blockRange = range;
            if (blockRange.length < 0) { // the whole block with its separator
                // A negative length is resolved here because it depends on the block. For the text
                // 整段 block.length() is 3, two characters plus the separator, so the range runs
                // past the last visible character.
                blockRange.length = block.length();
            }
            ranges << blockRange;
        }
        patch.setBlockRanges(block.blockNumber(), ranges);
        return patch;
    }

    // Every block visited adds one, so over a document of three blocks a full pass adds 3, and a
    // total of 6 means two passes.
    int totalCalls() const
    {
        int total = 0;
        for (const int count : calls) {
            total += count;
        }
        return total;
    }

    QHash<int, int> calls;

private:
    QString marker;
    HighlightRange range;
    HighlightPatch patch;
};

HighlightRange background(int start, int length, const QColor& color)
{
    HighlightRange range;
    range.start = start;
    range.length = length;
    range.background = color;
    return range;
}

// The character format covering position at of the block (an empty format when none).
QTextCharFormat formatAt(const QTextBlock& block, int at)
{
    QTextCharFormat format;
    const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
    for (const QTextLayout::FormatRange& range : ranges) {
        // The end is exclusive: start 2 and length 3 cover positions 2, 3 and 4. The loop does not
        // stop at a hit, so where ranges overlap the later one in the layout's list is returned.
        if (range.start <= at && at < range.start + range.length) {
            format = range.format;
        }
    }
    return format;
}

QString paragraphs(int count, const QString& markerAt, int markerBlock)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        // Numbering starts at 0, matching QTextBlock::blockNumber(). A paragraph such as 第3段文字 has
        // five characters, so a marker appended to it starts at position 5.
        lines << QStringLiteral("第%1段文字").arg(i) + (i == markerBlock ? markerAt : QString());
    }
    return lines.join(QLatin1Char('\n'));
}

// The rows of the image holding colour in the strip's middle column.
QList<int> rowsOf(const QImage& image, const QColor& color)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison is exact, so a row where the colour is blended with what lies beneath is
        // not counted. The rows come out in ascending order, which callers rely on when they take
        // the first.
        if (image.pixelColor(image.width() / 2, y) == color) {
            rows << y;
        }
    }
    return rows;
}

} // namespace

// Each test builds its own document or editor, so no finder or pending pass carries over to the
// next. Qt Test pairs a slot with the one of the same name ending in _data and runs it once per
// row.
class TestCustomHighlighter : public QObject
{
    Q_OBJECT
private slots:
    void findersAreKeptOnceAndRemovalRehighlights();
    void higherPriorityPaintsOver_data();
    void higherPriorityPaintsOver();
    void wholeBlockRangeColoursTheBlock();
    void marksComeOnceAfterTheFirstBlock();
    void stripPlacesMarks_data();
    void stripPlacesMarks();
    void stripOfAnEditorMarksAMiddleMatchHalfway();
    void blockCountChangesRehighlightOncePerTurn();
};

void TestCustomHighlighter::findersAreKeptOnceAndRemovalRehighlights()
{
    // Three blocks make every full pass worth three calls per registered finder. The counts below
    // therefore tell a pass from a call that was ignored, as with a null or repeated finder.
    QTextDocument document(QStringLiteral("一\n二\n三"));
    CustomHighlighter highlighter(&document);
    MarkerFinder first(QStringLiteral("一"), background(0, 1, Qt::red), 0);
    MarkerFinder second(QStringLiteral("二"), background(0, 1, Qt::red), 0);

    highlighter.addFinder(nullptr);
    highlighter.addFinder(&first);
    QCOMPARE(first.totalCalls(), 3);
    highlighter.addFinder(&first);
    QCOMPARE(first.totalCalls(), 3);

    highlighter.removeFinder(&second); // absent: still a full pass
    QCOMPARE(first.totalCalls(), 6);
    highlighter.addFinder(&second);
    QCOMPARE(first.totalCalls(), 9);
    highlighter.removeFinder(&first);
    // The removed finder stays at 9 while the remaining one goes from 3 to 6: the pass after a
    // removal no longer asks the finder that left.
    QCOMPARE(first.totalCalls(), 9);
    QCOMPARE(second.totalCalls(), 6);
    highlighter.removeFinder(nullptr);
    QCOMPARE(second.totalCalls(), 6);
}

void TestCustomHighlighter::higherPriorityPaintsOver_data()
{
    QTest::addColumn<bool>("highFirst");
    QTest::newRow("higher added first") << true;
    QTest::newRow("higher added last") << false;
}

void TestCustomHighlighter::higherPriorityPaintsOver()
{
    QFETCH(bool, highFirst);
    QTextDocument document(QStringLiteral("甲乙丙丁戊"));
    CustomHighlighter highlighter(&document);
    // The low range covers positions 0 to 2 and the high one 2 to 4, so they meet at position 2
    // alone. The block holds both markers, and blue must win there in whichever order the finders
    // were added.
    HighlightRange lowRange = background(0, 3, Qt::red);
    lowRange.foreground = Qt::darkGreen;
    MarkerFinder low(QStringLiteral("甲"), lowRange, 1);
    MarkerFinder high(QStringLiteral("乙"), background(2, 3, Qt::blue), 5);
    highlighter.addFinder(highFirst ? &high : &low);
    highlighter.addFinder(highFirst ? &low : &high);

    const QTextBlock block = document.firstBlock();
    QCOMPARE(formatAt(block, 1).background().color(), QColor(Qt::red));
    QCOMPARE(formatAt(block, 2).background().color(), QColor(Qt::blue));
    QCOMPARE(formatAt(block, 4).background().color(), QColor(Qt::blue));
    // Outside the overlap the low range keeps its foreground as well as its background.
    QCOMPARE(formatAt(block, 1).foreground().color(), QColor(Qt::darkGreen));
}

void TestCustomHighlighter::wholeBlockRangeColoursTheBlock()
{
    QTextDocument document(QStringLiteral("整段\n部分\n其他"));
    CustomHighlighter highlighter(&document);
    // Length -1 makes MarkerFinder cover the block with its separator. Such a range is expected to
    // move its background to the block format, while its other properties, here the strike-out,
    // stay on the characters.
    HighlightRange whole = background(0, -1, Qt::green);
    whole.strikeOut = true;
    MarkerFinder wholeFinder(QStringLiteral("整段"), whole, 0);
    HighlightRange part = background(1, 1, Qt::yellow);
    // A range shorter than the block can still colour the whole block through blockBackground; its
    // own background then applies to position 1 only.
    part.blockBackground = QColor(Qt::cyan);
    MarkerFinder partFinder(QStringLiteral("部分"), part, 0);
    highlighter.addFinder(&wholeFinder);
    highlighter.addFinder(&partFinder);

    const QTextBlock first = document.findBlockByNumber(0);
    QCOMPARE(first.blockFormat().background().color(), QColor(Qt::green));
    QVERIFY(!formatAt(first, 0).hasProperty(QTextFormat::BackgroundBrush));
    QVERIFY(formatAt(first, 1).fontStrikeOut());

    const QTextBlock second = document.findBlockByNumber(1);
    QCOMPARE(second.blockFormat().background().color(), QColor(Qt::cyan));
    QCOMPARE(formatAt(second, 1).background().color(), QColor(Qt::yellow));
    QVERIFY(!formatAt(second, 0).hasProperty(QTextFormat::BackgroundBrush));

    QVERIFY(!document.findBlockByNumber(2).blockFormat().hasProperty(QTextFormat::BackgroundBrush));
}

void TestCustomHighlighter::marksComeOnceAfterTheFirstBlock()
{
    QTextEdit edit;
    edit.resize(400, 300);
    edit.show();
    CustomHighlighter highlighter(edit.document());
    MarkerFinder finder(QStringLiteral("标记"), background(3, 2, Qt::red), 0, QColor(255, 0, 0, 80));
    highlighter.addFinder(&finder);
    // The spy is connected after addFinder and must still see that pass, which holds because the
    // marks are sent later and not from within the call.
    QSignalSpy spy(&highlighter, &CustomHighlighter::onHighlightTip);
    QTRY_COMPARE(spy.count(), 1); // the pass of addFinder
    spy.clear();

    QElapsedTimer clock;
    clock.start();
    edit.setPlainText(paragraphs(30, QStringLiteral("标记"), 3) + QStringLiteral("\n又有标记"));
    highlighter.sendHighlight(); // absorbed: marks are pending
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), 1);
    // The clock starts before the text is set, so this puts a lower limit of 90 ms on the wait
    // between the change and its marks. Without the wait, each edit could send its own set.
    QVERIFY2(clock.elapsed() >= 90, qPrintable(QString::number(clock.elapsed())));

    const QList<HighlightTip> tips = spy.takeFirst().first().value<QList<HighlightTip>>();
    // One match is in block 3 and the other in the line added as block 30.
    QCOMPARE(tips.size(), 2);
    for (const HighlightTip& tip : tips) {
        QCOMPARE(tip.name, QStringLiteral("标记"));
        QCOMPARE(tip.color, QColor(255, 0, 0, 80));
        QCOMPARE(tip.documentHeight, highlighter.documentHeight());
    }
    const QTextBlock block = edit.document()->findBlockByNumber(3);
    const QTextLine line = block.layout()->lineForTextPosition(3);
    // A mark sits at the middle of the line holding the range's start, here position 3, in
    // document coordinates: half the line's height, plus the block's top, plus the line's offset
    // in the block, cut to a whole number.
    const int y = int(line.height() * 0.5 + block.layout()->position().y() + line.y());
    // The order of the two tips is not fixed, so either may be the one from block 3.
    QVERIFY(tips.first().y == y || tips.last().y == y);
    QVERIFY(highlighter.documentHeight() > y);

    highlighter.sendHighlight(); // idle again: a new set of marks
    QTRY_COMPARE(spy.count(), 1);
}

void TestCustomHighlighter::stripPlacesMarks_data()
{
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("documentHeight");
    QTest::addColumn<int>("row");

    // With a strip 200 high, the mark at 300 of 600 is drawn at 300 * 200 / 600 = 100. A document
    // 150 high fits the strip, so 50 stays 50.
    QTest::newRow("taller document: scaled") << 300 << 600 << 100;
    QTest::newRow("shorter document: as is") << 50 << 150 << 50;
}

void TestCustomHighlighter::stripPlacesMarks()
{
    QFETCH(int, y);
    QFETCH(int, documentHeight);
    QFETCH(int, row);
    HighlightTipWidget strip;
    strip.resize(15, 200);
    QCOMPARE(strip.getTopPosition(), -1);
    strip.showHeightTip({HighlightTip{QStringLiteral("a"), y, documentHeight, Qt::red},
                         HighlightTip{QStringLiteral("a"), y + 10, documentHeight, Qt::red}});
    const QImage image = strip.grab().toImage();
    // The top position is given in document coordinates: it is 300 in the scaled case although the
    // mark is painted at row 100.
    QCOMPARE(strip.getTopPosition(), y);
    // Only the first two rows are compared, as the second tip, ten units lower, adds red rows of
    // its own.
    QCOMPARE(rowsOf(image, Qt::red).mid(0, 2), (QList<int>{row, row + 1}));

    strip.showHeightTip({});
    const QImage empty = strip.grab().toImage();
    QCOMPARE(strip.getTopPosition(), -1);
    QVERIFY(rowsOf(empty, Qt::red).isEmpty());
    QVERIFY(strip.testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestCustomHighlighter::stripOfAnEditorMarksAMiddleMatchHalfway()
{
    MarkerFinder finder(QStringLiteral("中间"), background(0, 2, Qt::red), 0, Qt::red);
    HighlightTextEdit edit({&finder});
    edit.resize(300, 200);
    // Of 101 paragraphs, number 50 has fifty before it and fifty after it, so its mark belongs at
    // half the strip's height.
    edit.setPlainText(paragraphs(101, QStringLiteral("中间"), 50));
    edit.show();
    QSignalSpy spy(edit.getCustomHighlighter(), &CustomHighlighter::onHighlightTip);
    QTRY_VERIFY(!spy.isEmpty());
    edit.getCustomHighlighter()->sendHighlight(); // after the first show's style and layout
    QTRY_COMPARE(spy.count(), 2);
    const HighlightTip tip = spy.last().first().value<QList<HighlightTip>>().value(0);

    // Drawn over the scroll bar, which Qt keeps raising.
    HighlightTipWidget* strip = edit.getHighlightTipWidget();
    QVERIFY(edit.verticalScrollBar()->isVisible());
    const int height = strip->height();
    QVERIFY(tip.documentHeight > height);
    // The grab is of the editor, cut to the strip's rectangle, and not of the strip alone. A
    // scroll bar lying above the strip would hide the red rows here.
    const QList<int> rows = rowsOf(edit.grab(strip->geometry()).toImage(), Qt::red);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(qAbs(rows.first() - height / 2) <= 3, qPrintable(QStringLiteral("%1 of %2").arg(rows.first()).arg(height)));
    QCOMPARE(strip->getTopPosition(), tip.y);

    // Typing at the end lays the scroll bars out again on every key: the marks stay on top.
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    QCOMPARE(rowsOf(edit.grab(strip->geometry()).toImage(), Qt::red).size(), 2);
}

void TestCustomHighlighter::blockCountChangesRehighlightOncePerTurn()
{
    MarkerFinder finder(QStringLiteral("标记"), background(0, 2, Qt::red), 0);
    HighlightTextEdit edit({&finder});
    edit.setPlainText(paragraphs(20, QStringLiteral("标记"), 19));
    // Delivers the calls queued for the highlighter without running the event loop, so the pass
    // due after setPlainText is over before the counts are cleared.
    QCoreApplication::sendPostedEvents(edit.getCustomHighlighter(), QEvent::MetaCall);
    finder.calls.clear();

    QTextCursor cursor(edit.document());
    for (const int block : {2, 5, 8}) {
        // The position is looked up anew for each block because every line break inserted before
        // it shifts the text and the numbering.
        cursor.setPosition(edit.document()->findBlockByNumber(block).position());
        cursor.insertText(QStringLiteral("\n"));
    }
    QCOMPARE(finder.calls.value(22), 0); // the last block: not touched by the edits
    QCoreApplication::sendPostedEvents(edit.getCustomHighlighter(), QEvent::MetaCall);
    // Three line breaks move the last block from 19 to 22, and together they cause one full pass,
    // not three.
    QCOMPARE(finder.calls.value(22), 1);
    // The key 19 from before the edits must be gone, since that block now holds a paragraph
    // without the marker.
    QCOMPARE(finder.getPatch().ranges.keys(), QList<int>{22});
}

QTEST_MAIN(TestCustomHighlighter)
#include "tst_customhighlighter.moc"
