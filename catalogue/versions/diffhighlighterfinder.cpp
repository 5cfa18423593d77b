#include "catalogue/versions/diffhighlighterfinder.h"

#include <QTextBlock>

#include <algorithm>

const QColor DiffHighlighterFinder::DELETE_BACKGROUND(255, 25, 25, 50);
const QColor DiffHighlighterFinder::INSERT_BACKGROUND(25, 255, 25, 50);
const QColor DiffHighlighterFinder::BLOCK_BACKGROUND(100, 100, 255, 20);

DiffHighlighterFinder::DiffHighlighterFinder(const QString& name, const QColor& color, int priority)
    : HighlightFinder(name, color, priority)
    , patch{name, {}}
{
}

const HighlightPatch& DiffHighlighterFinder::highlightBlock(const QString&, const QTextBlock& block)
{
    const int blockStart = block.position();
    const int blockEnd = blockStart + block.length();
    QList<HighlightRange> ranges;
    // The first mark ending inside or after the block; marks are sorted and disjoint.
    auto mark = std::upper_bound(marks.cbegin(), marks.cend(), blockStart,
                                 [](int position, const Mark& m) { return position < m.start + m.length; });
    // Only marks sharing at least one unit with the block: a mark that merely touches its
    // edge would tint a block holding no difference.
    for (; mark != marks.cend() && mark->start < blockEnd; ++mark) {
        const int start = std::max(mark->start - blockStart, 0);
        const int end = std::min(mark->start + mark->length - blockStart, block.length());
        const QColor background = mark->operation == DiffMatchPatch::DELETE ? DELETE_BACKGROUND : INSERT_BACKGROUND;
        ranges.append(HighlightRange{start, end - start, QColor(), background, false, BLOCK_BACKGROUND});
    }
    patch.setBlockRanges(block.blockNumber(), ranges);
    return patch;
}

void DiffHighlighterFinder::setDiffs(const std::list<DiffMatchPatch::Diff>& diffs)
{
    patch.ranges.clear();
    marks.clear();
    int position = 0;
    for (const DiffMatchPatch::Diff& diff : diffs) {
        // The view shows UTF-16: a unit above the Basic Multilingual Plane takes two.
        int length = 0;
        for (const char32_t unit : diff.text) {
            length += unit > 0xFFFF ? 2 : 1;
        }
        if (diff.operation != DiffMatchPatch::EQUAL && length > 0) {
            marks.append(Mark{position, length, diff.operation});
        }
        position += length;
    }
}
