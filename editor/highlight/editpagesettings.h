#pragma once

#include <QFont>
#include <QString>

class QTextEdit;

// The writing page's text style and typing settings (group "EditPage"), each key with its
// one default, the same for every reader. Read anew on every call.
struct EditPageSettings {
    // Text style.
    QString fontColor;     // "fontColor": a colour name the author chose; empty: the skin's text colour
    QString fontFamily;    // "fontFamily": the default font's family
    int fontSize = 16;     // "fontSize": pixels
    bool fontBold = false; // "fontBold"
    bool fontItalic = false;
    int fontMargin = 20;        // "fontMargin": the document margin
    int fontLineHeight = 0;     // "fontLineHeight": an index into LINE_HEIGHTS
    int fontBottomMargin = 200; // "fontBottomMargin": room below the last line
    bool focusMode = true;      // "focusMode": only the current paragraph in full colour
    bool checkSensitive = true; // "checkSensitive": sensitive words highlighted
    // Typing.
    bool firstIndent = true;        // "firstIndent": Enter adds two U+3000
    bool typesetMoreLine = true;    // "typesetMoreLine": Enter adds an empty line
    bool textLine = false;          // "textLine": ruled lines under the text lines
    bool autoDialogComplete = true; // "autoDialogComplete": quotation aids

    static const QString GROUP;

    static EditPageSettings read();

    // The document font: family, pixel size, weight 700 or 400, italic.
    QFont font() const;
    // The font as the document's default font, a tab stop of the pixel size and the
    // document margin.
    void applyFont(QTextEdit* edit) const;
};
