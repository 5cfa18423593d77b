/*
 * Finds, checks, opens, creates and lists the book files of a user, which are SQLite databases in
 * one folder per user. Opening first inspects the file over a separate short-lived connection and
 * makes a OneBook only when no fault is found. Creation reserves a new file, makes its tables and
 * fills it in a transaction; a failure discards the file and gives a null book. BookWork counts
 * span these steps so that a close elsewhere can wait for them. The random name generator is
 * shared by the whole process under a mutex.
 */
#include "books/bookmanager.h"

#include "books/bookschema.h"
#include "books/bookwork.h"
#include "books/createbookfromtxtthread.h"
#include "books/onebook.h"
#include "books/outputbooktxtthread.h"
#include "core/appconfig.h"
#include "core/constants.h"
#include "store/dbutil.h"
#include "store/transutil.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The minimal-standard linear congruential generator of book file names, one per process.
constexpr qint64 RAND_MODULUS = 2147483647;
// Guards randState; nextRand does not lock it itself.
QMutex randMutex;
qint64 randState = 0; // 0: not seeded yet

// Brings a seed into the generator's range. Zero is replaced by 1, because a multiplicative
// generator would stay at zero and zero also marks the unseeded state: 2147483647 leaves remainder
// 0 and so becomes 1.
qint64 seedFrom(qint64 value)
{
    const qint64 seed = value % RAND_MODULUS;
    return seed == 0 ? 1 : seed;
}

// Advances the generator; the caller holds randMutex.
qint64 nextRand()
{
    if (randState == 0) {
        randState = seedFrom(QDateTime::currentSecsSinceEpoch());
    }
    // The state stays below 2^31, so the product fits easily in 64 bits before the remainder is
    // taken. From 1 the states run 48271, then 182605794.
    randState = randState * 48271 % RAND_MODULUS;
    return randState;
}

// Both slashes are in the set, so a name stripped of these characters cannot reach into another
// folder.
const QString PATH_FORBIDDEN = QStringLiteral("\\/:*?\"<>|");
// Counted in UTF-8 bytes, not characters. Common Linux file systems allow 255 bytes in a name,
// which leaves room for an added number or extension.
constexpr int PATH_COMPONENT_BYTES = 200;

bool isPathEdge(QChar c)
{
    return c.isSpace() || c == QLatin1Char('.');
}

// Strips blanks and dots from both ends and keeps those inside: " ..a.b. " becomes "a.b". A name
// made only of them, such as "..", comes out empty, which the caller has to handle.
QString trimPathEdges(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && isPathEdge(name.at(begin))) {
        ++begin;
    }
    while (end > begin && isPathEdge(name.at(end - 1))) {
        --end;
    }
    return name.mid(begin, end - begin);
}

// The longest start of name that takes at most maxBytes in UTF-8, never splitting a character.
QString utf8Prefix(const QString& name, int maxBytes)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < name.size()) {
        // A surrogate pair is two QChars but one character of 4 bytes, so it is taken or left as a
        // whole. A lone surrogate counts as 3 bytes.
        const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : name.at(i).unicode();
        const int length = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        // With a limit of 200, Chinese characters of 3 bytes each stop after 66 (198 bytes), as
        // the 67th would make 201.
        if (bytes + length > maxBytes) {
            break;
        }
        bytes += length;
        i += pair ? 2 : 1;
    }
    return name.left(i);
}

} // namespace

// Chapter titles of the default outline in reading order; createOneBook walks the list backwards
// to link them.
const QStringList BookManager::OUTLINES = {
    QStringLiteral("主线"), QStringLiteral("辅线"), QStringLiteral("支线"), QStringLiteral("事件线"),
    QStringLiteral("感情线"), QStringLiteral("身世线"), QStringLiteral("事业线"), QStringLiteral("伙伴线"),
    QStringLiteral("明线"), QStringLiteral("暗线"),
};

// An invalid QVariant, used for the values a new row does not have yet, such as its id.
const QVariant BookManager::null;

// The tables a file must already have for openOneBook to accept it, and that makeBookFile confirms
// after making them.
const QStringList BookManager::CORE_TABLES = {
    QStringLiteral("GvBookMsg"), QStringLiteral("GvSub"), QStringLiteral("GvChapter"), QStringLiteral("GvText"),
};

