#pragma once

#include "books/onechapter.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class OneBook;

// The book sync engine's shared pieces: the encoded form in which chapter texts travel to
// and from the cloud, and the status messages through which every long job on a book (a
// pull, a push, an export) reports its progress in the book's status record.
//
// Encoded chapter text: Base64 of the AES-256-CBC cipher (chapter-text key, zero IV,
// PKCS#7) of the gzip stream of the text's UTF-8 bytes; an empty text is the empty
// string. Older cloud copies hold the UTF-8 bytes encrypted without compression.
//
// Threads: everything here may run on any thread. The status record is changed under the
// book's own lock; EVENT_BOOK_CLOUD_MSG posted from a pool thread reaches the receivers
// queued, and they read the record when it arrives.
class CloudManager
{
public:
    // The largest gzip stream, in bytes, that is uploaded as one chapter's text.
    static constexpr int UPLOAD_TEXT_MAXSIZE = 20000;
    // The most a cloud text may inflate to: four times the largest chapter (every UTF-16
    // unit as three UTF-8 bytes). A stream beyond it is refused like a damaged one.
    static constexpr qsizetype DECODED_TEXT_MAXSIZE = 4 * 3 * qsizetype(OneChapter::MAX_CHAPTER_LENGTH);

    // Encodes a chapter text for upload into encoded. False, with the user's message in
    // error, when the compressed text is too large or the encryption fails.
    static bool encryptText(const QString& text, QString* encoded, QString* error);
    // The UTF-8 bytes of an encoded cloud text; a null byte array (logged) when it does
    // not decrypt, when its gzip stream is damaged, cut short or too large, or when an
    // uncompressed one is no UTF-8 text. Callers treat an empty cloud text as an empty
    // chapter without decoding it.
    static QByteArray decryptText(const QString& text);

    // Sets progress and busy, the message unless it is a null string and the error lines
    // (replacing them) unless error is a null string, then posts EVENT_BOOK_CLOUD_MSG with
    // the raw book pointer. An empty, not null, string does replace its field.
    static void sendBookMsg(const QSharedPointer<OneBook>& book, bool busy, float progress, const QString& message,
                            const QString& error);
    // A job starts: its title (the status record's operation), progress 0, the message
    // unless it is a null string, no error lines, busy; then posts EVENT_BOOK_CLOUD_MSG.
    static void sendBookMsgStart(const QSharedPointer<OneBook>& book, const QString& title, const QString& message);
};
