#pragma once

#include "editor/highlight/highlightfinder.h"
#include "editor/highlight/sensitivematcher.h"

#include <QSharedPointer>

// Marks the sensitive words of a block: every match of the matcher (see SensitiveMatcher)
// in red on a light yellow background. The finder's own colour is that of its marks in
// the strip. Made by the chapter editor; many finders share one matcher.
class SensitiveFinder : public HighlightFinder
{
public:
    // Over the program's sensitive-word list.
    SensitiveFinder(const QString& name, const QColor& color, int priority);
    SensitiveFinder(const QString& name, const QColor& color, int priority,
                    const QSharedPointer<const SensitiveMatcher>& matcher);

    const HighlightPatch& getPatch() const override { return patch; }
    const HighlightPatch& highlightBlock(const QString& text, const QTextBlock& block) override;

private:
    QSharedPointer<const SensitiveMatcher> matcher;
    HighlightPatch patch;
};
