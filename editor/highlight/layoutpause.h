#pragma once

#include <QSizeF>

class QTextDocument;

// Holds off the layout of a text edit's document while a setup changes its text, fonts,
// margins or formats. Laid out, every such change lays out the whole changed range again
// at once; paused, a change only drops the layouts of the blocks it touches, and the end
// of the pause lays the document out once, as for a new text: the visible part first, the
// rest in the background. A pause inside another one does nothing.
//
// It works through the document's page size (a document without one is not laid out): a
// page size set during the pause (the edit resized, say by a new style sheet) ends it
// early, and the document is laid out from then on. Positions and sizes asked of the
// layout during the pause are not meaningful. GUI thread only.
class LayoutPause
{
public:
    explicit LayoutPause(QTextDocument* document);
    ~LayoutPause();

    LayoutPause(const LayoutPause&) = delete;
    LayoutPause& operator=(const LayoutPause&) = delete;

private:
    QTextDocument* document;
    QSizeF pageSize; // null: nothing was paused
};
