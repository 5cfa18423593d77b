#pragma once

#include <QString>

#include <functional>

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
// other end of the document. Without any match noMatch is called (the caller tells the
// author) and nothing changes.
bool searchText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                bool& wrapMark, bool up, bool includeCurrent, const std::function<void()>& noMatch);

// One: replaces the match at or after the selection start and selects the new text (its
// search calls noMatch when the text has none). All: replaces every match as one undo
// step. False when nothing was replaced.
bool replaceText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                 bool& wrapMark, const QString& text, bool all, const std::function<void()>& noMatch);

// Replaces the whole text as one undo step, through the document (a change like typing).
void setPlainTextByReplace(QTextEdit* edit, const QString& text);

} // namespace TextSearch
