/*
 * Prepares text for templates: xmlEscaped makes a string fit for XML, and fill puts values in
 * place of their keys. fill inserts values as they are, so one meant for XML has to be escaped
 * beforehand.
 */
#include "books/templatetext.h"

namespace TemplateText {

QString xmlEscaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        default: break;
        }
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') {
            continue;
        }
        if (c == 0xFFFE || c == 0xFFFF) {
            continue;
        }
        // A complete surrogate pair is copied whole, with ++i stepping over its second half; a
        // lone half is dropped because XML does not allow it.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && data[i + 1].isLowSurrogate()) {
                out += data[i];
                out += data[++i];
            }
            continue;
        }
        if (QChar::isLowSurrogate(c)) {
            continue;
        }
        out += data[i];
    }
    return out;
}

QString fill(const QString& text, const QList<QPair<QString, QString>>& values)
{
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const QPair<QString, QString>* match = nullptr;
        for (const auto& value : values) {
            // The first matching key in list order wins, so a key that begins another must come
            // after it. Keys must not be empty, since pos advances by the key's length.
            if (QStringView(text).mid(pos).startsWith(value.first)) {
                match = &value;
                break;
            }
        }
        if (!match) {
            ++pos;
            continue;
        }
        out += QStringView(text).mid(done, pos - done);
        // Inserted values are not searched again: "A B" with A to B and B to C gives "B C".
        out += match->second;
        pos += match->first.size();
        done = pos;
    }
    out += QStringView(text).mid(done);
    return out;
}

} // namespace TemplateText
