#pragma once

#include "books/cloudstate.h"

#include <QPixmap>
#include <QtGlobal>

class QColor;
class QSize;

// Which cloud icon a catalogue row or a bookshelf tile shows for its cloud state, and how
// faint, and the icons themselves. The state is empty without a cloud copy; see CloudFlag.
//
// The icons are the program's cloud drawings tinted in a text colour, rendered once per
// kind, colour and size and kept for every list that paints them (freed when the
// application ends). GUI thread only for pixmap().
struct CloudIcon {
    enum Kind { None, Ready, Modified, Upload, Download, Error };

    Kind kind = None;
    qreal opacity = 1.0;

    // A volume row: full opacity; error for Failed.
    static CloudIcon forVolume(CloudState state);
    // A chapter row: error only for Failed alone; TextPending draws every other icon at 0.3.
    static CloudIcon forChapter(CloudState state);
    // An outline row: error for Failed; TextPending draws every icon at 0.3.
    static CloudIcon forOutline(CloudState state);
    // A bookshelf tile's badge (shown only for a book with a cloud copy): modified, upload
    // or download by the side flags, ready for InStep alone, error for anything else (an
    // empty state and Failed included); full opacity.
    static CloudIcon forBook(CloudState state);

    // The icon of this kind in the colour at the size (an invalid size: the drawing's
    // own); a null pixmap for None.
    QPixmap pixmap(const QColor& color, const QSize& size) const;

    bool operator==(const CloudIcon& other) const { return kind == other.kind && qFuzzyCompare(opacity, other.opacity); }
};
