#pragma once
// Helpers of the catalogue tests: the fixture book, its order as the model lists and as
// the file's links hold it, a second connection that holds the file's write lock, a text
// row whose stores fail, one whose stores fail only at their commit, and the toasts a
// window shows.

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "catalogue/versions/chapterversions.h"
#include "shell/toastdialog.h"
#include "store/dbutil.h"
#include "tests/books/booktest.h"
#include "tests/shell/shelltest.h"

#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

inline constexpr qint64 TEST_USER = 7;

// The texts, as shown, of the toasts of the given type on widget or any widget inside it.
inline QStringList toastTexts(const QWidget& widget, ToastDialog::Type type)
{
    QStringList texts;
    for (const ToastDialog* toast : widget.findChildren<ToastDialog*>()) {
        if (toast->findChild<QWidget*>(QStringLiteral("centralWidget"))->property("type").toInt() == type) {
            texts << ShellTest::shownText(*toast->findChild<QLabel*>(QStringLiteral("text")));
        }
    }
    return texts;
}

// A new book (file in the test user's folder): the related material "作品相关" with
// "相关一" "相关二", "第1卷" with "序章" "第2章" "第3章", an empty "第2卷", and the
// default outline of ten entries. Every volume collapsed.
inline QSharedPointer<OneBook> makeFixtureBook()
{
    useTestKey();
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(QStringLiteral("测试书"), TEST_USER, QImage(), QString(), false, 0, QString(), QString());
    if (!book) {
        return book;
    }
    const QList<QSharedPointer<OneSubsection>> subs = book->getCacheSubs(false);
    const QSharedPointer<OneSubsection> related = subs.value(0);
    const QSharedPointer<OneSubsection> first = subs.value(1);
    const bool made = related && first
                      && related->insertChapterToNext(-1, QStringLiteral("相关一"), 0, QString(), {}, {})
                      && related->insertChapterToNext(0, QStringLiteral("相关二"), 0, QString(), {}, {})
                      && first->insertChapterToNext(0, QStringLiteral("第2章"), 0, QString(), {}, {})
                      && first->insertChapterToNext(1, QStringLiteral("第3章"), 0, QString(), {}, {})
                      && book->insertSubsectionToNext(1, QStringLiteral("第2卷"), 0, QDateTime());
    return made ? book : QSharedPointer<OneBook>();
}

// Copies of the book's volume list and a volume's chapter list, loaded first when needed.
inline QList<QSharedPointer<OneSubsection>> volumesOf(const QSharedPointer<OneBook>& book)
{
    book->getCacheSubs(false);
    ModelLocker locker(book);
    return book->getCacheSubs(false);
}

inline QList<QSharedPointer<OneChapter>> chaptersOf(const QSharedPointer<OneSubsection>& volume)
{
    volume->getCacheChapters(false);
    ModelLocker locker(volume->getOneBook());
    return volume->getCacheChapters(false);
}

inline QString volumeOrder(const QList<QSharedPointer<OneSubsection>>& subs)
{
    QStringList out;
    for (const QSharedPointer<OneSubsection>& sub : subs) {
        out << QStringLiteral("%1[%2]").arg(sub->name(), names(sub->getCacheChapters(false)));
    }
    return out.join(QLatin1Char(' '));
}

// The volumes and chapters as the book's lists hold them: "作品相关[相关一 相关二] 第1卷[...]".
inline QString listedOrder(const QSharedPointer<OneBook>& book)
{
    return volumeOrder(book->getCacheSubs(false));
}

// The same as the file's order links give it, read without the book model (which would
// repair a broken chain as it loads); "broken" when a chain is not one.
inline QString storedOrder(OneBook& book)
{
    const QString volumes = storedSubs(book);
    if (volumes.isEmpty() || volumes == QLatin1String("broken")) {
        return volumes;
    }
    QStringList out;
    for (const QString& name : volumes.split(QLatin1Char(' '))) {
        QSqlQuery query = book.getMaster().execSql(
            QStringLiteral("select id from GvSub where name=? and subType!=2 and isDelete=0"), {name});
        const qint64 id = query.next() ? query.value(0).toLongLong() : -1;
        out << QStringLiteral("%1[%2]").arg(name, storedChapters(book, id));
    }
    return out.join(QLatin1Char(' '));
}

