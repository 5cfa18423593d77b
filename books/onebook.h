#pragma once

#include "books/bookdaomaster.h"
#include "books/bookitemdata.h"
#include "books/bookwork.h"

#include <QByteArray>
#include <QDateTime>
#include <QEnableSharedFromThis>
#include <QFile>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QImage>
#include <QPixmap>
#include <QAtomicPointer>
#include <QRecursiveMutex>
#include <QSharedPointer>
#include <QThread>
#include <QString>
#include <QVariant>

#include <functional>

class OneChapter;
class OneSubsection;

// The lock of a book's in-memory model: recursive, and it knows whether the calling
// thread holds it (heldByCurrentThread), which the structure edits ask before they take
// the writer lock (OneBook::writerMutex).
class ModelMutex
{
public:
    void lock()
    {
        mutex.lock();
        if (depth++ == 0) {
            owner.storeRelaxed(QThread::currentThreadId());
        }
    }
    void unlock()
    {
        if (--depth == 0) {
            owner.storeRelaxed(nullptr);
        }
        mutex.unlock();
    }
    bool heldByCurrentThread() const { return owner.loadRelaxed() == QThread::currentThreadId(); }

private:
    QRecursiveMutex mutex;
    int depth = 0; // changed only by the holder
    QAtomicPointer<void> owner;
};

// Where the chapter opened last sits in the catalogue's tree of volumes.
struct SelectGroup {
    bool found = false;
    qint64 subIndex = -1;  // position of its volume in the volume list
    qint64 chapIndex = -1; // position of the chapter in that volume's chapter list
};

// One open book file: its book messages (key/value rows of GvBookMsg, cached once read),
// its cover and its status record. Held through QSharedPointer by the bookshelf, the
// catalogue, the editor, the exports and the sync jobs, and by every work running on its
// file (BookWork); its connections close when the last holder lets it go, and a close
// waits for the work on the file. Every operation runs on the calling thread's connection.
//
// Threads: a book is used by the GUI thread, pool jobs and the TXT threads at once. The
// status record and the message cache have a lock each, held for one copy, lookup or
// change. Everything else the book keeps in memory (its volume list, its outline volume
// and the fields of its volume and chapter objects) is guarded by modelMutex(): take it
// for every read or change of those fields and for the whole of an iteration over a list.
// The model lock is never held across database work, event posting, a wait or another lock
// of the book: an operation that writes rows reads what it needs under the lock, does the
// database work without it, and then applies the outcome to the objects under it. Edits of
// the structure (the chains of volumes and chapters) take turns on the writer lock, which
// they hold from reading the links to applying the outcome (writerMutex()).
//
// Volumes: rows of GvSub of kind 0 (normal), 1 (related material, first in the list) and 2
// (the outline, never in the list). Their order is the chain of their subNext links, and
// every load of the list writes the chain back as the list orders it.
class OneBook : public QObject, public QEnableSharedFromThis<OneBook>
{
    friend class OneChapter;
    friend class OneSubsection;

public:
    explicit OneBook(const QString& path, QObject* parent = nullptr);
    ~OneBook() override;

    // Drops every thread's connection to the file once no work on it runs (BookWork),
    // waiting at most waitMs; the next access opens a new one. False, with nothing closed,
    // when work still runs then.
    bool close(int waitMs = BookWork::CLOSE_WAIT_MS);
    // Closes the book and renames its file to the path followed by ".del"; false when the
    // close or the rename failed.
    bool deleteBook(int waitMs = BookWork::CLOSE_WAIT_MS);
    const QFile* getFile() const;
    // The book file's table objects and raw statements.
    BookDaoMaster& getMaster();

    // JPEG bytes (quality 80) of the pixmap (GUI thread) or the image (any thread).
    static QByteArray pixmapToBytesArray(const QPixmap& pixmap);
    static QByteArray imageToBytesArray(const QImage& image);

