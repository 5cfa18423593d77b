/*
 * Joins a text edit to a highlighter and a strip of marks along its right edge. Finders are handed
 * to the highlighter, whose onHighlightTip signal feeds the strip; a changed paragraph count or a
 * resize schedules a new pass. The font, colour, margin and line height come from the settings on
 * the first show, and again whenever setTextStyle() is called.
 */
#include "editor/highlighttextedit.h"

#include "core/gvsettings.h"
#include "editor/customhighlighter.h"
#include "editor/highlighttipwidget.h"
#include "editor/lineheights.h"

#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QString GROUP = QStringLiteral("EditPage");
constexpr int STRIP_WIDTH = 15;

QVariant setting(const QString& key, const QVariant& defaultValue)
{
    return GvSettings::getAppSetting(GROUP, key, defaultValue);
}

} // namespace

HighlightTextEdit::HighlightTextEdit(QWidget* parent)
    : HighlightTextEdit(QList<HighlightFinder*>(), parent)
{
}

HighlightTextEdit::HighlightTextEdit(const QList<HighlightFinder*>& finders, QWidget* parent)
    : QTextEdit(parent)
    , tipWidget(new HighlightTipWidget(this))
    , highlighter(new CustomHighlighter(this))
{
    connect(highlighter, &CustomHighlighter::onHighlightTip, tipWidget, &HighlightTipWidget::showHeightTip);
    connect(document(), &QTextDocument::blockCountChanged, highlighter, &CustomHighlighter::scheduleRehighlight);
    // The scroll area keeps its scroll bar inside a container widget, and that container is the
    // strip's sibling, so its stacking changes are the ones to watch.
    verticalScrollBar()->parentWidget()->installEventFilter(this);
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

// Switching undo off clears the undo stack, so a call discards the undo history. The document's
// signals stay blocked meanwhile, so its listeners don't take the restyling for an edit. The
// cursor is saved first because setLineHeight() moves it to the last paragraph.
void HighlightTextEdit::setTextStyle()
{
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    const bool blocked = doc->blockSignals(true);
    const QTextCursor cursor = textCursor();

    const int pixelSize = setting(QStringLiteral("fontSize"), 16).toInt();
    QFont font;
    font.setFamily(setting(QStringLiteral("fontFamily"), QFont().family()).toString());
    font.setPixelSize(pixelSize);
    font.setWeight(setting(QStringLiteral("fontBold"), false).toBool() ? QFont::Bold : QFont::Normal);
    font.setItalic(setting(QStringLiteral("fontItalic"), false).toBool());
    doc->setDefaultFont(font);
    setTabStopDistance(pixelSize);
    doc->setDocumentMargin(setting(QStringLiteral("fontMargin"), 20).toInt());
    setLineHeight(setting(QStringLiteral("fontLineHeight"), 0).toInt());

    // The colour goes to the restored cursor's format, the one new text is written with.
    setTextCursor(cursor);
    QTextEdit::setTextColor(QColor(setting(QStringLiteral("fontColor"), QPalette().color(QPalette::Text).name()).toString()));
    doc->blockSignals(blocked);
    doc->setUndoRedoEnabled(true);
}

void HighlightTextEdit::setLineHeight(int index)
{
    QTextBlockFormat format;
    format.setLineHeight(lineHeightPercent(index), QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(document());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        // setBlockFormat() replaces the paragraph's whole format, so other block properties such
        // as an indent or alignment are reset too.
        cursor.setBlockFormat(format);
    }
    setTextCursor(cursor);
}

void HighlightTextEdit::showEvent(QShowEvent* event)
{
    QTextEdit::showEvent(event);
    if (!styleApplied) {
        styleApplied = true;
        setTextStyle();
    }
}

void HighlightTextEdit::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    const QRect contents = contentsRect();
    // Measured from the outer width, so the strip lies over the scroll bar: an edit 600 px wide
    // gets it at x 585.
    tipWidget->setGeometry(width() - STRIP_WIDTH, contents.top(), STRIP_WIDTH, contents.height());
    tipWidget->show();
    // A new width wraps the lines differently, which moves the marks' document positions.
    highlighter->scheduleRehighlight();
}

bool HighlightTextEdit::eventFilter(QObject* watched, QEvent* event)
{
    // Qt raises the vertical scroll bar over its siblings whenever it lays the scroll bars
    // out; the strip goes back on top of it each time.
    if (event->type() == QEvent::ZOrderChange && watched == verticalScrollBar()->parentWidget()) {
        tipWidget->raise();
    }
    return QTextEdit::eventFilter(watched, event);
}
