#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// A chapter of a cloud book as the double keeps it. Times in ms since the epoch.
struct CloudChapterCopy {
    qint64 id = 0;
    QString name;
    qint64 length = 0;
    // The MD5 the uploading client sent with the text, kept as it came.
    QString md5;
    int selection = 0;
    qint64 updatedAt = 0;
    qint64 textUpdatedAt = 0;
    // The encoded text exactly as uploaded; empty until a text arrives.
    QString text;
};

// A volume of a cloud book; id -1 is the related material, -2 the outline.
struct CloudVolumeCopy {
    qint64 id = 0;
    QString name;
    qint64 updatedAt = 0;
    QList<CloudChapterCopy> chapters;
};

struct CloudBookCopy {
    qint64 id = 0;
    qint64 userId = 0;
    QString name;
    QString image;
    QString progress;
    QString group;
    QString introduction;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    QList<CloudVolumeCopy> volumes;
};

// The double's cloud copies of books, of every user: what the cloud book endpoints read
// and change. Several clients (book files) of one user meet here, so a copy holds all
// that was uploaded from any of them: an upload changes the records it names, keeps the
// ones it leaves out and deletes nothing.
//
// A structure upload: a book, volume or chapter with id 0 (or an id the store does not
// have) is new and gets a new id; the related material (-1) and the outline (-2) keep
// theirs. A book's or volume's name and time are taken when the sent updatedAt is not
// earlier than the stored one. The sent order of volumes becomes the cloud order, volumes
// not sent following in the order they had.
//
// A chapter record the upload changes is new or has a sent updatedAt later than the stored
// one; its name, time and selection are taken. A record the upload does not change keeps
// its place (its volume and its place there), so an upload from a client that has not
// pulled undoes no other client's order. A changed chapter sent in the volume it is in
// keeps its place too while the upload has it beside the same unchanged chapter as the
// cloud (before or after it), and in the cloud's order among the changed chapters kept
// between the same unchanged ones (of two the upload swapped, the one sent first moves):
// a rename, not a move. Every other changed chapter goes where it was sent, in front of
// the next chapter sent that stands in its volume, or last. Chapter texts and their marks
// (md5, chapLength, textUpdatedAt) change only through a text upload.
class DoubleCloud
{
public:
    // Whether the reply to a structure upload asks for a chapter's text; stored is null
    // for a new chapter. Unset: a new chapter, or one whose sent md5 differs from the
    // stored one while its sent textUpdatedAt is later.
    std::function<bool(const QJsonObject& sent, const CloudChapterCopy* stored)> canUpload;

    // The user's books as cloud book list entries.
    QJsonArray bookList(qint64 userId) const;
    // The user's book as a structure record (volumes and chapter records, no texts); none
    // when the user has no such book.
    std::optional<QJsonObject> bookRecord(qint64 userId, qint64 bookId) const;
    // Takes a structure upload of the user; the reply (the book with the sent volumes and
    // chapters: ids assigned, positions echoed, canUpload per chapter), or none with the
    // reason in error.
    std::optional<QJsonObject> upload(qint64 userId, const QJsonObject& sent, QString* error);
    // The user's chapter record, with its text when asked; none when there is no such chapter.
    std::optional<QJsonObject> chapterRecord(qint64 userId, qint64 chapId, bool withText) const;
    // Stores a chapter's encoded text with the sent record's md5, chapLength, selection and
    // textUpdatedAt; the stored record, or none when the user has no such chapter.
    std::optional<QJsonObject> uploadText(qint64 userId, const QJsonObject& sent, const QString& encoded);
    // Deletions by the ids of the records ("bookId", "subId", "chapId"); ids nobody has
    // are passed over. False, deleting nothing, when a record names another user's.
    bool deleteBooks(qint64 userId, const QJsonArray& records);
    bool deleteVolumes(qint64 userId, const QJsonArray& records);
    bool deleteChapters(qint64 userId, const QJsonArray& records);

    // By book id.
    QMap<qint64, CloudBookCopy> books;

private:
    friend class DoubleStateFile;
    bool wantsText(const QJsonObject& sent, const CloudChapterCopy* stored) const;
    // Whether a record names, under key, a book, volume or chapter of a user other than userId.
    bool namesOthers(qint64 userId, const QJsonArray& records, const char* key) const;

    qint64 m_nextId = 1;
};
