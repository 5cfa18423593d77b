#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

class QTextBlock;

// One coloured range of a text block. Invalid colours mean "none".
struct HighlightRange {
    int start = 0;  // first character, from the block start
    int length = 0; // characters
    QColor foreground;
    QColor background;
    bool strikeOut = false;
    QColor blockBackground; // the whole block's background
};

// A finder's ranges by block number; a block without ranges has no entry.
struct HighlightPatch {
    QString name; // the finder's name
    QHash<int, QList<HighlightRange>> ranges;

    // Keeps the block's ranges, or drops its entry when there are none.
    void setBlockRanges(int blockNumber, const QList<HighlightRange>& blockRanges);
};

// One mark of the marks strip: where a range's line lies in the document.
struct HighlightTip {
    QString name;           // the finder's name
    int y = 0;              // document y of the middle of the line holding the range's start
    int documentHeight = 0; // the document height when the tip was made
    QColor color;           // the finder's colour

    bool operator==(const HighlightTip& other) const
    {
        return name == other.name && y == other.y && documentHeight == other.documentHeight && color == other.color;
    }
};

// A highlight source: computes, block by block, which characters get which colours and
// keeps them in its patch. Finders are applied by CustomHighlighter in ascending priority,
// so a higher priority paints over a lower one; the highlighter does not own them. Called
// on the GUI thread only, by the highlighter.
class HighlightFinder
{
public:
    HighlightFinder(const QString& name, const QColor& color, int priority);
    virtual ~HighlightFinder() = default;

    virtual const HighlightPatch& getPatch() const = 0;
    // Recomputes the ranges of block from its text, keeps them in the patch and returns it.
    virtual const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) = 0;

    QString name; // names its ranges and marks
    QColor color; // the colour of its marks in the strip
    int priority;
};
