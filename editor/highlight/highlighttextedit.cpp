/*
 * Wires a text edit to its highlighter and marks strip, and applies the stored text style to the
 * whole document. Tips flow from the highlighter to the strip, while block count changes and
 * resizes only schedule a new pass. Styling walks every block, so it runs on the first show and on
 * request, not on each show.
 */
#include "editor/highlight/highlighttextedit.h"

#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/editpagesettings.h"
#include "editor/highlight/highlighttipwidget.h"
#include "editor/highlight/lineheights.h"

#include <QTextBlock>
#include <QTextDocument>

HighlightTextEdit::HighlightTextEdit(QWidget* parent)
    : HighlightTextEdit(QList<HighlightFinder*>(), parent)
{
}

HighlightTextEdit::HighlightTextEdit(const QList<HighlightFinder*>& finders, QWidget* parent)
    : PasteGuard(parent)
    , tipWidget(new HighlightTipWidget(this))
    , highlighter(new CustomHighlighter(this))
{
    // Connected before any finder is added, so the strip receives the tips from the first pass on.
    connect(highlighter, &CustomHighlighter::onHighlightTip, tipWidget, &HighlightTipWidget::showHeightTip);
    connect(document(), &QTextDocument::blockCountChanged, highlighter, &CustomHighlighter::scheduleRehighlight);
    tipWidget->followRightEdge(this);
    addFinders(finders);
}

void HighlightTextEdit::addFinders(const QList<HighlightFinder*>& finders)
{
    for (HighlightFinder* finder : finders) {
        highlighter->addFinder(finder);
    }
}

void HighlightTextEdit::removeFinders(const QList<HighlightFinder*>& finders)
{
    for (HighlightFinder* finder : finders) {
        highlighter->removeFinder(finder);
    }
}

void HighlightTextEdit::rehighlight()
{
    highlighter->rehighlight();
}

void HighlightTextEdit::setTextStyle()
{
    QTextDocument* doc = document();
    // With undo off, the format changes below leave no steps the author could undo one by one.
    doc->setUndoRedoEnabled(false);
    const bool blocked = doc->blockSignals(true);
    // Saved because setLineHeight leaves the editor's cursor in the last block.
    const QTextCursor cursor = textCursor();

    const EditPageSettings settings = EditPageSettings::read();
    settings.applyFont(this);
    setLineHeight(settings.fontLineHeight);

    // The colour goes to the restored cursor's format, the one new text is written with.
    // Without a colour of the author's the text has none of its own and is drawn in the
    // palette's, which the skin's sheets set.
    setTextCursor(cursor);
    QTextCharFormat format = currentCharFormat();
    if (settings.fontColor.isEmpty()) {
        format.clearForeground();
    } else {
        format.setForeground(QColor(settings.fontColor));
    }
    setCurrentCharFormat(format);
    // Puts back the earlier blocking state instead of plain false, so a caller that had already
    // blocked the signals keeps them blocked.
    doc->blockSignals(blocked);
    doc->setUndoRedoEnabled(true);
}

void HighlightTextEdit::setLineHeight(int index)
{
    QTextBlockFormat format;
    // Proportional height takes a percentage: index 2 gives 150, one and a half normal lines.
    format.setLineHeight(lineHeightPercent(index), QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        // Replaces the block's whole format rather than merging, so other block properties such as
        // alignment or indent are reset too.
        cursor.setBlockFormat(format);
    }
    setTextCursor(cursor);
}

void HighlightTextEdit::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    // The flag is set before styling, so a show event arriving meanwhile does not style again.
    if (!styleApplied) {
        styleApplied = true;
        setTextStyle();
    }
}

void HighlightTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    highlighter->scheduleRehighlight();
}
