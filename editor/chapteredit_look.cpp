// ChapterEdit: the text style of the settings and what the editor paints over its text.
#include "editor/chapteredit.h"

#include "core/utils.h"
#include "editor/highlight/customhighlighter.h"
#include "editor/highlight/editpagesettings.h"
#include "editor/highlight/layoutpause.h"
#include "editor/highlight/lineheights.h"
#include "editor/highlight/sensitivefinder.h"
#include "editor/highlight/storedtext.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

void ChapterEdit::setTextStyle()
{
    if (!initialized) {
        return; // the first show applies it
    }
    applyTextStyle(EditPageSettings::read());
}

// The order matters: formatsChange is worked out before anything touches the document, the colour
// goes in before the layout is paused, and the cursor is put back once the pause has ended.
void ChapterEdit::applyTextStyle(const EditPageSettings& settings)
{
    QTextDocument* doc = document();
    // The line heights and the bottom margin are formats of the document, so changing them
    // is an edit; it goes past the undo history, which Qt empties doing so. Every other look
    // (colours, focus mode, font, marks) keeps the history.
    const bool formatsChange = !hasLineHeight(lineHeightPercent(settings.fontLineHeight))
                               || doc->rootFrame()->frameFormat().bottomMargin() != settings.fontBottomMargin;
    // Set before setTextColor, which reads it to decide whether the sheet's colour is faded.
    focusMode = settings.focusMode;
    // A new sheet may resize the viewport, which would end the pause below.
    setTextColor(settings.fontColor);

    const QTextCursor cursor = textCursor();
    {
        // Font, margins, line heights and marks laid out once, after all of them.
        const LayoutPause pause(doc);
        if (formatsChange) {
            doc->setUndoRedoEnabled(false);
        }
        // Slots connected to the document's signals are not called for these format edits. The
        // earlier state is put back afterwards, not plain false, so a block set by a caller stays
        // in force.
        const bool blocked = doc->blockSignals(true);
        settings.applyFont(this);
        setLineHeight(settings.fontLineHeight);
        if (settings.checkSensitive) {
            // Built the first time the check is on and kept when it goes off: the highlighter is
            // handed a bare pointer, and the editor remains the owner.
            if (!sensitiveFinder) {
                sensitiveFinder = std::make_unique<SensitiveFinder>(QStringLiteral("sensitive"), QColor(255, 0, 0, 80), 0);
            }
            highlighter->addFinder(sensitiveFinder.get());
        } else {
            highlighter->removeFinder(sensitiveFinder.get());
        }
        highlighter->sendHighlight();
        setBottomMargin(settings.fontBottomMargin);
        doc->blockSignals(blocked);
        if (formatsChange) {
            doc->setUndoRedoEnabled(true);
        }
    }
    // Scrolled to once the layout reaches it again.
    setTextCursor(cursor);
    applyEditConfig(settings);
}

void ChapterEdit::setEditConfig()
{
    applyEditConfig(EditPageSettings::read());
}

// Takes over only the flags that typing and painting read later; the document is not edited, so
// this costs a repaint and leaves the undo history alone.
void ChapterEdit::applyEditConfig(const EditPageSettings& settings)
{
    firstIndent = settings.firstIndent;
    typesetMoreLine = settings.typesetMoreLine;
    textLine = settings.textLine;
    autoDialogComplete = settings.autoDialogComplete;
    viewport()->update();
}

namespace {

// The skin's text colour where the editor sits: its own sheet sets its own palette.
QColor skinColorAround(const QWidget* editor)
{
    return editor->parentWidget() ? editor->parentWidget()->palette().color(QPalette::Text)
                                  : QPalette().color(QPalette::Text);
}

} // namespace

// An empty name means the skin's colour, and skinTextColor remembers that for changeEvent.
// textColor keeps the full colour for the paragraph drawn in paintEvent; only the sheet gets the
// faded one.
void ChapterEdit::setTextColor(const QString& name)
{
    skinTextColor = name.isEmpty();
    textColor = skinTextColor ? skinColorAround(this) : QColor(name);
    QColor shown = textColor;
    if (focusMode) {
        shown.setAlpha(100);
    }
    // An opaque colour is written as #rrggbb, a faded one with its alpha first: #333333 in focus
    // mode becomes #64333333, 100 being 64 in hex.
    const QString sheet = QStringLiteral("ChapterEdit{color:%1;}")
                              .arg(shown.alpha() == 255 ? shown.name() : shown.name(QColor::HexArgb));
    // Setting a sheet restyles the widget and comes back through changeEvent, so an unchanged one
    // is not set again. textColor is already updated by then, so the nested call finds no
    // difference and stops.
    if (styleSheet() != sheet) {
        setStyleSheet(sheet);
    }
}

void ChapterEdit::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A new skin restyles the editor with the rest of the window.
    if (event->type() == QEvent::StyleChange && skinTextColor && skinColorAround(this) != textColor) {
        setTextColor(QString());
    }
}

