/*
 * Fits a plain text edit's height to its text. Each text change runs adaptHeight(), which adds up
 * the block heights, applies the stored limits and fixes the widget's height. The setters only
 * store a new height limit, so it takes effect at the next adaptHeight().
 */
#include "widgets/adaptiveheightplainedit.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

AdaptiveHeightPlainEdit::AdaptiveHeightPlainEdit(QWidget* parent)
    : AdaptiveHeightPlainEdit(QString(), parent)
{
}

AdaptiveHeightPlainEdit::AdaptiveHeightPlainEdit(const QString& text, QWidget* parent)
    : PasteGuard(text, parent)
    , minHeight(minimumHeight())
    , maxHeight(maximumHeight())
{
    auto* document = new QTextDocument(this);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setDefaultFont(font());
    document->setTextWidth(contentsRect().width());
    document->setPlainText(text);
    setDocument(document);
    // Connected last, so filling the document above does not adapt the height.
    connect(this, &QPlainTextEdit::textChanged, this, &AdaptiveHeightPlainEdit::adaptHeight);
}

void AdaptiveHeightPlainEdit::adaptHeight()
{
    // A plain-text layout measures its document in lines; the blocks' rectangles give pixels.
    qreal textHeight = 2 * document()->documentMargin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        textHeight += blockBoundingRect(block).height();
    }
    // The frame and the contents margins keep their share of the height.
    const int chrome = height() - contentsRect().height();
    // The minimum wins when the limits conflict: with a maximum of 40 and a minimum of 60 the
    // result is 60.
    const int h = qMax(qMin(int(textHeight) + chrome, maxHeight), minHeight);
    if (h != height()) {
        // This sets both of the widget's own height limits to h, so the allowed range has to live
        // in minHeight and maxHeight.
        setFixedHeight(h);
    }
}

void AdaptiveHeightPlainEdit::setMaximumHeight(int height)
{
    maxHeight = height;
}

void AdaptiveHeightPlainEdit::setMinimumHeight(int height)
{
    minHeight = height;
}

void AdaptiveHeightPlainEdit::setMaximumSize(const QSize& size)
{
    maxHeight = size.height();
    setMaximumWidth(size.width());
}

void AdaptiveHeightPlainEdit::setMinimumSize(const QSize& size)
{
    minHeight = size.height();
    setMinimumWidth(size.width());
}
