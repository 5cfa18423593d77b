/*
 * Collects the occurrences of a search text block by block into a patch keyed by block number, and
 * turns them into document positions on request. Positions are computed from the blocks as they
 * stand at the call, so the patch must be filled for the current text first.
 */
#include "editor/highlight/findtexthighlightfinder.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

FindTextHighlightFinder::FindTextHighlightFinder(QTextDocument* document, const QString& name,
                                                 const QColor& color, int priority)
    : HighlightFinder(name, color, priority)
    , document(document)
    , patch{name, {}}
{
}

const HighlightPatch& FindTextHighlightFinder::highlightBlock(const QString& text, const QTextBlock& block)
{
    QList<HighlightRange> ranges;
    // An empty text would match everywhere with length 0, and the loop would never move on.
    if (!findText.isEmpty()) {
        const int length = int(findText.size());
        // Resuming behind the match keeps matches apart: "aa" in "aaaa" gives 0 and 2, not 1.
        for (qsizetype at = text.indexOf(findText); at >= 0; at = text.indexOf(findText, at + length)) {
            ranges.append(HighlightRange{int(at), length, QColor(), color, false, QColor()});
        }
    }
    patch.setBlockRanges(block.blockNumber(), ranges);
    return patch;
}

void FindTextHighlightFinder::setFindText(const QString& text)
{
    findText = text;
    patch.ranges.clear();
}

void FindTextHighlightFinder::findInDocument()
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        highlightBlock(block.text(), block);
    }
}

QList<int> FindTextHighlightFinder::getFindPositions() const
{
    QList<int> positions;
    for (auto it = patch.ranges.cbegin(); it != patch.ranges.cend(); ++it) {
        const QTextBlock block = document->findBlockByNumber(it.key());
        if (!block.isValid()) {
            continue;
        }
        for (const HighlightRange& range : it.value()) {
            positions.append(block.position() + range.start);
        }
    }
    // The hash yields blocks in no fixed order.
    std::sort(positions.begin(), positions.end());
    return positions;
}