    // Stores one book message; false (logged, the reason in error when given) when the row
    // could not be written. Inside a transaction of the calling thread on the book file the
    // remembered value changes only once the outermost level has committed the row
    // (TransUtil::afterCommit): a transaction that rolls back, its COMMIT refused too,
    // leaves what the book remembers as the file has it. Every typed setter below is this
    // with its key, and takes the same error.
    bool setBookMsg(const QString& key, const QVariant& value, QString* error = nullptr);
    // The book message, else defaultValue; remembered once read, the default too. Inside a
    // transaction of the calling thread on the book file it is read from the file (which
    // shows that thread what its transaction wrote) and not remembered.
    QVariant getBookMsg(const QString& key, const QVariant& defaultValue);

    QString getBookName();
    // Stores the name without the characters file systems reject (BookManager::fixFilename).
    bool setBookName(const QString& name, QString* error = nullptr);
    QString getProgress();
    bool setProgress(const QString& progress, QString* error = nullptr);
    QDateTime getUpdatedAt();
    bool setUpdatedAt(const QDateTime& time, QString* error = nullptr);
    QDateTime getYunUpdatedAt();
    bool setYunUpdatedAt(const QDateTime& time, QString* error = nullptr);
    QString getSubNamePrefix();
    bool setSubNamePrefix(const QString& prefix, QString* error = nullptr);
    QString getChapNamePrefix();
    bool setChapNamePrefix(const QString& prefix, QString* error = nullptr);
    int getSelectType();
    bool setSelectType(const int& type, QString* error = nullptr);
    qint64 getSelectSub();
    bool setSelectSub(const qint64& id, QString* error = nullptr);
    qint64 getSelectChap();
    bool setSelectChap(const qint64& id, QString* error = nullptr);
    qint64 getSelectOutline();
    bool setSelectOutline(const qint64& id, QString* error = nullptr);
    QDateTime getCreatedTime();
    bool setCreatedTime(const QDateTime& time, QString* error = nullptr);
    qint64 getYunId();
    bool setYunId(const qint64& id, QString* error = nullptr);
    float getFeePrice();
    bool setFeePrice(const float& price, QString* error = nullptr);
    QString getBookGroup();
    bool setBookGroup(const QString& group, QString* error = nullptr);
    bool setImageUrl(const QString& url, QString* error = nullptr);
    QString getIntroduction();
    bool setIntroduction(const QString& introduction, QString* error = nullptr);
    int getAutoDivider();
    bool setAutoDivider(const int& characters, QString* error = nullptr);
    qint64 getUserId();
    bool setUserId(const qint64& id, QString* error = nullptr);
    // The mark of a TXT import that has not finished (book message "txtImportUnfinished").
    bool isImportUnfinished();
    bool setImportUnfinished(bool unfinished, QString* error = nullptr);
    // The mark of a pull from the cloud that has not finished (book message "pullUnfinished").
    bool isPullUnfinished();
    bool setPullUnfinished(bool unfinished, QString* error = nullptr);
    // The cloud book whose deletion the author asked for when moving this book to the
    // recycle bin, until the service confirmed it (book message "cloudDeletePending"); 0
    // for none.
    qint64 getCloudDeletePending();
    bool setCloudDeletePending(qint64 cloudId, QString* error = nullptr);

    // The cover as an icon, the default cover when the book has none. GUI thread only: a
    // new icon is made from coverImage() at each call.
    QIcon getBookImage();
    // The cover decoded, the default cover when the book has none or its bytes do not
    // decode (isDefaultBookImage() is then true; the bytes stay stored); read from the file
    // once and cached; any thread.
    QImage coverImage();
    bool isDefaultBookImage() const;
    // Stores the image as a 120 x 160 JPEG cover; false for a null image or a failed write.
    // The decoded cover follows the file as the messages do. Any thread.
    bool setBookImage(const QImage& image);

    BookItemData getItemData() const;
    // Runs change on the status record under its lock; one call per consistent change.
    void updateItemData(const std::function<void(BookItemData&)>& change);

