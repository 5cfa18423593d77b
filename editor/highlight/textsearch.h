#pragma once

#include <QString>

class CustomHighlighter;
class FindTextHighlightFinder;
class QTextEdit;

// Search and replace of a plain, case-sensitive text in a text edit, over the matches its
// FindTextHighlightFinder marked (matches never cross paragraphs). Shared by the editors
// that carry a find panel; each kind of editor keeps its own wrap mark.
//
// Hidden editors and an empty search text do nothing and return false. GUI thread only.
namespace TextSearch {

// Selects the next match: down from the selection end, or from its start with
// includeCurrent; up before the selection start, or up to its end with includeCurrent.
// A miss arms wrapMark, and the next miss (or any miss with a single match) wraps to the
// other end of the document. Without any match the toast "无匹配文本" shows on the
// edit's parent widget.
bool searchText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                bool& wrapMark, bool up, bool includeCurrent);

// One: replaces the match at or after the selection start and selects the new text. All:
// replaces every match as one undo step. False when nothing was replaced.
bool replaceText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                 bool& wrapMark, const QString& text, bool all);

// Replaces the whole text as one undo step, through the document (a change like typing).
void setPlainTextByReplace(QTextEdit* edit, const QString& text);

} // namespace TextSearch