// Must stay below CORE_TABLES: static objects of one source file are initialised in order of
// definition, and this list is built from that one.
const QStringList BookManager::ALL_TABLES = CORE_TABLES
    + QStringList{QStringLiteral("DB_META"), QStringLiteral("GvRecord"), QStringLiteral("QuickInput")};

// Each character takes two draws, the first choosing digit, capital or small letter and the second
// the character itself. After seeding with 1 the draws 48271 and 182605794 give kind 1 and offset
// 20, so the text starts with "U".
QString BookManager::randString(int n)
{
    QString out;
    // Held for the whole text, so that two threads do not share out one sequence between them and
    // a seeded run stays repeatable.
    QMutexLocker locker(&randMutex);
    for (int i = 0; i < n; ++i) {
        const qint64 kind = nextRand() % 3;
        const qint64 pick = nextRand();
        if (kind == 1) {
            out += QChar(char16_t(u'A' + pick % 26));
        } else if (kind == 2) {
            out += QChar(char16_t(u'a' + pick % 26));
        } else {
            out += QChar(char16_t(u'0' + pick % 10));
        }
    }
    return out;
}

// The same seed makes the following randString calls give the same texts, as long as no other
// caller draws in between.
void BookManager::seedRandString(qint64 seed)
{
    QMutexLocker locker(&randMutex);
    randState = seedFrom(seed);
}

// Makes the user's folder if needed, but not the file. The path is free only at the moment of the
// check; makeBookFile settles the matter by creating the file exclusively.
QString BookManager::getCanNewBookPath(const qint64& userId)
{
    const QString folder = userFolder(userId);
    QDir().mkpath(folder);
    QString path;
    do {
        path = folder + randString(5) + QStringLiteral(".gvb");
    } while (QFileInfo::exists(path));
    return path;
}

// Removes the forbidden characters and nothing else: control characters and dots at the ends stay,
// and the result may be empty. fixPathComponent deals with those.
QString BookManager::fixFilename(const QString& name)
{
    QString out = name;
    out.removeIf([](QChar c) { return PATH_FORBIDDEN.contains(c); });
    return out;
}

QString BookManager::cutName(const QString& name)
{
    if (name.size() <= MAX_NAME_LENGTH) {
        return name;
    }
    // The limit counts QChars. When the last one kept would be the first half of a surrogate pair,
    // it is dropped too, so the result is one shorter rather than ending in half a character.
    return name.left(name.at(MAX_NAME_LENGTH - 1).isHighSurrogate() ? MAX_NAME_LENGTH - 1 : MAX_NAME_LENGTH);
}

QString BookManager::fixPathComponent(const QString& name)
{
    QString out = fixFilename(name);
    out.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // Trimmed before the cut so that blanks at the ends use up none of the bytes, and again after
    // it because the cut can leave a blank or dot at the new end.
    out = trimPathEdges(utf8Prefix(trimPathEdges(out), PATH_COMPONENT_BYTES));
    return out.isEmpty() ? QStringLiteral("未命名") : out;
}

// Gives a name not yet in taken and adds it there, so the caller passes the same set for all names
// of one folder.
QString BookManager::freePathComponent(const QString& name, QSet<QString>& taken)
{
    const QString base = fixPathComponent(name);
    QString candidate = base;
    // Compared case-folded, since some file systems treat "Book" and "book" as one file. With
    // "book" taken, "Book" becomes "Book (2)", then "Book (3)".
    for (int n = 2; taken.contains(candidate.toCaseFolded()); ++n) {
        candidate = base + QStringLiteral(" (%1)").arg(n);
    }
    taken.insert(candidate.toCaseFolded());
    return candidate;
}

QByteArray BookManager::SAVE_PASSWORD()
{
    return AppConfig::chapterKey();
}

