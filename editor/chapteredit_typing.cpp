// ChapterEdit: typing aids, program edits, search and replace, and masking.
#include "editor/chapteredit.h"

#include "core/utils.h"
#include "editor/chaptersaver.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/findtexthighlightfinder.h"
#include "editor/highlight/sensitivemasker.h"
#include "editor/highlight/sensitivematcher.h"
#include "editor/highlight/storedtext.h"
#include "editor/highlight/textsearch.h"
#include "shell/toastdialog.h"
#include "store/ssw/sensitivewordmanager.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

const QString OPEN_QUOTE = QStringLiteral("“");
const QString CLOSE_QUOTE = QStringLiteral("”");
const QString INDENT = QStringLiteral("　　");

} // namespace

void ChapterEdit::inputMethodEvent(QInputMethodEvent* event)
{
    chapterSaver->noteTypedInput();
    const bool aids = autoDialogComplete && !isReadOnly();
    const QString commit = event->commitString();
    // The author typing the closing mark the aid put in already steps over it.
    const bool stepOver = aids && commit == CLOSE_QUOTE && beforeInsertedCloseQuote();
    QTextEdit::inputMethodEvent(event);
    if (!aids) {
        return;
    }
    if (stepOver) {
        // One undo step with the commit; the cursor after the one mark left.
        QTextCursor cursor = textCursor();
        cursor.joinPreviousEditBlock();
        cursor.deleteChar();
        cursor.endEditBlock();
        setTextCursor(cursor);
        insertedCloseQuote = QTextCursor();
        return;
    }
    const QString closing = commit == QStringLiteral("：") ? OPEN_QUOTE + CLOSE_QUOTE
                            : commit == OPEN_QUOTE        ? CLOSE_QUOTE
                                                          : QString();
    if (closing.isEmpty()) {
        return;
    }
    // One undo step with the commit; the cursor between the marks.
    QTextCursor cursor = textCursor();
    cursor.joinPreviousEditBlock();
    cursor.insertText(closing);
    cursor.endEditBlock();
    insertedCloseQuote = QTextCursor(document());
    insertedCloseQuote.setPosition(cursor.position() - 1);
    insertedCloseQuote.setPosition(cursor.position(), QTextCursor::KeepAnchor);
    cursor.movePosition(QTextCursor::PreviousCharacter);
    setTextCursor(cursor);
}

bool ChapterEdit::beforeInsertedCloseQuote() const
{
    // The tracked mark moves with the text around it and is gone once deleted.
    const QTextCursor cursor = textCursor();
    return !insertedCloseQuote.isNull() && insertedCloseQuote.selectedText() == CLOSE_QUOTE && !cursor.hasSelection()
           && cursor.position() == insertedCloseQuote.selectionStart();
}

void ChapterEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                       && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && !isReadOnly()) {
        if (completeDialogOnEnter()) {
            return;
        }
        QTextEdit::keyPressEvent(event);
        const QString extra = (typesetMoreLine ? QStringLiteral("\n") : QString()) + (firstIndent ? INDENT : QString());
        if (!extra.isEmpty()) {
            // One undo step with the new paragraph.
            QTextCursor cursor = textCursor();
            cursor.joinPreviousEditBlock();
            cursor.insertText(extra);
            cursor.endEditBlock();
            setTextCursor(cursor);
        }
    } else {
        QTextEdit::keyPressEvent(event);
    }
    if (textCursor().atEnd()) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// Enter inside a quotation whose closing mark is typed already steps over that mark.
bool ChapterEdit::completeDialogOnEnter()
{
    if (!autoDialogComplete) {
        return false;
    }
    QTextCursor cursor = textCursor();
    const int inBlock = cursor.positionInBlock();
    const QString rest = cursor.block().text().mid(inBlock);
    const qsizetype close = rest.indexOf(CLOSE_QUOTE);
    if (close < 0 || rest.contains(OPEN_QUOTE)) {
        return false;
    }
    cursor.setPosition(cursor.block().position() + inBlock + int(close) + 1);
    setTextCursor(cursor);
    return true;
}

