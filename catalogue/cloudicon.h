#pragma once

#include <QtGlobal>

// Which cloud icon a catalogue row or a bookshelf tile shows for its cloud state, and how
// faint. The state is 0 without a cloud copy, else bits 1 (in step), 2 (local side newer),
// 4 (cloud side newer), 8 (error) and 16 (a chapter's text not pulled yet).
struct CloudIcon {
    enum Kind { None, Ready, Modified, Upload, Download, Error };

    Kind kind = None;
    qreal opacity = 1.0;

    // A volume row: full opacity; error for bit 8.
    static CloudIcon forVolume(int state);
    // A chapter row: error only for exactly 8; bit 16 draws every other icon at 0.3.
    static CloudIcon forChapter(int state);
    // An outline row: error for bit 8; bit 16 draws every icon at 0.3.
    static CloudIcon forOutline(int state);
    // A bookshelf tile's badge (shown only for a book with a cloud copy): modified, upload
    // or download by the side bits, ready for exactly 1, error for anything else (0 and 8
    // included); full opacity.
    static CloudIcon forBook(int state);

    bool operator==(const CloudIcon& other) const { return kind == other.kind && qFuzzyCompare(opacity, other.opacity); }
};
