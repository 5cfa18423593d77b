#pragma once
// The sensitive-word search written the plain way, the reference the fast matcher is held
// to: for each non-empty word, in list order, a case-sensitive indexOf from the start that
// goes on after each match. Used by the editor tests and by gvbench.

#include "editor/sensitivematcher.h"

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
