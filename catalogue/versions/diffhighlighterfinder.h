#pragma once

#include "catalogue/versions/diffmatchpatch.h"
#include "editor/highlight/highlightfinder.h"

#include <QList>

#include <list>

// The highlight source of one comparison pane: the text a DiffEdit shows is the
// concatenation of every piece of one diff, and this finder marks the deleted and
// inserted pieces in it (red and green backgrounds), tinting every block that holds a
// mark. Positions are UTF-16 units of the shown text, so a character outside the Basic
// Multilingual Plane counts twice, as it does in the document. GUI thread only.
class DiffHighlighterFinder : public HighlightFinder
{
public:
    // One DELETE or INSERT piece of the diff, where it stands in the shown text.
    struct Mark {
        int start = 0;
        int length = 0;
        int operation = DiffMatchPatch::EQUAL;

        bool operator==(const Mark& other) const
        {
            return start == other.start && length == other.length && operation == other.operation;
        }
    };

    static const QColor DELETE_BACKGROUND;
    static const QColor INSERT_BACKGROUND;
    static const QColor BLOCK_BACKGROUND;

    DiffHighlighterFinder(const QString& name, const QColor& color, int priority);

    const HighlightPatch& getPatch() const override { return patch; }
    // The ranges of the marks overlapping the block (its paragraph separator included);
    // a block without any loses its entry.
    const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) override;

    // Drops the patch and the marks, then marks every DELETE and INSERT piece.
    void setDiffs(const std::list<DiffMatchPatch::Diff>& diffs);
    const QList<Mark>& getMarks() const { return marks; }

private:
    HighlightPatch patch;
    QList<Mark> marks; // ascending, never overlapping
};
