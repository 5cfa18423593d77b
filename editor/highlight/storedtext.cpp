#include "editor/highlight/storedtext.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The document's own marks between paragraphs (and around the frames of pasted rich
// text) become line feeds; no loaded or typed character is kept as one of them.
QString withLineFeeds(QString text)
{
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (unit == u'\u2029' || unit == u'\uFDD0' || unit == u'\uFDD1') {
            c = QLatin1Char('\n');
        }
    }
    return text;
}

} // namespace

QString storedText(const QTextDocument* document)
{
    return withLineFeeds(document->toRawText());
}

QString storedText(const QTextCursor& selection)
{
    return withLineFeeds(selection.selectedText());
}

QMimeData* storedTextMimeData(const QTextCursor& selection)
{
    auto* data = new QMimeData;
    data->setText(storedText(selection));
    return data;
}