// Returns null when the file is missing or its structure is faulty. The check comes before the
// book object exists, so a refused file gets no OneBook and no tables added.
QSharedPointer<OneBook> BookManager::openOneBook(const QFile& file)
{
    const QString path = file.fileName();
    qDebug() << "BookManager::openOneBook:" << path;
    const QString fault = bookFileFault(path, CORE_TABLES, false);
    if (!fault.isEmpty()) {
        qWarning("BookManager::openOneBook: %s is not opened: %s", qPrintable(path), qPrintable(fault));
        return QSharedPointer<OneBook>();
    }
    QSharedPointer<OneBook> book(new OneBook(path));
    // The check above asks for the core tables only, so this is where a missing GvRecord or
    // QuickInput gets made.
    checkTables(book->getMaster());
    // A job that never finished left the book marked: it reports as that job failed.
    const auto unfinished = [&book](const QString& operation) {
        book->updateItemData([&operation](BookItemData& data) {
            data.operation = operation;
            data.errorText = QStringLiteral("● %1未完成，书中内容可能不全\n").arg(operation);
        });
    };
    // The import mark wins when both are set, as the record has room for one operation.
    if (book->isImportUnfinished()) {
        unfinished(QStringLiteral("导入TXT"));
    } else if (book->isPullUnfinished()) {
        unfinished(QStringLiteral("拉取云端"));
    }
    return book;
}

QSharedPointer<OneBook> BookManager::newBookFile(const QString& path)
{
    // Work on the file counts from before it exists until its book object holds it.
    BookWork making(path);
    // The count is handed on so that a failure inside can end it before waiting for the file to
    // fall idle.
    return makeBookFile(path, making);
}

QSharedPointer<OneBook> BookManager::makeBookFile(const QString& path, BookWork& work)
{
    // The only place a book file comes into being: an empty file is an empty database.
    QFile created(path);
    // NewOnly makes the creation fail if another thread or process made the file after the exists
    // check. Either way null is returned and the existing file is left untouched, not discarded.
    if (QFileInfo::exists(path) || !created.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return QSharedPointer<OneBook>();
    }
    created.close();
    QSharedPointer<OneBook> book;
    // Tried before the book object is made, so the discard here runs with a null book.
    if (!DBUtil::getDatabase(path).isOpen()) {
        discardNewFile(book, work, path);
        return book;
    }
    book.reset(new OneBook(path));
    try {
        BookDaoMaster& master = book->getMaster();
        TransUtil::transaction(path, [&master] {
            checkTables(master);
            // checkTable logs its own failures: the tables are looked for afterwards.
            for (const QString& table : CORE_TABLES) {
                // Throwing inside the transaction makes a missing table a failure of the whole
                // creation instead of leaving a book without it.
                if (!master.execSql(QStringLiteral("select 1 from sqlite_master where type='table' and name=?"), {table})
                         .next()) {
                    throw QStringLiteral("表 %1 创建失败").arg(table);
                }
            }
        });
    } catch (const QString& error) {
        qCritical() << "BookManager::newBookFile:" << error;
        // This also resets book, so the return below hands out null.
        discardNewFile(book, work, path);
    }
    return book;
}

