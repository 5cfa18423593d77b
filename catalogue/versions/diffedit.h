#pragma once

#include "catalogue/versions/diffhighlighterfinder.h"
#include "editor/highlight/highlighttextedit.h"

// One pane of the text comparison: a read-only view of one diff, shown as the
// concatenation of all its pieces with the deleted and inserted ones marked by its finder
// "diff" (strip colour rgba(0,0,255,50) until the owner sets another). Text style and the
// marks strip come from HighlightTextEdit. GUI thread only.
class DiffEdit : public HighlightTextEdit
{
    Q_OBJECT

public:
    explicit DiffEdit(QWidget* parent = nullptr);
    ~DiffEdit() override;

    DiffHighlighterFinder* getDiffFinder() { return &finder; }
    // The number of blocks holding marks.
    int getDiffCount() const { return int(finder.getPatch().ranges.size()); }

    // A null left shows right plainly, without marks; otherwise shows the diff turning left
    // into right (line mode allowed, one second of processor time) with its marks.
    void setDiff(const QString& left, const QString& right);
    // Shows the concatenation of the pieces, marking the deleted and inserted ones.
    void showDiff(const std::list<DiffMatchPatch::Diff>& diffs);

private:
    void showText(const QString& text);

    DiffHighlighterFinder finder;
};
