#pragma once

#include "books/cloudstate.h"
#include "store/book/gvchapter.h"
#include "store/book/gvtext.h"

#include <QByteArray>
#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWeakPointer>

class OneBook;
class OneSubsection;

// One chapter of an open book (an outline entry is a chapter of the outline volume): its
// GvChapter row, which every changing setter writes back at once, its encrypted text with
// word count and MD5, its history versions and its way into and out of the recycle bin.
// Made by OneSubsection::getOneChapter; held by shared pointers (volume lists, editor tabs,
// search results, sync jobs). Its volume and its book are held weakly.
//
// Text: the current text is the GvText row textId, stored as the AES-256 blob of its UTF-8
// bytes under the chapter-text key, at most MAX_CHAPTER_LENGTH UTF-16 units; md5 is the
// upper-case MD5 of the blob. Other GvText rows of the chapter are history versions.
//
// Fields are read and changed under the book's modelMutex(); see OneBook.
class OneChapter : public GvChapter, public QEnableSharedFromThis<OneChapter>
{
    friend class OneSubsection;

public:
    static constexpr int MAX_CHAPTER_LENGTH = 60000;
    // Text rows kept per chapter, the current one included; members keep four times as many.
    static constexpr int DEFAULT_MAX_HISTORY_COUNT = 8;

    OneChapter(const GvChapter& row, const QWeakPointer<OneBook>& book, const QWeakPointer<OneSubsection>& volume);
    ~OneChapter() override;

    // Writes the whole row, first stamping updatedAt with now when stamp is set. A failure
    // is logged; inside a transaction it is thrown on so the transaction rolls back.
    void updateThis(bool stamp);
    // Writes that one column (and updatedAt, stamped with now, when stamp is set); the
    // setters use it, so they never undo what another thread wrote to other columns.
    void updateColumn(const QString& column, bool stamp);
    // A copy of the fields, taken under the model lock.
    GvChapter row() const;

    // Null once the volume or the book object is gone.
    QSharedPointer<OneSubsection> getOneSubsection() const;
    QSharedPointer<OneBook> getOneBook() const;
    // Links the chapter to another volume of its own book and takes that volume's id;
    // false, changing nothing, for a volume of another book or a null one.
    bool setOneSubsection(const QSharedPointer<OneSubsection>& volume);

    // Setters write their column only when the value changes (numbers as 64-bit integers,
    // date-times in milliseconds, texts exactly). setName stores the name without
    // \ / : * ? " < > | and, like setSubId, stamps updatedAt.
    void setName(const QString& name);
    void setSubId(const QVariant& subId);
    void setCount(const QVariant& count);
    void setSelection(const QVariant& selection);
    void setNextId(const QVariant& nextId);
    void setYunId(const QVariant& yunId);
    void setMd5(const QString& md5);
    void setYunMd5(const QString& yunMd5);
    void setYunUpdatedAt(const QDateTime& time);
    void setYunTextUpdatedAt(const QDateTime& time);
    void setTextUpdatedAt(const QDateTime& time);

    // The current blob; empty when the chapter has none. ok (when given) turns false when
    // the row could not be read or is missing.
    QByteArray getTextBytes(bool* ok = nullptr);
    // The text of a blob: a null string for an empty blob, and also for one that does not
    // decrypt to UTF-8 (a wrong key, damaged bytes), which sets ok (when given) to false.
    static QString bytesToText(const QByteArray& bytes, bool* ok = nullptr);
    // The current text; ok (when given) false when it could not be read or decrypted, so a
    // caller never mistakes an unreadable chapter for an empty one.
    QString getText(bool* ok = nullptr);
    // The word count: a run of printable ASCII counts 1, ASCII whitespace, U+3000 and
    // U+2014 count 0, every other UTF-16 unit 1.
    static qint64 getChineseCount(const QString& text);
    // Stores a new current text (cut to MAX_CHAPTER_LENGTH), its count (an invalid count is
    // computed) and its time (invalid: now) in one transaction; updatedAt stays. False
    // (logged) on failure; see lastError().
    bool setText(const QString& text, const QVariant& count, const QDateTime& time);

