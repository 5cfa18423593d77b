#pragma once
// Helpers of the book model tests: a test chapter-text key, book files with volume and
// chapter rows written directly, the stored chains read back, the number of rows the
// program's own connection changed, a full disk and the wait notes of closes.

#include "books/bookmanager.h"
#include "books/bookwork.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "core/encryptutil.h"
#include "store/dbutil.h"
#include "tests/store/storetest.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

// 32 bytes, "gavro-test-key-32-bytes-long-ok!"; a test value, not the program's key.
inline const QByteArray TEST_KEY_BASE64 = "Z2F2cm8tdGVzdC1rZXktMzItYnl0ZXMtbG9uZy1vayE=";

inline void useTestKey()
{
    qputenv("GAVRO_CHAPTER_KEY", TEST_KEY_BASE64);
}

// The md5 a device stores and uploads for a text: that of its encrypted blob, empty for no
// text.
inline QString md5Of(const QString& text)
{
    return text.isEmpty() ? QString("") : EncryptUtil::md5(EncryptUtil::encryptAES(BookManager::SAVE_PASSWORD(), text.toUtf8()));
}

// The chapter's history versions as texts, newest first.
inline QStringList historyTexts(OneChapter& chapter)
{
    QStringList texts;
    for (const QSharedPointer<GvText>& version : chapter.getAllHistory()) {
        texts << OneChapter::bytesToText(version->text());
    }
    return texts;
}

// A new, empty book file for every test function, in a temporary folder: open() makes
// the next file (every table of a book, no rows) and opens it; next() only names it, for
// tests that make or damage the file themselves.
class FreshBookFile
{
public:
    QSharedPointer<OneBook> open() { return BookManager::newBookFile(next()); }
    const QString& next()
    {
        file = dir.filePath(QStringLiteral("%1.gvb").arg(++serial));
        return file;
    }
    // The file named last.
    const QString& path() const { return file; }
    QString folder() const { return dir.path(); }
    // Drops the connections to the file once its book is released.
    void close() { DBUtil::removeDatabase(file); }

private:
    QTemporaryDir dir;
    int serial = 0;
    QString file;
};

inline qint64 insertRow(OneBook& book, const QString& sql, const QVariantList& values)
{
    return book.getMaster().execSql(sql, values).lastInsertId().toLongLong();
}

// A volume row; returns its id.
inline qint64 addSub(OneBook& book, const QString& name, int type = 0, qint64 next = -1, bool deleted = false)
{
    return insertRow(book,
                     QStringLiteral("insert into GvSub(name,subType,subNext,yunId,updatedAt,createdAt,isDelete) "
                                    "values(?,?,?,0,'2024-01-01T08:00:00.000','2024-01-01T08:00:00.000',?)"),
                     {name, type, next, deleted ? 1 : 0});
}

// A chapter row with an empty text row; returns its id.
inline qint64 addChapter(OneBook& book, qint64 subId, const QString& name, qint64 next = -1, bool deleted = false,
                         const QString& updatedAt = QStringLiteral("2024-01-01T08:00:00.000"))
{
    const qint64 textId = insertRow(book, QStringLiteral("insert into GvText(md5) values('')"), {});
    const qint64 id = insertRow(
        book,
        QStringLiteral("insert into GvChapter(subId,name,count,selection,textId,nextId,yunId,md5,updatedAt,createdAt,"
                       "textUpdatedAt,isDelete) values(?,?,0,0,?,?,0,'',?,'2024-01-01T08:00:00.000',"
                       "'2024-01-01T08:00:00.000',?)"),
        {subId, name, textId, next, updatedAt, deleted ? 1 : 0});
    book.getMaster().execSql(QStringLiteral("update GvText set chapId=? where id=?"), {id, textId});
    return id;
}

inline void setLink(OneBook& book, const QString& table, qint64 id, qint64 next)
{
    const QString column = table == QLatin1String("GvSub") ? QStringLiteral("subNext") : QStringLiteral("nextId");
    book.getMaster().execSql(QStringLiteral("update %1 set %2=? where id=?").arg(table, column), {next, id});
}

template <typename T>
QString names(const QList<QSharedPointer<T>>& list)
{
    QStringList out;
    for (const QSharedPointer<T>& item : list) {
        out << item->name();
    }
    return out.join(QLatin1Char(' '));
}

// The names of the rows in the order their stored links give, from the one row no other
// row links to; "broken" when the rows are not one chain ending in -1.
inline QString storedChain(OneBook& book, const QString& sql, const QVariantList& values)
{
    QSqlQuery query = book.getMaster().execSql(sql, values);
    QHash<qint64, QPair<QString, qint64>> rows; // id -> name, next
    QSet<qint64> targets;
    while (query.next()) {
        rows.insert(query.value(0).toLongLong(), {query.value(1).toString(), query.value(2).toLongLong()});
        targets.insert(query.value(2).toLongLong());
    }
    QList<qint64> heads;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (!targets.contains(it.key())) {
            heads << it.key();
        }
    }
    if (rows.isEmpty()) {
        return QString();
    }
    if (heads.size() != 1) {
        return QStringLiteral("broken");
    }
    QStringList out;
    qint64 at = heads.first();
    while (at != -1 && rows.contains(at) && out.size() <= rows.size()) {
        out << rows.value(at).first;
        at = rows.value(at).second;
    }
    return at == -1 && out.size() == rows.size() ? out.join(QLatin1Char(' ')) : QStringLiteral("broken");
}

inline QString storedChapters(OneBook& book, qint64 subId)
{
    return storedChain(book, QStringLiteral("select id, name, nextId from GvChapter where subId=? and isDelete=0"),
                       {subId});
}

inline QString storedSubs(OneBook& book)
{
    return storedChain(book, QStringLiteral("select id, name, subNext from GvSub where subType!=2 and isDelete=0"), {});
}

// Rows changed so far by the calling thread's connection to the book.
inline qint64 changes(OneBook& book)
{
    QSqlQuery query = book.getMaster().execSql(QStringLiteral("select total_changes()"));
    return query.next() ? query.value(0).toLongLong() : -1;
}

// One value of a row, as text ("NULL" for null).
inline QString cell(OneBook& book, const QString& table, const QString& column, qint64 id)
{
    QSqlQuery query = book.getMaster().execSql(QStringLiteral("select %1 from %2 where id=?").arg(column, table), {id});
    if (!query.next()) {
        return QStringLiteral("missing");
    }
    return query.isNull(0) ? QStringLiteral("NULL") : query.value(0).toString();
}

// While it lives, no file of this process grows beyond bytes: a write past that fails as
// on a full disk (EFBIG instead of the signal that would end the process).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    Q_DISABLE_COPY_MOVE(FileSizeLimit)

private:
    rlimit previous{};
    void (*previousHandler)(int) = nullptr;
};

// While it lives, notes whether a close on the GUI thread waited long enough for the wait
// note to show (BookWork::setWaitNote); the program shows none meanwhile.
class WaitNoteWatch
{
public:
    WaitNoteWatch()
    {
        BookWork::setWaitNote([this] {
            shown = true;
            return std::function<void()>([] {});
        });
    }
    ~WaitNoteWatch() { BookWork::setWaitNote(BookWork::WaitNote()); }
    Q_DISABLE_COPY_MOVE(WaitNoteWatch)

    bool shown = false;
};
