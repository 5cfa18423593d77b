/*
 * Moves a text edit's selection between the finder's match positions and replaces one match or all
 * of them. A search brings the positions up to date through the highlighter, picks the selection's
 * neighbour by binary search and selects it; a single replacement runs that search and overwrites
 * what it selected. Replacing all rewrites the stored text and puts it back in one edit. The
 * caller's wrapMark links the calls: a miss sets it, wrapping clears it.
 */
#include "editor/highlight/textsearch.h"

#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/storedtext.h"
#include "shell/toastdialog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace TextSearch {

bool searchText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                bool& wrapMark, bool up, bool includeCurrent)
{
    if (edit->isHidden() || finder.getFindText().isEmpty()) {
        return false;
    }
    // A full pass still pending after a paragraph change would leave shifted positions.
    highlighter->flushScheduledRehighlight();
    const QList<int> positions = finder.getFindPositions();
    if (positions.isEmpty()) {
        ToastDialog::info(edit->parentWidget(), QStringLiteral("无匹配文本"));
        return false;
    }
    const int length = int(finder.getFindText().size());
    QTextCursor cursor = edit->textCursor();
    const int selectionStart = cursor.selectionStart();
    const int selectionEnd = cursor.selectionEnd();

    int target = -1;
    if (!up) {
        // With two-character matches at 2 and 9 and the first one selected (2 to 4), the search
        // starts from 4 and gives 9; with includeCurrent it starts from 2 and stays on the first.
        const int from = includeCurrent ? selectionStart : selectionEnd;
        const auto found = std::lower_bound(positions.cbegin(), positions.cend(), from);
        target = found != positions.cend() ? *found : -1;
    } else {
        // The last position <= selection end, or < selection start.
        const auto found = includeCurrent ? std::upper_bound(positions.cbegin(), positions.cend(), selectionEnd)
                                          : std::lower_bound(positions.cbegin(), positions.cend(), selectionStart);
        target = found != positions.cbegin() ? *(found - 1) : -1;
    }
    if (target >= 0) {
        cursor.setPosition(target);
        cursor.setPosition(target + length, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return true;
    }

    // The repeated call ends the recursion: from the far end of the document a non-empty list must
    // give a hit.
    if (wrapMark || positions.size() == 1) {
        wrapMark = false;
        const QTextBlock last = edit->document()->lastBlock();
        cursor.setPosition(up ? last.position() + last.length() - 1 : 0);
        edit->setTextCursor(cursor);
        return searchText(edit, highlighter, finder, wrapMark, up, false);
    }
    wrapMark = true;
    return false;
}

bool replaceText(QTextEdit* edit, CustomHighlighter* highlighter, const FindTextHighlightFinder& finder,
                 bool& wrapMark, const QString& text, bool all)
{
    if (edit->isHidden() || finder.getFindText().isEmpty()) {
        return false;
    }
    if (all) {
        highlighter->flushScheduledRehighlight();
        if (finder.getFindPositions().isEmpty()) {
            return false;
        }
        edit->setFocus();
        const QString replaced = storedText(edit->document()).replace(finder.getFindText(), text, Qt::CaseSensitive);
        setPlainTextByReplace(edit, replaced);
        return true;
    }
    // includeCurrent makes an already selected match the one replaced, instead of skipping to the
    // next.
    if (!searchText(edit, highlighter, finder, wrapMark, false, true)) {
        return false;
    }
    edit->setFocus();
    QTextCursor cursor = edit->textCursor();
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    return true;
}

void setPlainTextByReplace(QTextEdit* edit, const QString& text)
{
    const QTextBlock last = edit->document()->lastBlock();
    QTextCursor cursor(edit->document());
    // length() counts the paragraph separator, so a sole paragraph "abc" has length 4 and ends at
    // 3. Inserting over the selection keeps the undo history, which QTextEdit::setPlainText()
    // would clear.
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

} // namespace TextSearch