// Makes a book file under a fresh random name and fills it in one transaction. With skeletonOnly
// it holds just the outline and the related material, ready for volumes from elsewhere; otherwise
// it also gets a first volume with a prologue and the ten outline chapters.
QSharedPointer<OneBook> BookManager::createOneBook(const QString& name, const qint64& userId, const QImage& cover,
                                                   const QString& group, const bool& skeletonOnly,
                                                   const qint64& yunId, const QString& subPrefix,
                                                   const QString& chapPrefix)
{
    const QString path = getCanNewBookPath(userId);
    // Making and filling the new file is work on it, counted until the caller holds the book.
    BookWork filling(path);
    QSharedPointer<OneBook> book = makeBookFile(path, filling);
    if (!book) {
        qCritical() << "BookManager::creteOneBook:" << QStringLiteral("书籍文件创建失败");
        return QSharedPointer<OneBook>();
    }
    try {
        BookDaoMaster& master = book->getMaster();
        TransUtil::transaction(path, [&] {
            // The setters report failure by returning false. This turns that into a throw naming
            // the key, which leaves the transaction and discards the file.
            auto stored = [](bool ok, const char* key) {
                if (!ok) {
                    throw QStringLiteral("书籍信息 %1 写入失败").arg(QLatin1String(key));
                }
            };
            stored(book->setUserId(userId), "userId");
            stored(book->setBookName(name), "bookName");
            if (!cover.isNull()) {
                stored(book->setBookImage(cover), "bookImage");
            }
            stored(book->setSelectType(0), "selectType");
            stored(book->setCreatedTime(QDateTime::currentDateTime()), "createdTime");
            stored(book->setYunId(yunId), "yunId");
            // A copy of a cloud book is empty until its pull completes, and says so from the
            // start: however the pull is cut, the book is never taken as in step.
            if (yunId > 0) {
                stored(book->setPullUnfinished(true), "pullUnfinished");
            }
            stored(book->setFeePrice(0.0f), "feePrice");
            stored(book->setBookGroup(group), "bookGroup");
            // A local book is new now, so it sorts first by update time; a cloud copy stays
            // older than its cloud book until the sync brings the cloud's time.
            stored(book->setUpdatedAt(yunId == 0 ? QDateTime::currentDateTime() : QDateTime()), "updatedAt");
            if (!subPrefix.isEmpty()) {
                stored(book->setSubNamePrefix(subPrefix), "subNamePrefix");
            }
            if (!chapPrefix.isEmpty()) {
                stored(book->setChapNamePrefix(chapPrefix), "chapNamePrefix");
            }

            const QDateTime now = QDateTime::currentDateTime();
            // Type 0 is an ordinary volume, 1 the related material and 2 the outline. A next of -1
            // ends a chain.
            auto volume = [&now](const QString& title, int type, const QVariant& next) {
                return GvSub(null, title, type, next, null, QDateTime(), now, now, false);
            };
            // The outline stands outside the volume chain, which runs from the related material to
            // the first volume.
            GvSub outline = volume(QStringLiteral("默认大纲"), 2, -1);
            master.subDao.insert(outline);
            GvSub first = volume(book->makeSubPrefix(1), 0, -1);
            if (!skeletonOnly) {
                master.subDao.insert(first);
            }
            // The first volume has an id only after its insert, so the link to it is used only
            // when it was inserted.
            GvSub related = volume(QStringLiteral("作品相关"), 1, skeletonOnly ? QVariant(-1) : first.id());
            master.subDao.insert(related);
            if (skeletonOnly) {
                stored(book->setSelectSub(0) && book->setSelectChap(0) && book->setSelectOutline(0), "select");
                // Leaves the lambda, not createOneBook: the transaction still completes and the
                // book is returned.
                return;
            }

            // Inserts a chapter with its blank text row and returns the new id, which serves as
            // the next link or as a selection.
            auto chapter = [&](const QVariant& subId, const QString& title, const QVariant& next) {
                GvChapter row(null, subId, title, 0, 0, null, next, null, QStringLiteral(""), QStringLiteral(""),
                              QDateTime(), QDateTime(), now, now, now, false);
                master.insertChapter(row, now);
                return row.id();
            };
            // Inserted from the last entry to the first, each linking to the one before it.
            QVariant next = -1;
            // The last title goes in first with next -1, and the first title last. After the loop
            // next is therefore the id of the first outline chapter, which is selected below.
            for (auto entry = OUTLINES.crbegin(); entry != OUTLINES.crend(); ++entry) {
                next = chapter(outline.id(), *entry, next);
            }
            const QVariant prologue = chapter(first.id(), QStringLiteral("序章"), -1);
            stored(book->setSelectSub(first.id().toLongLong()), "selectSub");
            stored(book->setSelectChap(prologue.toLongLong()), "selectChap");
            stored(book->setSelectOutline(next.toLongLong()), "selectOutline");
        });
    } catch (const QString& error) {
        qCritical() << "BookManager::creteOneBook:" << error;
        discardNewFile(book, filling, path);
    }
    return book;
}

// Leaves book null, which is what the creating methods then return as their failure.
void BookManager::discardNewFile(QSharedPointer<OneBook>& book, BookWork& work, const QString& path)
{
    // The caller's own object and count go first: the close waits for no work of the
    // caller, only for a load that met the file in the folder meanwhile. Should that load
    // outlast the wait, the file goes even so and the load's end closes its connections.
    book.reset();
    work.end();
    BookWork::closeWhenIdle(path);
    QFile::remove(path);
}

