#include "editor/highlight/sensitivemasker.h"

#include "editor/highlight/sensitivematcher.h"

#include <QSet>

#include <vector>

SensitiveMasker::Result SensitiveMasker::mask(const QString& text, const QStringList& words,
                                              const SensitiveMatcher& matcher)
{
    QSet<QStringView> present;
    for (const SensitiveMatcher::Match& match : matcher.find(text)) {
        present.insert(QStringView(text).mid(match.start, match.length));
    }
    Result result{text, 0};
    for (const QString& word : words) {
        if (!word.isEmpty() && (present.contains(word) || word.contains(QLatin1Char('.')))) {
            result.text = maskWord(result.text, word, &result.count);
        }
    }
    return result;
}

QString SensitiveMasker::maskedForm(const QString& word)
{
    QString masked;
    masked.reserve(2 * word.size());
    for (const QChar c : word) {
        if (!masked.isEmpty()) {
            masked += QLatin1Char('.');
        }
        masked += c;
    }
    return masked;
}

// The masked text is text[0, p) followed by a tail that only grows at its front, so it is
// kept as pieces (back to front) and joined once. A search from before p sees the text up
// to p, and, for a window reaching past p, the front of the tail, which is always a
// masked form (at least as long as the word).
QString SensitiveMasker::maskWord(const QString& text, const QString& word, int* count)
{
    const qsizetype length = word.size();
    const QString masked = maskedForm(word);
    std::vector<QStringView> tail; // back to front; tail.back() is the front
    qsizetype p = text.size();
    for (;;) {
        qsizetype found = -1;
        if (!tail.empty()) {
            // Windows starting before p that reach into the tail, the latest first.
            const QStringView front = tail.back();
            for (qsizetype q = p - 1; q >= 0 && q > p - length && found < 0; --q) {
                const qsizetype head = p - q;
                if (QStringView(text).mid(q, head) == QStringView(word).left(head)
                    && front.left(length - head) == QStringView(word).mid(head)) {
                    found = q;
                }
            }
        }
        if (found < 0 && p - length >= 0) {
            found = text.lastIndexOf(word, p - length);
        }
        if (found < 0) {
            break;
        }
        if (found + length <= p) {
            tail.push_back(QStringView(text).mid(found + length, p - found - length));
        } else {
            tail.back() = tail.back().mid(found + length - p);
        }
        tail.push_back(masked);
        ++*count;
        p = found;
        if (p == 0) {
            break;
        }
    }
    if (tail.empty()) {
        return text;
    }
    QString out;
    out.reserve(text.size() + qsizetype(tail.size()) * length);
    out += QStringView(text).left(p);
    for (auto piece = tail.rbegin(); piece != tail.rend(); ++piece) {
        out += *piece;
    }
    return out;
}
