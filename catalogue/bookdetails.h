#pragma once

#include <QImage>
#include <QSharedPointer>
#include <QString>

class OneBook;

// What the book details dialog edits of a book: its name, introduction, volume and
// chapter title patterns ("%n" the number in digits, "%N" in Chinese numerals), the word
// count at which the editor offers a new chapter (0: never), the fee per thousand
// characters and a newly chosen cover (null: none chosen).
//
// check() says whether the values may be stored; create() makes a new book of them and
// store() writes them into a book, each field only as the dialog's rules say, all in one
// transaction on the book file: either every write is kept or none is.
struct BookDetails {
    static constexpr int MAX_NAME_LENGTH = 30;
    static constexpr int MAX_PREFIX_LENGTH = 30;
    // In UTF-16 units.
    static constexpr int MAX_INTRODUCTION_LENGTH = 500;

    QString name;
    QString introduction;
    QString subNamePrefix;
    QString chapNamePrefix;
    int autoDivider = 0;
    double feePrice = 0;
    QImage cover;

    // The values of a book as the dialog shows them for editing (no cover chosen).
    static BookDetails of(OneBook& book);

    // Empty when the values may be stored, else the reason: "书名不能为空" or
    // "简介字数不能大于500字". A name of blanks may be stored.
    QString check() const;

    // A new book file of the user in the group, without cloud copy, with the name, the
    // cover (when chosen) and the non-empty title patterns, then store(book, true); null
    // when the file could not be made or filled (no file is left then).
    QSharedPointer<OneBook> create(qint64 userId, const QString& group) const;

    // Writes the values into the book. Unless created: the name when it differs (and the
    // update time with it), the cover when chosen, each title pattern when not empty.
    // Always: the introduction when it differs (and the update time), the auto-divide
    // count and the fee. False (logged, nothing written) when a write failed.
    bool store(OneBook& book, bool created) const;
};
