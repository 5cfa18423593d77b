#pragma once

#include "books/bookgroup.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QImage>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class BookDaoMaster;
class BookWork;
class QSqlDatabase;
class CreateBookFromTxtThread;
class OneBook;
class OutputBookTxtThread;

// The book files of each user: where they live and how new ones are named, the cleaning
// of names for file names, opening, listing and closing books, and the fixed values of
// the book model. Static members only; every operation runs on its caller's thread.
//
// A user's books are "<book data path><user id>/XXXXX.gvb" (five random letters or
// digits); a book in the recycle bin is the same file with ".del" appended.
class BookManager
{
public:
    BookManager() = delete;

    // n random letters and digits from the process-wide minimal-standard generator.
    static QString randString(int n);
    // Restarts that generator at seed (taken modulo 2^31 - 1; 0 becomes 1), so the names
    // that follow are known in advance.
    static void seedRandString(qint64 seed);
    // A path in the user's folder where no file exists yet; creates the folder, not the file.
    static QString getCanNewBookPath(const qint64& userId);
    // The name without \ / : * ? " < > | (how book and chapter titles are stored).
    static QString fixFilename(const QString& name);
    // The longest book, volume or chapter name taken from outside (a TXT heading, a
    // pull): what the edit fields allow and the longest heading a TXT import takes.
    static constexpr int MAX_NAME_LENGTH = 50;
    // The name cut to MAX_NAME_LENGTH UTF-16 units without splitting a surrogate pair.
    static QString cutName(const QString& name);
    // The name made safe as one path component of an export or a copy: fixFilename, no
    // control characters, no leading or trailing blanks and dots, at most 200 bytes of
    // UTF-8, and "未命名" when nothing is left.
    static QString fixPathComponent(const QString& name);
    // The name as one path component (fixPathComponent) that no earlier name of the same
    // folder took in one export (compared ignoring case, as some file systems do): name,
    // "name (2)", "name (3)", ...; the result is added to taken.
    static QString freePathComponent(const QString& name, QSet<QString>& taken);

    // The 32-byte key of chapter texts (configuration value; empty when not configured).
    static QByteArray SAVE_PASSWORD();
    // The default outline entries of a new book, in order.
    static const QStringList OUTLINES;
    // An invalid value, passed where a record field is to stay unset.
    static const QVariant null;

    // A new book file of the user, filled in one transaction with its book messages and
    // its skeleton: the outline volume "默认大纲" holding the OUTLINES entries in order, the
    // first volume (makeSubPrefix(1)) holding "序章", and the related material "作品相关"
    // in front of it; "序章" is selected. skeletonOnly leaves out the first volume and every
    // chapter (for books filled from elsewhere). A null cover keeps the default cover,
    // empty prefixes the default title patterns. A local book (yunId 0) has the update time
    // now, a cloud copy none and the mark of a pull not finished (OneBook::setPullUnfinished),
    // which its first complete pull clears. Null on failure, leaving no file behind.
    static QSharedPointer<OneBook> createOneBook(const QString& name, const qint64& userId, const QImage& cover,
                                                 const QString& group, const bool& skeletonOnly, const qint64& yunId,
                                                 const QString& subPrefix, const QString& chapPrefix);