QVariant ChapterEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QVariant value = QTextEdit::inputMethodQuery(query);
    if (query != Qt::ImCursorRectangle) {
        return value;
    }
    // The input method's candidates stand below the line's text, not below its extra height.
    QRectF rect = value.toRectF();
    rect.setTop(rect.top() + document()->defaultFont().pixelSize());
    return value.typeId() == QMetaType::QRect ? QVariant(rect.toRect()) : QVariant(rect);
}

void ChapterEdit::setPlainTextByReplace(const QString& text)
{
    if (!textUnreadable) {
        TextSearch::setPlainTextByReplace(this, text);
    }
}

void ChapterEdit::typeset()
{
    const int position = textCursor().position();
    setPlainTextByReplace(Utils::typeText(storedText(document()), firstIndent, typesetMoreLine));
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(position, document()->characterCount() - 1));
    setTextCursor(cursor);
}

void ChapterEdit::setSearchText(const QString& text)
{
    if (isHidden() || !highlighter) {
        return;
    }
    if (!findFinder) {
        if (text.isEmpty()) {
            return; // nothing to mark
        }
        findFinder = std::make_unique<FindTextHighlightFinder>(document(), QStringLiteral("findAndReplace"),
                                                               FIND_TEXT_BACKGROUND_COLOR, 99);
        highlighter->addFinder(findFinder.get());
    }
    markSearchText(text);
}

void ChapterEdit::markSearchText(const QString& text)
{
    if (text == findFinder->getFindText()) {
        return;
    }
    // A keystroke in the find field: a full pass over a long chapter takes far longer than
    // a frame, so only the blocks whose marks change are marked again, those near the view now.
    for (auto it = findFinder->getPatch().ranges.cbegin(); it != findFinder->getPatch().ranges.cend(); ++it) {
        staleMarks.insert(it.key());
    }
    findFinder->setFindText(text);
    findFinder->findInDocument();
    for (auto it = findFinder->getPatch().ranges.cbegin(); it != findFinder->getPatch().ranges.cend(); ++it) {
        staleMarks.insert(it.key());
    }
    refreshVisibleMarks();
    highlighter->sendHighlight();
}

void ChapterEdit::refreshVisibleMarks()
{
    if (staleMarks.isEmpty() || !highlighter) {
        return;
    }
    // Half a screen above and below: what a scroll step brings in is marked already.
    const int height = viewport()->height();
    const qreal top = verticalScrollBar()->value() - height / 2.0;
    const qreal bottom = verticalScrollBar()->value() + 1.5 * height;
    QTextBlock block = cursorForPosition(QPoint(0, 0)).block();
    while (block.previous().isValid() && block.layout()->position().y() > top) {
        block = block.previous();
    }
    // Blocks the layout has not reached yet stand at 0: the end of what is laid out.
    for (qreal last = -1; block.isValid(); block = block.next()) {
        const qreal y = block.layout()->position().y();
        if (y > bottom || y < last) {
            break;
        }
        last = y;
        if (staleMarks.remove(block.blockNumber())) {
            highlighter->rehighlightBlock(block);
        }
    }
}

bool ChapterEdit::searchText(bool up, bool includeCurrent)
{
    return findFinder && TextSearch::searchText(this, highlighter, *findFinder, wrapMark, up, includeCurrent);
}

bool ChapterEdit::replaceText(const QString& text, bool all)
{
    if (!findFinder || isReadOnly() || textUnreadable) {
        return false;
    }
    return TextSearch::replaceText(this, highlighter, *findFinder, wrapMark, text, all);
}

void ChapterEdit::onFindAndReplaceHide()
{
    if (findFinder) {
        markSearchText(QString());
    }
}

void ChapterEdit::dealSensitive()
{
    const SensitiveMasker::Result result = SensitiveMasker::mask(
        storedText(document()), SensitiveWordManager::getInstance()->getAllWords(), *SensitiveMatcher::shared());
    if (result.count > 0) {
        setPlainTextByReplace(result.text);
        ToastDialog::success(this, QStringLiteral("已成功为您处理%1个敏感词").arg(result.count));
    } else {
        ToastDialog::info(this, QStringLiteral("当前章节未检查到敏感词"));
    }
}
