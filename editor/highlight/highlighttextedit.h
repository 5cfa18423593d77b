#pragma once

#include "editor/highlight/highlightfinder.h"
#include "widgets/pasteguard.h"

#include <QList>
#include <QTextEdit>

class CustomHighlighter;
class HighlightTipWidget;

// A text edit with a highlighter, the marks strip over its right edge (15 px, where the
// vertical scroll bar is) and the writing page's text style (group "EditPage" of the
// settings), applied on the first show and whenever the owner asks.
//
// The document's block count changing, and a resize, ask for a full rehighlight at the
// end of the event-loop turn (block numbers shift, and marks move with the lines). The
// finders are the caller's; the highlighter and the strip are children of the editor.
class HighlightTextEdit : public PasteGuard<QTextEdit>
{
    Q_OBJECT

public:
    explicit HighlightTextEdit(QWidget* parent = nullptr);
    HighlightTextEdit(const QList<HighlightFinder*>& finders, QWidget* parent = nullptr);

    void addFinders(const QList<HighlightFinder*>& finders);
    void removeFinders(const QList<HighlightFinder*>& finders);

    HighlightTipWidget* getHighlightTipWidget() const { return tipWidget; }
    CustomHighlighter* getCustomHighlighter() const { return highlighter; }
    // Rehighlights the whole document now.
    void rehighlight();

    // Applies the text colour (the author's, else none: the palette's, which the skin sets),
    // font, tab stop, margin and line height of the settings without touching the undo
    // history's content or emitting document signals; the undo history itself is emptied
    // (Qt empties it when undo is turned off and on).
    void setTextStyle();
    // Gives every block the line height of LINE_HEIGHTS[index] (100 % outside the list);
    // the editor's cursor ends in the last block.
    void setLineHeight(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HighlightTipWidget* tipWidget;
    CustomHighlighter* highlighter;
    bool styleApplied = false;
};