// Stricter than the check in openOneBook: it asks for all seven tables, opens the file read-only
// and runs SQLite's own integrity check.
bool BookManager::isSoundBookFile(const QString& path)
{
    return bookFileFault(path, ALL_TABLES, true).isEmpty();
}

QSharedPointer<OneBook> BookManager::selectBook(const QList<BookGroup>& groups, const QString& path)
{
    for (const BookGroup& group : groups) {
        for (const QSharedPointer<OneBook>& book : group.books) {
            // An exact text comparison. It works for paths from listUserFiles, which are put
            // together from userFolder and the file name just as getCanNewBookPath does it.
            if (book && book->getFile()->fileName() == path) {
                return book;
            }
        }
    }
    return QSharedPointer<OneBook>();
}

// Books already open in groups are reused, so one file does not get a second object here. Files
// that fail to open and books of other users are left out of the result.
QList<QSharedPointer<OneBook>> BookManager::openAllBook(const qint64& userId, const QList<BookGroup>& groups,
                                                       QList<BookWork>* reading)
{
    QList<QSharedPointer<OneBook>> books;
    for (const QString& path : getAllBookFile(userId)) {
        QSharedPointer<OneBook> book = selectBook(groups, path);
        if (!book) {
            // The count is taken before the file is opened and passes to the caller through the
            // list. It stays there even if the open fails or the book belongs to someone else,
            // until the caller drops the entry.
            if (reading) {
                *reading << BookWork(path);
            }
            book = openOneBook(QFile(path));
        }
        if (book && isOwnedBy(book, userId)) {
            books << book;
        }
    }
    return books;
}

// A null book counts as closed; otherwise the result is that of the book's own close.
bool BookManager::closeBook(const QSharedPointer<OneBook>& book)
{
    if (!book) {
        return true;
    }
    const QString path = book->getFile()->fileName();
    const bool closed = book->close();
    qDebug() << "BookManager::closeBook: " << path;
    return closed;
}

QStringList BookManager::getAllBookFile(const qint64& userId)
{
    return listUserFiles(userId, QStringLiteral("gvb"));
}

// Visits the user's books among the ".del" files, one at a time. A book the visitor does not keep
// is released before the next file is read, so the whole bin need not be open at once.
void BookManager::forEachRecycledBook(qint64 userId, const std::function<void(const QSharedPointer<OneBook>&)>& visit)
{
    for (const QString& path : listUserFiles(userId, QStringLiteral("del"))) {
        // Read as work on the file, which a close waits for; the book holds no work after.
        const BookWork reading(path);
        const QSharedPointer<OneBook> book = openOneBook(QFile(path));
        if (book && isOwnedBy(book, userId)) {
            visit(book);
        }
    }
}

QList<QSharedPointer<OneBook>> BookManager::getRecycleBookList(const qint64& userId)
{
    QList<QSharedPointer<OneBook>> books;
    forEachRecycledBook(userId, [&books](const QSharedPointer<OneBook>& book) { books << book; });
    return books;
}

QHash<qint64, QString> BookManager::getRecycleCloudDeletes(const qint64& userId)
{
    QHash<qint64, QString> pending;
    forEachRecycledBook(userId, [&pending](const QSharedPointer<OneBook>& book) {
        // Ids of 0 or below mean nothing is pending. If two files carry the same cloud id, the
        // first in name order is kept.
        if (const qint64 cloudId = book->getCloudDeletePending(); cloudId > 0 && !pending.contains(cloudId)) {
            pending.insert(cloudId, book->getFile()->fileName());
        }
    });
    return pending;
}

CreateBookFromTxtThread* BookManager::createBookFromTxt(const QString& path, const qint64& userId,
                                                       const QString& group)
{
    auto* thread = new CreateBookFromTxtThread(path, userId, group);
    // The thread object deletes itself after it finishes, so the caller must not use the raw
    // pointer beyond that. The connection is made before the pointer is returned, ahead of any
    // start by the caller.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

OutputBookTxtThread* BookManager::outputBookTxt(const QString& path, const QSharedPointer<OneBook>& book,
                                                bool singleFile)
{
    auto* thread = new OutputBookTxtThread(path, book, singleFile);
    // Same lifetime as in createBookFromTxt: the object goes once the thread has finished.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    return thread;
}

// Ends in a slash, which callers rely on when they append a file name directly: user 42 gets the
// data path followed by "42/".
QString BookManager::userFolder(qint64 userId)
{
    return Constants::getBookDataPath() + QString::number(userId) + QLatin1Char('/');
}

QStringList BookManager::listUserFiles(qint64 userId, const QString& suffix)
{
    const QString folder = userFolder(userId);
    QStringList paths;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Case matters and only the part after the last dot counts: "a.b.gvb" is a book, "a.GVB"
        // is not. A missing folder simply gives an empty list.
        if (entry.suffix() == suffix) {
            paths << folder + entry.fileName();
        }
    }
    return paths;
}

