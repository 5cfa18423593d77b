/*
 * Joins a highlighting editor with one finder for the search text and hands searching and
 * replacing to TextSearch, passing the highlighter, the finder and the shared wrap mark.
 */
#include "editor/highlight/findreplaceedit.h"

#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/storedtext.h"
#include "editor/highlight/textsearch.h"

bool FindReplaceEdit::wrapMark = false;

FindReplaceEdit::FindReplaceEdit(QWidget* parent)
    : HighlightTextEdit(parent)
    , findFinder(document(), QStringLiteral("findAndReplace"), QColor(0, 200, 0, 50), 0)
{
    // Registered in the body, because the finder is a member and does not exist yet while the base
    // constructor runs.
    addFinders({&findFinder});
    setCursorWidth(2);
    connect(getCustomHighlighter(), &CustomHighlighter::onHighlightTip, this,
            [this](const QList<HighlightTip>& tips) { emit onFindCount(int(tips.size())); });
}

void FindReplaceEdit::setSearchText(const QString& text)
{
    // Comes before the hidden check, so a hidden editor still gets its style.
    setTextStyle();
    if (isHidden()) {
        return;
    }
    // Storing the text empties the patch, so the rehighlight has to refill it before the search
    // starts.
    findFinder.setFindText(text);
    rehighlight();
    searchText(false, false);
}

bool FindReplaceEdit::searchText(bool up, bool includeCurrent)
{
    return TextSearch::searchText(this, getCustomHighlighter(), findFinder, wrapMark, up, includeCurrent,
                                  [this] { emit onNoMatch(); });
}

bool FindReplaceEdit::replaceText(const QString& text, bool all)
{
    return TextSearch::replaceText(this, getCustomHighlighter(), findFinder, wrapMark, text, all,
                                   [this] { emit onNoMatch(); });
}

void FindReplaceEdit::setPlainTextByReplace(const QString& text)
{
    TextSearch::setPlainTextByReplace(this, text);
}

QMimeData* FindReplaceEdit::createMimeDataFromSelection() const
{
    return storedTextMimeData(textCursor());
}
