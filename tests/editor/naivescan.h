#pragma once
// The sensitive-word search written the plain way, the reference the fast matcher is held
// to: for each non-empty word, in list order, a case-sensitive indexOf from the start that
// goes on after each match. Used by the editor tests and by gvbench.

#include "editor/highlight/sensitivematcher.h"

#include <QList>
#include <QString>
#include <QStringList>

inline QList<SensitiveMatcher::Match> naiveSensitiveMatches(const QString& text, const QStringList& words)
{
    QList<SensitiveMatcher::Match> matches;
    for (const QString& word : words) {
        if (word.isEmpty()) {
            continue;
        }
        const int length = int(word.size());
        for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + length)) {
            matches.append(SensitiveMatcher::Match{int(at), length});
        }
    }
    return matches;
}

// Sensitive-word masking written the plain way, the reference SensitiveMasker is held to:
// for each non-empty word, in list order, the last occurrence is replaced by its masked
// form, then the search goes on backwards from the position before it in the changed text.
inline QString naiveMask(QString text, const QStringList& words, int* count)
{
    for (const QString& word : words) {
        if (word.isEmpty()) {
            continue;
        }
        QString masked;
        for (const QChar c : word) {
            masked += masked.isEmpty() ? QString(c) : QStringLiteral(".") + c;
        }
        for (qsizetype at = text.lastIndexOf(word); at >= 0; at = text.lastIndexOf(word, at - 1)) {
            text.replace(at, word.size(), masked);
            ++*count;
            if (at == 0) {
                break;
            }
        }
    }
    return text;
}