    // The lock of the in-memory volume and chapter model (see the class comment).
    ModelMutex& modelMutex();
    // The book file's writer lock (TransUtil::writerLock): every transaction on the file
    // takes it, and each structure edit (a volume or chapter inserted, moved, deleted or
    // brought back, a list loaded with its links rewritten) holds it from planning to
    // applying, so two edits never plan from the same links. Take it before the model lock,
    // never while holding that: an edit asked for under the model lock while another thread
    // holds the writer lock fails (logged, false or null) instead of waiting.
    QRecursiveMutex& writerMutex();

    // The moment one month before now, as an SQLite expression: the recycle bin keeps
    // chapters deleted since then.
    static const QString OVER_TIME_SQL;
    // The sum of the word counts of the live chapters outside the outline volume; cached
    // (never stored) until forced.
    qint64 getAllWordCount(bool force);
    // Removes the chapters deleted more than a month ago with all their text rows, then the
    // deleted normal volumes no chapter row refers to any more. Failures are only logged.
    void deleteOverTimeRecycle();
    // The book's cloud status: nothing when it is not in the cloud, else InStep with
    // LocalNewer (something local is newer), CloudNewer (something in the cloud is newer)
    // and, with the volumes loaded, TextPending (a chapter without a local text time).
    // Computed when forced, when the cached value is empty, or when a volume wrote its row
    // since; from the loaded volumes, else with two aggregate queries.
    CloudState getCloudStatus(bool force);
    // Unlinks the book from its cloud copy (deleted on another device): the book, every
    // volume and every chapter lose their cloud ids and cloud marks, in the file and in the
    // loaded objects, so the next push makes a new cloud book of it; the mark of a pull
    // that never finished goes too. False (logged) when the file could not be written;
    // then nothing changed.
    bool forgetCloudCopy();
    // Caches value without computing (the bookshelf sets Failed after a failed job).
    void setCloudStatus(CloudState value);

    // The numeral characters of titles; a character's digit value is its position mod 11.
    static const QString CHINESE_NUM;
    // n in Chinese numerals: 10 is 一十, 10001 一万零一, -105 负一百零五.
    static QString int2chineseNum(int n);
    // The number a run of digits or numerals in a title stands for. Leading other
    // characters are passed over and the first one after the run ends it. A run that
    // starts with ASCII digits reads them (0 beyond the int range), passing over numerals;
    // one that starts with a numeral reads a Chinese numeral (十二万 120000, 二〇二四 2024),
    // passing over ASCII digits.
    static int getTitleNum(const QString& run);
    // The value of a unit character (十 10, 百/佰 100, 千/仟 1000, 万, 亿), else -1.
    static int chineseDanWei(QChar c);
    // The volume or chapter title pattern with "%n" replaced by n in digits and "%N" by n
    // in numerals.
    QString makeSubPrefix(qint64 n);
    QString makeChapPrefix(qint64 n);
    // The title of a new volume: one more than the highest number in the volume titles.
    QString getNewSubPrefix();
    // The title of a new chapter of the volume, numbered likewise; "新建章节" for null.
    QString getNewChapPrefix(const QSharedPointer<OneSubsection>& volume);
    // The same for the volume at that list position; "新建章节" unless 0 < index < size.
    QString getNewChapPrefix(qint64 index);

