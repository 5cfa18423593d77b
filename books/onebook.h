#pragma once

#include "books/bookdaomaster.h"
#include "books/bookitemdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>

// One open book file: its book messages (key/value rows of GvBookMsg, cached once read),
// its cover and its status record. Held through QSharedPointer by the bookshelf, the
// catalogue, the editor, the exports and the sync jobs; its connections close when the
// last holder lets it go. Every operation runs on the calling thread's connection.
//
// Threads: a book is used by the GUI thread, pool jobs and the TXT threads at once. The
// status record and the message cache have a lock each, held for one copy, lookup or
// change. Everything else the book keeps in memory (its volume list, its outline volume
// and the fields of its volume and chapter objects) is guarded by modelMutex(): take it
// for every read or change of those fields and for the whole of an iteration over a list.
// No lock of the book is ever held across database work, event posting, a wait or another
// lock of the book: an operation that writes rows reads what it needs under the lock, does
// the database work without it, and then applies the outcome to the objects under it.
class OneBook : public QObject
{
public:
    explicit OneBook(const QString& path, QObject* parent = nullptr);
    ~OneBook() override;

    // Drops every thread's connection to the file; the next access opens a new one.
    void close();
    // Closes the book and renames its file to the path followed by ".del".
    bool deleteBook();
    const QFile* getFile() const;
    // The book file's table objects and raw statements.
    BookDaoMaster& getMaster();

    // JPEG bytes (quality 80) of the pixmap.
    static QByteArray pixmapToBytesArray(const QPixmap& pixmap);

    // Stores one book message; false (logged) when the row could not be written.
    bool setBookMsg(const QString& key, const QVariant& value);
    // The book message, else defaultValue; remembered once read, the default too.
    QVariant getBookMsg(const QString& key, const QVariant& defaultValue);

    QString getBookName();
    // Stores the name without the characters file systems reject (BookManager::fixFilename).
    bool setBookName(const QString& name);
    QString getProgress();
    bool setProgress(const QString& progress);
    QDateTime getUpdatedAt();
    bool setUpdatedAt(const QDateTime& time);
    QDateTime getYunUpdatedAt();
    bool setYunUpdatedAt(const QDateTime& time);
    QString getSubNamePrefix();
    bool setSubNamePrefix(const QString& prefix);
    QString getChapNamePrefix();
    bool setChapNamePrefix(const QString& prefix);
    int getSelectType();
    bool setSelectType(const int& type);
    qint64 getSelectSub();
    bool setSelectSub(const qint64& id);
    qint64 getSelectChap();
    bool setSelectChap(const qint64& id);
    qint64 getSelectOutline();
    bool setSelectOutline(const qint64& id);
    QDateTime getCreatedTime();
    bool setCreatedTime(const QDateTime& time);
    qint64 getYunId();
    bool setYunId(const qint64& id);
    float getFeePrice();
    bool setFeePrice(const float& price);
    QString getBookGroup();
    bool setBookGroup(const QString& group);
    bool setImageUrl(const QString& url);
    QString getIntroduction();
    bool setIntroduction(const QString& introduction);
    int getAutoDivider();
    bool setAutoDivider(const int& characters);
    qint64 getUserId();
    bool setUserId(const qint64& id);

    // The cover as an icon, the default cover when the book has none (GUI thread).
    QIcon getBookImage();
    bool isDefaultBookImage() const;
    // Stores the pixmap as a 120 x 160 JPEG cover; false for a null pixmap or a failed write.
    bool setBookImage(const QPixmap& pixmap);

    BookItemData getItemData() const;
    // Runs change on the status record under its lock; one call per consistent change.
    void updateItemData(const std::function<void(BookItemData&)>& change);

    // The lock of the in-memory volume and chapter model (see the class comment).
    QRecursiveMutex& modelMutex();

private:
    QFile file;
    BookDaoMaster master;
    BookItemData itemData;
    QHash<QString, QVariant> bookMsgCache;
    mutable QMutex itemDataMutex;
    QMutex bookMsgMutex;
    QRecursiveMutex modelLock;
};