    // The text generation: how many texts were stored for this chapter through its book
    // object, by any object of the chapter (0 before the first). A writer that shows the
    // text, such as an editor, reads it before reading the text and later stores with
    // storeText, so a text stored meanwhile by someone else is never overwritten by one
    // built on the older text.
    qint64 textGeneration() const;
    enum class TextStore { Stored, Failed, Superseded };
    // A base that matches every generation (an unconditional store, as setText).
    static constexpr qint64 ANY_GENERATION = -1;
    // setText for a text built on the stored text of generation base: Superseded, writing
    // nothing, when another text was stored since. The check and the store happen under the
    // file's write lock, so they are ordered with every other store. On Failed, error
    // (when given) receives the reason; on Stored, generation (when given) the new one.
    // Inside a caller's transaction the chapter takes the new figures and generation only
    // when that transaction commits; one that rolls back leaves both as the file has them.
    TextStore storeText(const QString& text, const QVariant& count, const QDateTime& time, qint64 base,
                        QString* error = nullptr, qint64* generation = nullptr);

    // Adds a history version, then removes the oldest versions beyond max text rows of the
    // chapter (the current one counts and is never removed). Not one transaction: a failed
    // removal keeps the new version. On failure error (when given) receives the reason.
    bool saveHistory(const QByteArray& bytes, const qint64& count, const QString& md5, const int& max,
                     QString* error = nullptr);
    // The same from a plain text (cut, counted when count is invalid, encrypted).
    bool saveHistory(const QString& text, const QVariant& count, const int& max, QString* error = nullptr);
    // The same from the current text.
    bool saveHistory(const int& max, QString* error = nullptr);
    // Before text takes the current text's place: keeps the current text as a history
    // version (max as above), unless the chapter holds none or holds that same text. False
    // (logged, the reason in error when given) when the current text could not be read or
    // kept: then nothing may replace it.
    bool keepReplacedText(const QString& text, int max, QString* error = nullptr);
    // The history versions, newest first; never the current text row.
    QList<QSharedPointer<GvText>> getAllHistory();

    // Into the recycle bin: isDelete, cloud marks cleared, updatedAt now; its predecessor
    // links to its successor, in the file and in the loaded chapter list.
    bool deleteThisChapter();
    // Removes the chapter row and every text row of it, relinking like deleteThisChapter.
    bool deleteThisChapterCompletely();
    // Out of the recycle bin into the volume with id target (invalid: its own subId), as a
    // second chain end (nextId -1); the caller puts it into the live list and has the links
    // rewritten. Its own volume comes out of the recycle bin with it.
    bool recoverDeletedThisChapter(const QVariant& target);

    // The book file's last failed raw statement.
    QString lastError() const;

    // Stores those columns of row (all for none) as this chapter's row; throws the failure's text.
    void writeRow(GvChapter& row, const QStringList& columns) const;
    // The chapter's fields changed: its volume computes its status anew.
    void rowChanged() const;

    // The cloud status of a chapter row: InStep when md5, the record times and the text
    // times all equal their cloud marks; else R | T, R being LocalNewer when the record is
    // newer locally, CloudNewer when it is newer in the cloud, InStep when the record times
    // are equal, and T CloudNewer when the text is newer in the cloud, else LocalNewer; plus
    // TextPending without a local text time. CLOUD_TEXT_NOT_PULLED (21) is a chapter pulled
    // from the cloud whose text has not arrived yet.
    static CloudState getCloudStatus(const GvChapter& chapter);
    // The same, nothing when the volume or the book is gone or the book is not in the cloud.
    CloudState getCloudStatus();

private:
    // Text cut to MAX_CHAPTER_LENGTH without splitting a surrogate pair.
    static QString cutText(const QString& text);
    // Blob and MD5 of a cut text; throws when a non-empty text gives no blob.
    static QByteArray encryptText(const QString& text);
    // Has the loaded chapters of the chapter's volume that link to this chapter link to
    // next instead, as the relinking statement did in the file.
    void relinkLoadedPredecessors(const QSharedPointer<OneBook>& book, qint64 subId, qint64 id, qint64 next);

    QWeakPointer<OneBook> book;
    QWeakPointer<OneSubsection> volume;
};
