/*
 * Fills a new book file by plain SQL in one transaction. Rows link forward by id, so volumes, and
 * the chapters of a volume, go in last to first: the id just obtained is the link for the row that
 * precedes it in reading order. An error thrown as text ends in a false result.
 */
#include "benchbooks.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "core/encryptutil.h"
#include "store/transutil.h"

#include <QSqlQuery>

bool writeBigBook(const QString& path, int volumes, int chapters, const std::function<QString(int)>& textOf)
{
    const QSharedPointer<OneBook> book = BookManager::newBookFile(path);
    if (!book) {
        return false;
    }
    BookDaoMaster& master = book->getMaster();
    const QByteArray key = BookManager::SAVE_PASSWORD();
    // One fixed moment fills the local and cloud time columns alike, so neither side of a chapter
    // looks newer.
    const QDateTime time(QDate(2024, 3, 5), QTime(21, 7, 9, 123));
    int index = 0;
    try {
        TransUtil::transaction(master.file, [&] {
            master.execSql(QStringLiteral("insert into GvSub(name,subType,subNext,isDelete) values('默认大纲',2,-1,0)"));
            qint64 next = -1;
            for (int v = volumes; v >= 1; --v) {
                const QSqlQuery sub = master.execSql(
                    QStringLiteral("insert into GvSub(name,subType,subNext,yunId,yunUpdatedAt,updatedAt,createdAt,"
                                   "isDelete) values(?,0,?,?,?,?,?,0)"),
                    {QStringLiteral("第%1卷").arg(v), next, 1000 + v, time, time, time});
                // From here next is this volume's id: its chapters take it as subId. With 2
                // volumes, volume 2 links to -1, volume 1 to volume 2, and the related material to
                // volume 1.
                next = sub.lastInsertId().toLongLong();
                qint64 chapterNext = -1;
                for (int c = chapters; c >= 1; --c) {
                    const QString text = textOf(index++);
                    const QByteArray blob = EncryptUtil::encryptAES(key, text.toUtf8());
                    // The digest is of the encrypted bytes, not the plain text, and is stored as
                    // both md5 and yunMd5.
                    const QString md5 = EncryptUtil::md5(blob);
                    const qint64 textId =
                        master.execSql(QStringLiteral("insert into GvText(text,count,md5,createdAt) values(?,?,?,?)"),
                                       {blob, OneChapter::getChineseCount(text), md5, time})
                            .lastInsertId()
                            .toLongLong();
                    chapterNext =
                        master
                            .execSql(QStringLiteral("insert into GvChapter(subId,name,count,selection,textId,nextId,yunId,"
                                                    "md5,yunMd5,yunUpdatedAt,yunTextUpdatedAt,updatedAt,createdAt,"
                                                    "textUpdatedAt,isDelete) values(?,?,?,0,?,?,?,?,?,?,?,?,?,?,0)"),
                                     {next, QStringLiteral("第%1章").arg(c), OneChapter::getChineseCount(text), textId, chapterNext, 50000 + c, md5,
                                      md5, time, time, time, time, time})
                            .lastInsertId()
                            .toLongLong();
                    // Text and chapter refer to each other, so chapId has to wait until the
                    // chapter row has its id.
                    master.execSql(QStringLiteral("update GvText set chapId=? where id=?"), {chapterNext, textId});
                }
            }
            master.execSql(QStringLiteral("insert into GvSub(name,subType,subNext,isDelete) values('作品相关',1,?,0)"),
                           {next});
        });
    } catch (const QString& error) {
        std::printf("# could not write the book: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

