#pragma once

#include "editor/highlight/highlightfinder.h"

#include <QList>
#include <QSyntaxHighlighter>

class QTextBlock;

// Applies the ranges of several finders to a document, in ascending priority (a higher
// priority paints over a lower one), and 100 ms after the first block of a burst of
// highlighting, or after sendHighlight(), emits the marks of every range for the strip
// (onHighlightTip). Finders are not owned; their owner removes them, or destroys the
// highlighter, before destroying them.
//
// Full passes asked for through scheduleRehighlight() are coalesced: at most one runs per
// event-loop turn, and flushScheduledRehighlight() runs a pending one at once (before the
// patches are read). GUI thread only.
class CustomHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    // Attached to the parent's document when the parent is a text edit.
    explicit CustomHighlighter(QObject* parent);
    explicit CustomHighlighter(QTextDocument* document);

    // Null or already present: nothing; otherwise adds it and rehighlights everything.
    void addFinder(HighlightFinder* finder);
    // Null: nothing; otherwise removes it when present and rehighlights everything.
    void removeFinder(HighlightFinder* finder);
    bool hasFinder(const HighlightFinder* finder) const;

    // The bottom of the document's last line.
    int documentHeight() const;

public slots:
    // Asks for marks: they come 100 ms later unless a request is already pending.
    void sendHighlight();
    // A full pass at the end of this event-loop turn; requests until then are absorbed.
    void scheduleRehighlight();
    // Runs the pending full pass now; nothing when none is pending.
    void flushScheduledRehighlight();
    // Drops the pending full pass: for a caller whose document was just highlighted whole.
    void cancelScheduledRehighlight() { rehighlightScheduled = false; }

signals:
    void onHighlightTip(QList<HighlightTip> tips);

protected:
    void highlightBlock(const QString& text) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void startTipTimer();
    void setBlockBackground(const QTextBlock& block, const QColor& color);
    QList<HighlightTip> toHighlightTips() const;

    QList<HighlightFinder*> finders; // ascending priority
    int tipTimerId = -1;
    bool rehighlightScheduled = false;
};
