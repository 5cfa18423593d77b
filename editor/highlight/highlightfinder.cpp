/*
 * Sets up a finder's identity and replaces a block's ranges in a patch, so results of an earlier
 * pass never linger.
 */
#include "editor/highlight/highlightfinder.h"

void HighlightPatch::setBlockRanges(int blockNumber, const QList<HighlightRange>& blockRanges)
{
    if (blockRanges.isEmpty()) {
        ranges.remove(blockNumber);
    } else {
        ranges.insert(blockNumber, blockRanges);
    }
}

HighlightFinder::HighlightFinder(const QString& name, const QColor& color, int priority)
    : name(name)
    , color(color)
    , priority(priority)
{
}
