/*
 * Converts the matcher's hits in a block into coloured ranges and stores them in the finder's
 * patch. The matcher is shared and read-only; the patch belongs to this finder alone.
 */
#include "editor/highlight/sensitivefinder.h"

#include <QTextBlock>

SensitiveFinder::SensitiveFinder(const QString& name, const QColor& color, int priority)
    : SensitiveFinder(name, color, priority, SensitiveMatcher::shared())
{
}

SensitiveFinder::SensitiveFinder(const QString& name, const QColor& color, int priority,
                                 const QSharedPointer<const SensitiveMatcher>& matcher)
    : HighlightFinder(name, color, priority)
    , matcher(matcher)
    , patch{name, {}}
{
}

const HighlightPatch& SensitiveFinder::highlightBlock(const QString& text, const QTextBlock& block)
{
    static const QColor foreground(Qt::red);
    static const QColor background(255, 255, 0, 80);
    QList<HighlightRange> ranges;
    const QList<SensitiveMatcher::Match> matches = matcher->find(text);
    ranges.reserve(matches.size());
    for (const SensitiveMatcher::Match& match : matches) {
        // Ranges keep the matcher's order, by word and then by position, so they may overlap and
        // their starts need not ascend.
        ranges.append(HighlightRange{match.start, match.length, foreground, background, false, QColor()});
    }
    // Also called without matches, which removes the block's old entry.
    patch.setBlockRanges(block.blockNumber(), ranges);
    return patch;
}
