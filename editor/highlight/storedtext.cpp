#include "editor/highlight/storedtext.h"

#include <QTextDocument>

QString storedText(const QTextDocument* document)
{
    QString text = document->toRawText();
    // The document's own marks between paragraphs (and around the frames of pasted rich
    // text); no loaded or typed character is kept as one of them.
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\u2029' || unit == u'\uFDD0' || unit == u'\uFDD1') {
            c = QLatin1Char('\n');
        }
    }
    return text;
}
