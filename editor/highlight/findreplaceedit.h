#pragma once

#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/highlighttextedit.h"

// A highlighting text edit with search and replace of a plain, case-sensitive text
// (matches never cross paragraphs), for the whole-book search. Its own finder
// "findAndReplace" marks the matches; onFindCount tells how many marks the strip got (of
// every finder).
//
// Searching from the selection finds the next match down or up; a miss arms a wrap mark
// shared by all these editors, and the next miss (or any miss with a single match) wraps
// to the other end of the document. A search without any match sends onNoMatch (the
// owner tells the author). Hidden editors and an empty search text do nothing.
class FindReplaceEdit : public HighlightTextEdit
{
    Q_OBJECT

public:
    explicit FindReplaceEdit(QWidget* parent = nullptr);

    // Replaces the whole text as one undo step.
    void setPlainTextByReplace(const QString& text);

public slots:
    // Applies the text style; then, when shown, marks the text and searches down.
    void setSearchText(const QString& text);
    // Selects the next match: down from the selection end, or from its start with
    // includeCurrent; up before the selection start, or up to its end with includeCurrent.
    bool searchText(bool up = false, bool includeCurrent = false);
    // One: replaces the match at or after the selection start and selects the new text.
    // All: replaces every match as one undo step. False when nothing was replaced.
    bool replaceText(const QString& text, bool all);

signals:
    void onFindCount(int count);
    // A search (or the search of a replacement) found the text nowhere.
    void onNoMatch();

protected:
    // Copy, cut and drag hand over the selection's stored characters (storedText).
    QMimeData* createMimeDataFromSelection() const override;

private:
    FindTextHighlightFinder findFinder;
    static bool wrapMark;
};