// Edits only the blocks whose height or height type differs, all inside one edit block, so a
// second call with the same index leaves the document's formats untouched.
void ChapterEdit::setLineHeight(int index)
{
    lineHeightIndex = index;
    const int percent = lineHeightPercent(index);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeight() == percent && format.lineHeightType() == QTextBlockFormat::ProportionalHeight) {
            continue;
        }
        format.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        // setBlockFormat replaces the whole format; this one began as a copy of the block's own,
        // so its other properties survive.
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

bool ChapterEdit::hasLineHeight(int percent) const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (format.lineHeight() != percent || format.lineHeightType() != QTextBlockFormat::ProportionalHeight) {
            return false;
        }
    }
    return true;
}

void ChapterEdit::setBottomMargin(int value)
{
    QTextFrame* root = document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    if (format.bottomMargin() == value) {
        return;
    }
    format.setBottomMargin(value);
    root->setFrameFormat(format);
}

void ChapterEdit::paintEvent(QPaintEvent* event)
{
    {
        // Scoped so that it ends before the base class paints: QTextEdit opens its own painter on
        // the viewport, and a widget takes only one at a time.
        QPainter painter(viewport());
        if (textLine) {
            paintRuledLines(painter);
        }
        // The current paragraph in full colour under the faded text the base draws.
        const QTextBlock block = textCursor().block();
        if (focusMode && block.isValid() && block.layout()) {
            painter.setPen(textColor);
            // The layout draws at its document position and the offset takes off the scroll: a
            // paragraph at 900 with the bar at 700 appears at 200.
            block.layout()->draw(&painter, QPointF(0, -verticalScrollBar()->value()));
        }
    }
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    paintOverlays(painter);
}

void ChapterEdit::paintRuledLines(QPainter& painter) const
{
    // The pen and the 0.3 opacity are undone at the end, since paintEvent goes on to draw the
    // focused paragraph with the same painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(palette().color(QPalette::Text));
    painter.setOpacity(0.3);
    const int scroll = verticalScrollBar()->value();
    const qreal margin = document()->documentMargin();
    const int viewHeight = viewport()->height();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const qreal top = layout->position().y() - scroll;
        if (top > viewHeight) {
            break;
        }
        if (top + layout->boundingRect().height() < 0) {
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The line's bottom edge in viewport coordinates: a block at 400, a line at 30 within
            // it, 24 high, scrolled by 300, gives 154.
            const int y = int(line.y() + layout->position().y() + line.height() - scroll);
            const QRectF rect = line.rect();
            painter.drawLine(int(margin + rect.x()), y, int(margin + rect.x() + rect.width()), y);
        }
    }
    painter.restore();
}

namespace {

// The overlays' text size; the word count bubble lies within the top band.
constexpr int overlayPixelSize = 10;
// The bubble runs from y 10 to 30 as paintOverlays draws it, so this band of 32 covers it with 2
// pixels to spare. Change both together.
constexpr int countBubbleBand = 2 * overlayPixelSize + 12;

} // namespace

void ChapterEdit::updateCountBubble()
{
    viewport()->update(0, 0, viewport()->width(), countBubbleBand);
}

void ChapterEdit::paintOverlays(QPainter& painter) const
{
    constexpr int pixelSize = overlayPixelSize;
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    const QColor bubble = parentWidget() ? parentWidget()->palette().color(QPalette::Text) : QColor();
    const QColor text = (Utils::isLightColor(bubble.red(), bubble.green(), bubble.blue()) ? QColor(49, 50, 52)
                                                                                          : QColor(252, 253, 255))
                            .darker(105);
    const QRect area = viewport()->contentsRect();
    const int x1 = area.left();
    const int x2 = area.right();
    const int y2 = area.bottom();

    // The stored word count, top right.
    const QString count = QString::number(chapter->row().count().toLongLong()) + QStringLiteral(" 字");
    int w = painter.fontMetrics().horizontalAdvance(count);
    QPainterPath path;
    // With x2 at 799 and a text 40 wide, the bubble spans 735 to 789 and the text ends near 781.
    path.addRoundedRect(QRectF(x2 - w - 24, 10, w + 14, pixelSize + 10), pixelSize, pixelSize);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(0.7);
    painter.fillPath(path, bubble);
    painter.setOpacity(1);
    painter.setPen(text);
    painter.drawText(QRect(QPoint(0, 14), QPoint(x2 - 18, y2 + 13)), Qt::AlignRight | Qt::AlignTop, count);

    // The selection's word count, bottom left.
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return;
    }
    const QString selected = QStringLiteral("选中 %1 字").arg(OneChapter::getChineseCount(storedText(cursor)));
    w = painter.fontMetrics().horizontalAdvance(selected);
    painter.setOpacity(0.7);
    // A text 60 wide with x1 at 0 gets a box from 10 to 83, the text starting at 17.
    painter.fillRect(QRect(QPoint(x1 + 10, y2 - pixelSize - 20), QPoint(x1 + w + 23, y2 - 11)), bubble);
    painter.setOpacity(1);
    painter.drawText(QRect(QPoint(17, 0), QPoint(x2 + 16, y2 - 15)), Qt::AlignLeft | Qt::AlignBottom, selected);
}