    // The volume list loaded anew: the live volumes of kinds 0 and 1 in the order of their
    // links, which are then rewritten to follow it, and every volume's chapter chain too.
    QList<QSharedPointer<OneSubsection>>& getSubs();
    // The volume list, loaded on first use; with resort the cached list is first reordered
    // by the volumes' links (nothing written). Hold modelMutex() while using it; call it
    // once before taking that lock, since a first call loads the list under the writer
    // lock (under the model lock it loads without rewriting the links).
    QList<QSharedPointer<OneSubsection>>& getCacheSubs(bool resort);
    // Writes the list order into the volumes' links and has every volume, the outline
    // included, rewrite its chapter links. Only changed links are written.
    void resetSubOrder();
    // A new volume object for the row, bound to this book (which must be held by a
    // QSharedPointer for the volume to reach it).
    QSharedPointer<OneSubsection> getOneSubsection(const GvSub& row);
    // The outline volume, loaded on first request; null when the file has none.
    QSharedPointer<OneSubsection>& getOutlineSub();
    // The related-material volume, else the first volume, else null.
    QSharedPointer<OneSubsection> getRelateSub();
    // The outline volume or the volume of the list with that id, else null.
    QSharedPointer<OneSubsection> findSubById(qint64 id);
    // Creates a normal volume after list position index (-1: in front of the first; any
    // index for an empty list) and returns it; null (logged) on failure or for an index
    // outside the list. updatedAt is yunUpdatedAt when that is valid, else now.
    QSharedPointer<OneSubsection> insertSubsectionToNext(const qint64& index, const QString& name, qint64 yunId,
                                                         QDateTime yunUpdatedAt);
    // Moves the volume at position from in front of the volume now at position to (to equal
    // to the list size: to the end) and stamps its updatedAt; true without writing when it
    // already stands there. False (logged) on failure, with list and links unchanged.
    bool moveSubsection(const qint64& from, const qint64& to);
    // The volumes holding chapters in the recycle bin: the outline first when it has some,
    // volumes of the list, and fresh objects for volumes that are in the recycle bin too.
    QList<QSharedPointer<OneSubsection>> getHasDeletedChaptersSubs();
    // The chapter the book messages selectType, selectSub, selectChap and selectOutline
    // name, or null.
    QSharedPointer<OneChapter> checkSelectChapter();
    // Where that chapter sits in the volume list ({false, -1, -1} for the outline or when
    // its volume is gone; chapter position 0 when only the chapter is gone).
    SelectGroup checkSelectGroup();

private:
    // A copy of the volume list, loaded when it is not yet.
    QList<QSharedPointer<OneSubsection>> takeSubs();
    // The position of the volume with that id in subs, or -1.
    qsizetype indexOfSub(const QList<QSharedPointer<OneSubsection>>& subs, qint64 id);
    // The loaded volume objects (outline included) with that id; loads nothing.
    QList<QSharedPointer<OneSubsection>> loadedSubs(qint64 id);
    // The cloud status computed from the book's own times and the file's volume and
    // chapter rows, without loading them.
    CloudState fileCloudStatus();
    // Has the next getCloudStatus compute anew (a volume wrote its row).
    void markCloudStatusDirty();

    QFile file;
    BookDaoMaster master;
    bool subsLoaded = false;
    QList<QSharedPointer<OneSubsection>> cacheSubs;
    QSharedPointer<OneSubsection> outlineSub;
    BookItemData itemData;
    bool cloudStatusDirty = false; // guarded by itemDataMutex, as itemData
    QHash<QString, QVariant> bookMsgCache;
    // Values given to bookMsgCache by setBookMsg so far; guarded by bookMsgMutex. A read of
    // the file remembers its value only when none came meanwhile (it may be older).
    quint64 bookMsgStores = 0;
    // Per chapter id, how many texts were stored through this book object (any object of
    // the chapter); guarded by modelLock. See OneChapter::textGeneration.
    QHash<qint64, qint64> textGenerations;
    mutable QMutex itemDataMutex;
    QMutex bookMsgMutex;
    ModelMutex modelLock;
};

// Holds a book's modelMutex() for its own life, and the book with it; holds nothing for a
// null book (a volume or chapter whose book is gone has nothing left to guard).
class ModelLocker
{
public:
    explicit ModelLocker(QSharedPointer<OneBook> book);
    ~ModelLocker();
    Q_DISABLE_COPY_MOVE(ModelLocker)

private:
    const QSharedPointer<OneBook> book;
};

// Holds a book's writerMutex() for its own life when it could take it: not for a null
// book, and not when the lock is another thread's while the calling thread holds the
// model lock (that thread may be waiting for the model lock to finish its edit). Structure
// edits throw then (requireLocked), loads skip rewriting the links.
class WriterLocker
{
public:
    explicit WriterLocker(OneBook* book);
    ~WriterLocker();
    Q_DISABLE_COPY_MOVE(WriterLocker)

    bool isLocked() const { return book != nullptr; }
    // Throws the failure's text unless the lock is held.
    void requireLocked() const;

private:
    OneBook* book = nullptr; // set while the lock is held
};
