#pragma once

#include <QString>
#include <QStringList>

class SensitiveMatcher;

// Masks the sensitive words of a text by putting "." between their characters ("敏感词"
// becomes "敏.感.词"; a one-character word stays as it is but still counts).
//
// The rule, word by word in list order over the text as the earlier words left it: the
// last occurrence is masked, then the search goes on backwards from the position before
// it, until none is left or the text start was masked. Empty words are passed over.
//
// Only the words the matcher finds in the original text, and the words holding "." (the
// one character masking adds), can occur while masking, so only those are searched; the
// result is that of searching every word. Any thread.
class SensitiveMasker
{
public:
    struct Result {
        QString text;
        int count = 0; // occurrences masked, one-character words included
    };

    SensitiveMasker() = delete;

    // matcher is built over words.
    static Result mask(const QString& text, const QStringList& words, const SensitiveMatcher& matcher);
    // The masked form of one word.
    static QString maskedForm(const QString& word);
    // The rule applied to one word; count grows by the occurrences masked.
    static QString maskWord(const QString& text, const QString& word, int* count);
};
