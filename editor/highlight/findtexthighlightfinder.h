#pragma once

#include "editor/highlight/highlightfinder.h"

class QTextDocument;

// Marks the search text in a document: every case-sensitive, non-overlapping occurrence
// inside a block (never across paragraphs), on the finder's colour. After setFindText the
// owner rehighlights the document to fill the patch again.
class FindTextHighlightFinder : public HighlightFinder
{
public:
    FindTextHighlightFinder(QTextDocument* document, const QString& name, const QColor& color, int priority);

    const HighlightPatch& getPatch() const override { return patch; }
    const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) override;

    // Stores the text and drops every range.
    void setFindText(const QString& text);
    // Fills the patch from every block of the document, without touching its formats.
    void findInDocument();
    QString getFindText() const { return findText; }
    // Document positions of the matches, ascending. Ranges kept for block numbers the
    // document no longer has are left out.
    QList<int> getFindPositions() const;

private:
    QTextDocument* document;
    HighlightPatch patch;
    QString findText;
};