// The book's file opened anew by the book model, in the order its lists load.
inline QString reopenedOrder(const QSharedPointer<OneBook>& book)
{
    const QSharedPointer<OneBook> fresh = BookManager::openOneBook(QFile(book->getFile()->fileName()));
    return fresh ? volumeOrder(fresh->getCacheSubs(false)) : QStringLiteral("not opened");
}

// Holds the write lock of a book file on a connection of its own while alive; the book's
// own connection on this thread gives up after a short busy wait meanwhile, and waits as
// long as the program's connections do again afterwards.
class WriteLockHolder
{
public:
    explicit WriteLockHolder(const QString& file)
        : file(file)
        , name(QStringLiteral("lock-holder-%1").arg(quintptr(this)))
    {
        QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA busy_timeout=50"));
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(file);
        locked = holder.open() && QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~WriteLockHolder()
    {
        {
            QSqlDatabase holder = QSqlDatabase::database(name, false);
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA busy_timeout=30000"));
    }
    Q_DISABLE_COPY_MOVE(WriteLockHolder)

    bool locked = false;

private:
    const QString file;
    const QString name;
};

// While alive, every store over the text row textId of a book file fails (a trigger of the
// file), as on a damaged file; new rows, such as history versions, are still written.
class TextStoreFault
{
public:
    TextStoreFault(const QString& file, qint64 textId)
        : file(file)
    {
        rawSql(file, QStringLiteral("create trigger failingTextStore before update on GvText when old.id = %1 begin "
                                    "select raise(abort, 'injected failure'); end")
                         .arg(textId));
    }
    ~TextStoreFault() { rawSql(file, QStringLiteral("drop trigger failingTextStore")); }
    Q_DISABLE_COPY_MOVE(TextStoreFault)

private:
    const QString file;
};

// While alive, a transaction of the calling thread that stores the text row textId of a
// book file fails at its COMMIT with every statement done, as on a full disk: the store
// breaks a deferred foreign key, which only the commit checks. Made and dropped outside a
// transaction.
class CommitFault
{
public:
    CommitFault(const QString& file, qint64 textId)
        : file(file)
    {
        foreignKeys(true);
        rawSql(file, {QStringLiteral("create table commitFaultKey(id integer primary key)"),
                      QStringLiteral("create table commitFaultRef(key integer references commitFaultKey(id) "
                                     "deferrable initially deferred)"),
                      QStringLiteral("create trigger failingCommit after update on GvText when new.id = %1 begin "
                                     "insert into commitFaultRef values (1); end")
                          .arg(textId)});
    }
    ~CommitFault()
    {
        rawSql(file, {QStringLiteral("drop trigger failingCommit"), QStringLiteral("drop table commitFaultRef"),
                      QStringLiteral("drop table commitFaultKey")});
        foreignKeys(false);
    }
    Q_DISABLE_COPY_MOVE(CommitFault)

private:
    void foreignKeys(bool on) const
    {
        QSqlQuery(DBUtil::getDatabase(file)).exec(QStringLiteral("PRAGMA foreign_keys=%1").arg(on ? 1 : 0));
    }

    const QString file;
};

// Restores the history version of chapter that holds text: empty on success, else the
// failure's message ("no such version" when none holds it).
inline QString restoreVersionOf(const QSharedPointer<OneChapter>& chapter, const QString& text)
{
    for (const QSharedPointer<GvText>& version : chapter->getAllHistory()) {
        if (OneChapter::bytesToText(version->text()) == text) {
            return ChapterVersions::restore(chapter, *version);
        }
    }
    return QStringLiteral("no such version");
}
