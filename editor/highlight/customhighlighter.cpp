/*
 * Paints the ranges that the registered finders report for each block, then turns those same
 * ranges into marks with a height in the document. Qt calls highlightBlock() block by block; each
 * call asks every finder for its patch, applies the entry for that block and makes sure the tip
 * timer runs. When the timer fires, toHighlightTips() reads the finders' patches again and the
 * result is emitted. Two flags hold the pending work: tipTimerId for the marks and
 * rehighlightScheduled for a full pass.
 */
#include "editor/highlight/customhighlighter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>

CustomHighlighter::CustomHighlighter(QObject* parent)
    : QSyntaxHighlighter(parent)
{
}

CustomHighlighter::CustomHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

void CustomHighlighter::addFinder(HighlightFinder* finder)
{
    if (!finder || finders.contains(finder)) {
        return;
    }
    finders.append(finder);
    // The stable sort keeps finders of equal priority in the order they were added, so among
    // equals the later one paints on top.
    std::stable_sort(finders.begin(), finders.end(), [](const HighlightFinder* a, const HighlightFinder* b) {
        return a->priority < b->priority;
    });
    rehighlight();
}

void CustomHighlighter::removeFinder(HighlightFinder* finder)
{
    if (!finder) {
        return;
    }
    finders.removeOne(finder);
    rehighlight();
}

bool CustomHighlighter::hasFinder(const HighlightFinder* finder) const
{
    return std::find(finders.cbegin(), finders.cend(), finder) != finders.cend();
}

void CustomHighlighter::sendHighlight()
{
    startTipTimer();
}

void CustomHighlighter::scheduleRehighlight()
{
    if (rehighlightScheduled) {
        return;
    }
    rehighlightScheduled = true;
    // Queued, so it runs from the event loop after the current code. If a direct flush comes
    // first, the queued call finds the flag cleared and does nothing.
    QMetaObject::invokeMethod(this, &CustomHighlighter::flushScheduledRehighlight, Qt::QueuedConnection);
}

void CustomHighlighter::flushScheduledRehighlight()
{
    if (!rehighlightScheduled) {
        return;
    }
    // Cleared before the pass, so that a request made during it schedules a new one instead of
    // being lost.
    rehighlightScheduled = false;
    rehighlight();
}

// setFormat() replaces the format of its characters and does not merge: where ranges overlap, the
// finder painted last decides foreground, background and strike-out together.
void CustomHighlighter::highlightBlock(const QString& text)
{
    if (!finders.isEmpty()) {
        const QTextBlock block = currentBlock();
        const int number = block.blockNumber();
        for (HighlightFinder* finder : std::as_const(finders)) {
            // The patch is keyed by block number and may hold other blocks too; only the entry for
            // this block is applied.
            const HighlightPatch& patch = finder->highlightBlock(text, block);
            const auto entry = patch.ranges.constFind(number);
            if (entry == patch.ranges.cend()) {
                continue;
            }
            for (const HighlightRange& range : entry.value()) {
                if (range.blockBackground.isValid()) {
                    setBlockBackground(block, range.blockBackground);
                }
                QTextCharFormat format;
                if (range.foreground.isValid()) {
                    format.setForeground(range.foreground);
                }
                // length() includes the separator. For a block holding "abcd" it is 5, so a range
                // of 0 and 5 colours the whole block, while 0 and 4 colours just the characters.
                if (range.start == 0 && range.length == block.length()) {
                    // The whole block, separator included: its background, not the characters'.
                    setBlockBackground(block, range.background);
                } else if (range.background.isValid()) {
                    format.setBackground(range.background);
                }
                if (range.strikeOut) {
                    format.setFontStrikeOut(true);
                }
                setFormat(range.start, range.length, format);
            }
        }
    }
    // Also reached without finders, so that after the last one is removed an empty list goes out
    // and old marks can disappear.
    startTipTimer();
}

// A running timer is left alone, not restarted: blocks highlighted at 0, 40 and 90 ms share one
// emission at about 100 ms, and a long burst cannot postpone the marks endlessly.
void CustomHighlighter::startTipTimer()
{
    if (document() && tipTimerId == -1) {
        tipTimerId = startTimer(100, Qt::CoarseTimer);
    }
}

void CustomHighlighter::setBlockBackground(const QTextBlock& block, const QColor& color)
{
    // Starts empty, so an invalid colour produces a format without a background, which clears the
    // one the block had.
    QTextBlockFormat format;
    if (color.isValid()) {
        format.setBackground(color);
    }
    // Setting an equal format again would only add a step to the undo history.
    if (block.blockFormat() == format) {
        return;
    }
    QTextCursor cursor(document());
    cursor.setPosition(block.position());
    cursor.setBlockFormat(format);
}

void CustomHighlighter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != tipTimerId) {
        QSyntaxHighlighter::timerEvent(event);
        return;
    }
    // Qt timers repeat until killed. The id is reset before the signal goes out, so a slot that
    // causes more highlighting can start the next timer.
    killTimer(tipTimerId);
    tipTimerId = -1;
    emit onHighlightTip(toHighlightTips());
}

QList<HighlightTip> CustomHighlighter::toHighlightTips() const
{
    QList<HighlightTip> tips;
    const QTextDocument* doc = document();
    if (!doc || finders.isEmpty()) {
        return tips;
    }
    const int height = documentHeight();
    for (const HighlightFinder* finder : finders) {
        const HighlightPatch& patch = finder->getPatch();
        for (auto entry = patch.ranges.cbegin(); entry != patch.ranges.cend(); ++entry) {
            const QTextBlock block = doc->findBlockByNumber(entry.key());
            // A patch may still name a block number the document no longer has.
            if (!block.isValid()) {
                continue;
            }
            const QTextLayout* layout = block.layout();
            if (layout->lineCount() == 0) {
                // The layout reaches far blocks only when they are needed: the mark stands
                // where the block will be, about, until the next pass.
                const int y = int(qint64(height) * block.position() / qMax(1, doc->characterCount()));
                for (qsizetype i = 0; i < entry.value().size(); ++i) {
                    tips.append(HighlightTip{finder->name, y, height, finder->color});
                }
                continue;
            }
            const qreal top = layout->position().y();
            for (const HighlightRange& range : entry.value()) {
                for (int index = 0; index < layout->lineCount(); ++index) {
                    const QTextLine line = layout->lineAt(index);
                    if (line.textStart() <= range.start && range.start < line.textStart() + line.textLength()) {
                        // The middle of the line in document coordinates: block top 200, line y 24
                        // and line height 24 give 236.
                        tips.append(HighlightTip{finder->name, int(line.height() * 0.5 + top + line.y()), height,
                                                 finder->color});
                    }
                }
            }
        }
    }
    return tips;
}

// Adds up the last block's position and its last line: 960, 24 and 20 give 1004. While that block
// has no lines yet, its position alone is the result; without a document it is 0.
int CustomHighlighter::documentHeight() const
{
    const QTextDocument* doc = document();
    if (!doc) {
        return 0;
    }
    const QTextLayout* layout = doc->lastBlock().layout();
    if (layout->lineCount() == 0) {
        return int(layout->position().y());
    }
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return int(layout->position().y() + last.y() + last.height());
}