bool BookManager::isOwnedBy(const QSharedPointer<OneBook>& book, qint64 userId)
{
    // Another user's book is only let go: its connections close once nothing else holds
    // the file (a file being imported may still be in the works).
    return book->getUserId() == userId;
}

// Covers the six tables that have a table object. DB_META is not among them; it is looked for only
// when ALL_TABLES is asked for.
void BookManager::checkTables(BookDaoMaster& master)
{
    master.bookMsgDao.checkTable();
    master.subDao.checkTable();
    master.chapterDao.checkTable();
    master.textDao.checkTable();
    master.recordDao.checkTable();
    master.quickInputDao.checkTable();
}

// Returns the text of the first fault found, or an empty text when there is none.
QString BookManager::bookFileFault(const QString& path, const QStringList& tables, bool readOnlyCheck)
{
    // Has to come before the open, because SQLite by default creates a missing file when opening
    // it for writing.
    if (!QFileInfo(path).isFile()) {
        return QStringLiteral("文件不存在");
    }
    static QAtomicInt serial;
    // Qt replaces a connection when its name is used again, so each check takes a new number and
    // checks on several threads stay apart.
    const QString name = QStringLiteral("BookManager::bookFileFault-%1").arg(serial.fetchAndAddRelaxed(1));
    QString fault;
    {
        // The inner block ends the life of db and the query before removeDatabase, which Qt
        // requires to be called with no such object left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // The sound-file check never writes. Opening keeps SQLite's right to roll back what
        // a crash left half written; nothing else is written while looking.
        if (readOnlyCheck) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        fault = db.open() ? schemaFault(db, tables) : db.lastError().text();
        // Run only when the structure has passed, and not for an ordinary open, since it reads
        // through the whole database. A sound file answers with the single row "ok".
        if (fault.isEmpty() && readOnlyCheck) {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
                || query.value(0).toString() != QLatin1String("ok")) {
                fault = QStringLiteral("文件已损坏");
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return fault;
}

QString BookManager::schemaFault(const QSqlDatabase& db, const QStringList& tables)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("select type, name from sqlite_master"))) {
        return query.lastError().text();
    }
    QSet<QString> found;
    while (query.next()) {
        const QString type = query.value(0).toString();
        if (type == QLatin1String("table")) {
            found.insert(query.value(1).toString());
        } else if (type == QLatin1String("trigger") || type == QLatin1String("view")) {
            // Triggers and views are SQL kept in the file itself; a trigger would run along with
            // the program's own writes. Indexes are let through.
            return QStringLiteral("含有触发器或视图 %1").arg(query.value(1).toString());
        }
    }
    // next() returns false both at the end and on an error. Without this test a listing cut short
    // would be reported as a missing table.
    if (query.lastError().isValid()) {
        return query.lastError().text();
    }
    for (const QString& table : tables) {
        if (!found.contains(table)) {
            return QStringLiteral("缺少表 %1").arg(table);
        }
    }
    // The two tables the program never writes are made when missing; when present they
    // must be as sound as the core ones, since a file's definition is what a later
    // writer would meet.
    for (const QString& table : CORE_TABLES + QStringList{QStringLiteral("GvRecord"), QStringLiteral("QuickInput")}) {
        // GvRecord and QuickInput are examined only when present, so their absence is no fault
        // here. The core tables are examined regardless.
        const QString fault = CORE_TABLES.contains(table) || found.contains(table) ? BookSchema::tableFault(db, table)
                                                                                    : QString();
        if (!fault.isEmpty()) {
            return fault;
        }
    }
    return QString();
}
