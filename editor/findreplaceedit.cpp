/*
 * Finds, selects and replaces text in the editor, working from the match positions that its finder
 * collects while the highlighter runs. setSearchText() changes the finder's text and runs a full
 * pass, then searchText() picks a position relative to the selection and selects the match. A
 * single replacement goes through searchText() first, whereas replacing all rewrites the whole
 * text. Positions are valid only after highlighting, so pending passes are flushed before they are
 * read.
 */
#include "editor/findreplaceedit.h"

#include "editor/customhighlighter.h"
#include "shell/toastdialog.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

// Set when a search runs past the last match in its direction, so that the next such miss wraps
// around. Static, hence shared by all editors.
bool FindReplaceEdit::wrapMark = false;

FindReplaceEdit::FindReplaceEdit(QWidget* parent)
    : HighlightTextEdit(parent)
    , findFinder(document(), QStringLiteral("findAndReplace"), QColor(0, 200, 0, 50), 0)
{
    addFinders({&findFinder});
    setCursorWidth(2);
    // The count comes with the highlighter's delayed tips, so it follows a change of the text by
    // about 100 ms.
    connect(getCustomHighlighter(), &CustomHighlighter::onHighlightTip, this,
            [this](const QList<HighlightTip>& tips) { emit onFindCount(int(tips.size())); });
}

void FindReplaceEdit::setSearchText(const QString& text)
{
    // Runs before the hidden check, so a hidden editor still gets its style but keeps its former
    // find text.
    setTextStyle();
    if (isHidden()) {
        return;
    }
    findFinder.setFindText(text);
    // Must stand between the new find text and the search: this pass refills the positions that
    // searchText() reads.
    rehighlight();
    searchText(false, false);
}

bool FindReplaceEdit::searchText(bool up, bool includeCurrent)
{
    if (isHidden() || findFinder.getFindText().isEmpty()) {
        return false;
    }
    // A full pass still pending after a paragraph change would leave shifted positions.
    getCustomHighlighter()->flushScheduledRehighlight();
    const QList<int> positions = findFinder.getFindPositions();
    if (positions.isEmpty()) {
        showNoMatchToast();
        return false;
    }
    const int length = int(findFinder.getFindText().size());
    QTextCursor cursor = textCursor();
    const int selectionStart = cursor.selectionStart();
    const int selectionEnd = cursor.selectionEnd();

    int target = -1;
    // Example with length 2, matches at 3, 10 and 20, and 10 to 12 selected: down looks from 12
    // and takes 20, or from 10 and takes 10 with includeCurrent; up takes 3, or 10 with
    // includeCurrent. The binary searches need the positions in ascending order.
    if (!up) {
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
        setTextCursor(cursor);
        return true;
    }

    // The first miss only sets the mark and leaves the cursor alone; the second jumps to the far
    // end and searches again. A lone match wraps at once. From the far end a match is always
    // found, so the call nests once.
    if (wrapMark || positions.size() == 1) {
        wrapMark = false;
        const QTextBlock last = document()->lastBlock();
        cursor.setPosition(up ? last.position() + last.length() - 1 : 0);
        setTextCursor(cursor);
        return searchText(up, false);
    }
    wrapMark = true;
    return false;
}

bool FindReplaceEdit::replaceText(const QString& text, bool all)
{
    if (isHidden() || findFinder.getFindText().isEmpty()) {
        return false;
    }
    if (all) {
        getCustomHighlighter()->flushScheduledRehighlight();
        if (findFinder.getFindPositions().isEmpty()) {
            return false;
        }
        setFocus();
        // Works on a plain copy in one sweep, so a replacement that contains the search text is
        // not replaced again: "a" to "aa" ends after one round.
        setPlainTextByReplace(toPlainText().replace(findFinder.getFindText(), text, Qt::CaseSensitive));
        return true;
    }
    if (!searchText(false, true)) {
        return false;
    }
    setFocus();
    QTextCursor cursor = textCursor();
    // Taken before the insertion, which removes the selection and leaves the cursor behind the new
    // text. With start 5 and three characters inserted, 5 to 8 is selected afterwards.
    const int start = cursor.selectionStart();
    cursor.insertText(text);
    cursor.setPosition(start);
    cursor.setPosition(start + int(text.size()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    return true;
}

// Inserting over a full selection keeps the change in the undo history, which setPlainText() would
// clear. A block's length counts its separator, hence the -1: a last block at 100 with 5
// characters has length 6 and ends at 105.
void FindReplaceEdit::setPlainTextByReplace(const QString& text)
{
    const QTextBlock last = document()->lastBlock();
    QTextCursor cursor(document());
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

// The one place that tells the user nothing matched; nothing shows without a parent.
void FindReplaceEdit::showNoMatchToast()
{
    ToastDialog::showToastDialog(parentWidget(), QStringLiteral("无匹配文本"), ToastDialog::Info);
}
