#pragma once

#include "books/onechapter.h"
#include "service/cloudrecords.h"
#include "service/conflictitem.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>

#include <functional>

class OneBook;

// The book sync engine: it brings one local book level with its cloud copy, by a pull
// (the cloud's volumes, chapters and, when asked, texts merged into the book; chapters
// changed on both sides handed back as conflicts) or a push (the book's structure, then
// the texts the service asks for). Also the encoded form in which chapter texts travel to
// and from the cloud, and the status messages through which every long job on a book (a
// pull, a push, an export) reports its progress in the book's status record.
//
// A sync runs as jobs on the global thread pool. Service replies arrive on the GUI thread;
// a job waits for them with a ThreadWait, which gives its pool slot back meanwhile, and
// handles one chapter at a time, pausing AppConfig::syncPauseMs() after each chapter text.
// The jobs gather their row writes, and the pull its fetched texts, and write them in short
// transactions (SyncRows), never one open across a wait, so chapter saves on the same book
// file go on while a sync runs; what a job committed stays when it is cut short.
//
// No saved text is lost: nothing is deleted by a pull; a pulled text is stored only over
// the local text its decision saw, so a text written here since the last sync, or saved
// while the cloud's was on its way, makes the chapter a conflict when the cloud text
// changed too; the local text a pulled one replaces is kept as a history version; and a
// push sends a text only over the cloud text this device last synced (else the next pull
// shows the conflict). A job reports at most ten chapter failures and their count, and
// stops after a few connection failures in a row. A pull refuses a cloud book of more
// than AppConfig::syncMaxChapters() volumes and chapters, cuts cloud names to
// BookManager::MAX_NAME_LENGTH, and leaves the book marked unfinished
// (OneBook::setPullUnfinished) until every cloud chapter was visited or the book leaves
// its deleted cloud copy (OneBook::forgetCloudCopy). A book marked so (a copy made for a
// cloud book is, from its making) is pulled with every text, and its mark goes only with
// a pull that took every chapter it can: a cloud text this program cannot read holds no
// book back (its chapter keeps the cloud's text where it is, see above).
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

    using SyncCompletion =
        std::function<void(const QSharedPointer<OneBook>& book, const QList<ConflictItem>& conflicts)>;
    using BookCompletion = std::function<void(const QSharedPointer<OneBook>& book)>;
    // How a fetched cloud text came: decoded; not had (not sent, unanswered or refused: a
    // later fetch may bring it); or answered with what no fetch here can take (it does not
    // decode, or is longer than a chapter holds).
    enum class TextFetch { Decoded, NotHad, Unreadable };
    using TextCompletion = std::function<void(TextFetch result, const QString& text, const QString& message)>;
    using ChapterCompletion = std::function<void(const UploadChap& reply, bool ok, const QString& message)>;

    // Pulls the book (with every chapter text when fullText is set, else only the texts of
    // chapters changed in the cloud), then pushes it; callers ask for one of the two. The
    // book is marked busy before this returns; the work runs on the pool, and completion
    // (when set) is called once, on a pool thread, with the conflicts the pull found (at
    // once, on the calling thread, while the program is closing). A push follows a pull
    // only when the pull ended without error lines. errorText not empty after the run:
    // it failed.
    static void syncCloudBook(const QSharedPointer<OneBook>& book, bool pull, bool push, bool fullText,
                              const SyncCompletion& completion);

    // The service's answer to a push of a book whose cloud book it no longer holds.
    static const QString CLOUD_BOOK_GONE;
    // Whether the book's last job, now ended, was a push the service refused because the
    // book's cloud copy was deleted (on another device): such a book reaches the cloud
    // again only as a new cloud book (OneBook::forgetCloudCopy, then a push), which the
    // author is asked for.
    static bool cloudCopyGone(const QSharedPointer<OneBook>& book);

    // The pull's merge, a job of its own: the volumes and chapters of cloudBook are matched
    // to local ones by cloud id (chapters over the whole book), missing ones are created,
    // the cloud order is applied unless something local is newer, records and text marks
    // are taken, and texts are fetched where the decision says so. Calls completion once
    // with the conflicts found, then marks the book idle.
    static void downloadBookChapters(const QSharedPointer<OneBook>& book, const UploadBook& cloudBook, bool fullText,
                                     const SyncCompletion& completion);
    // The text of an encoded cloud text (empty for an empty one). False, with the user's
    // message in error, for a text that does not decode or is longer than a chapter holds.
    static bool decodeCloudText(const QString& encoded, QString* text, QString* error);
    // Fetches and decodes one chapter text; the merge stores the texts it fetched in
    // batches, each over the text its decision saw. completion runs on the GUI thread, or
    // at once on the calling thread when nothing was sent (closing, no membership).
    static void downloadUserChapText(const UploadChap& cloudChap, const TextCompletion& completion);

    // The push: sends the book's structure (no texts, no image address) and, once the
    // service answered with the cloud ids, runs uploadUserSubs. The structure is sent once;
    // without an answer of the service's own the push fails and what it may have made is
    // remembered for the next sync to take over (LostPush). completion is called once: on
    // the GUI thread, on a pool thread, or at once while the program is closing.
    static void uploadCloudBook(const QSharedPointer<OneBook>& book, const BookCompletion& completion);
    // A pool job over the structure reply: writes the cloud ids back (pass 1), then, when
    // every record matched a local object, uploads one at a time the texts the service
    // asked for (pass 2), never the text of a chapter that was never written or pulled.
    static void uploadUserSubs(const QSharedPointer<OneBook>& book, const UploadBook& reply,
                               const BookCompletion& completion);
    // Encodes and uploads one chapter's current text with record (the service's record
    // of the chapter) filled from the chapter. completion gets the service's record of
    // the stored text; it runs on the GUI thread, or at once on the calling thread for a
    // failure found before sending ("程序退出" while closing).
    static void uploadUserChapter(const UploadChap& record, const QSharedPointer<OneChapter>& chapter,
                                  const ChapterCompletion& completion);
};