    // Opens an existing book file and creates the tables it lacks besides the core ones.
    // Null, with the reason logged and the file untouched, for a missing file, a file that
    // is no SQLite database (empty, truncated, anything else), one that lacks a core table
    // (GvBookMsg, GvSub, GvChapter, GvText) and one holding a trigger or a view: such a
    // file would run what a foreign file carries on the book's rows. A book whose TXT
    // import never finished opens with that said in its status record (errorText).
    static QSharedPointer<OneBook> openOneBook(const QFile& file);
    // A new book file at path, which must not exist yet, with every table of a book and no
    // rows; null (logged, nothing left behind) when it cannot be made. Only this makes the
    // core tables.
    static QSharedPointer<OneBook> newBookFile(const QString& path);
    // Whether the file is a sound book file: its seven tables are tables, it has no
    // trigger and no view, and SQLite's quick check passes. Opens the file read-only on a
    // connection of its own and never creates it.
    static bool isSoundBookFile(const QString& path);
    // The book already open for exactly this path in the groups, else null.
    static QSharedPointer<OneBook> selectBook(const QList<BookGroup>& groups, const QString& path);
    // The user's books in file order: open ones from the groups are reused, others opened;
    // a book of another user is left out. With reading, the files opened here are counted
    // as work (BookWork) from before their first read, for as long as the caller keeps it.
    static QList<QSharedPointer<OneBook>> openAllBook(const qint64& userId, const QList<BookGroup>& groups,
                                                      QList<BookWork>* reading = nullptr);
    // Drops every thread's connection to the book's file once no work on it runs
    // (OneBook::close); false when work still ran after the wait. Null does nothing.
    static bool closeBook(const QSharedPointer<OneBook>& book);
    // Full paths of the user's book files (suffix exactly "gvb"), sorted by name ignoring case.
    static QStringList getAllBookFile(const qint64& userId);
    // Full paths of the user's files whose suffix (after the last dot) is exactly suffix,
    // sorted by name ignoring case. Lists the user's folder: not for the GUI thread.
    static QStringList listUserFiles(qint64 userId, const QString& suffix);
    // The user's books in the recycle bin, opened; books of other users are left out. Each
    // file is counted as work (BookWork) while it is read; for a pool job, as it reads the
    // whole bin.
    static QList<QSharedPointer<OneBook>> getRecycleBookList(const qint64& userId);
    // The cloud deletions the user's books in the recycle bin still wait for
    // (OneBook::getCloudDeletePending): cloud id -> the first recycled file, in file order,
    // that holds it. Each file is opened, counted as work (BookWork) from before its first
    // read, and let go again before the next; for a pool job, as it reads the whole bin.
    static QHash<qint64, QString> getRecycleCloudDeletes(const qint64& userId);

    // A thread, not started, that imports the text file as a new book of the user in the
    // group; it deletes itself when finished. The caller connects its signals and starts it.
    static CreateBookFromTxtThread* createBookFromTxt(const QString& path, const qint64& userId, const QString& group);
    // A thread, not started, that exports the book as text: into the file path when
    // singleFile, else one file per chapter under the folder path. It deletes itself when
    // finished.
    static OutputBookTxtThread* outputBookTxt(const QString& path, const QSharedPointer<OneBook>& book,
                                              bool singleFile);

private:
    // Opens each of the user's recycled books in file order, counted as work while it is
    // read, and hands it to visit; another user's books are left out.
    static void forEachRecycledBook(qint64 userId, const std::function<void(const QSharedPointer<OneBook>&)>& visit);
    // newBookFile with the caller's count on path as work: on failure the count ends (and
    // with it the book) before the file is closed and removed.
    static QSharedPointer<OneBook> makeBookFile(const QString& path, BookWork& work);
    // Lets go of a new file that did not become a book: releases book, ends work, closes
    // the file once no other work on it runs, then removes it.
    static void discardNewFile(QSharedPointer<OneBook>& book, BookWork& work, const QString& path);
    static QString userFolder(qint64 userId);
    // True for a book of the user.
    static bool isOwnedBy(const QSharedPointer<OneBook>& book, qint64 userId);
    static void checkTables(BookDaoMaster& master);
    // Why the file cannot be used as a book: empty when it can. The file must exist, read as
    // an SQLite database without triggers and views, and hold the tables as tables, the
    // core ones defined as the program defines them (BookSchema); with
    // readOnlyCheck it is opened read-only and SQLite's quick check must pass too. Uses a
    // connection of its own, so the book's connections stay as they are.
    static QString bookFileFault(const QString& path, const QStringList& tables, bool readOnlyCheck);
    static QString schemaFault(const QSqlDatabase& db, const QStringList& tables);

    // The tables only a new book file gets; every table of a book file.
    static const QStringList CORE_TABLES;
    static const QStringList ALL_TABLES;
};
