#include "books/bookdaomaster.h"

#include "books/bookwork.h"
#include "store/dbutil.h"

#include <QDebug>
#include <QMutexLocker>

BookDaoMaster::BookDaoMaster(const QString& file, QObject* parent)
    : QObject(parent)
    , file(file)
    , bookMsgDao(file)
    , subDao(file)
    , chapterDao(file)
    , textDao(file)
    , quickInputDao(file)
    , recordDao(file)
{
    DBUtil::openExistingOnly(file);
    BookWork::objectMade(file);
}

BookDaoMaster::~BookDaoMaster()
{
    qDebug() << "BookDaoMaster Release";
    // Its book's work is over; another object of the file, or work on it, keeps the
    // connections.
    BookWork::objectReleased(file);
}

QSqlQuery BookDaoMaster::execSql(const QString& sql, const QVariantList& values)
{
    try {
        // Any table object runs a statement on the file; none of its own state is involved.
        return bookMsgDao.execSql(sql, values);
    } catch (const QString& error) {
        QMutexLocker locker(&errorMutex);
        lastErrorText = error;
        throw;
    }
}

QString BookDaoMaster::lastError() const
{
    QMutexLocker locker(&errorMutex);
    return lastErrorText;
}

void BookDaoMaster::insertChapter(GvChapter& chapter, const QDateTime& createdAt)
{
    GvText text;
    text.setText(QByteArray(""));
    text.setMd5(QStringLiteral(""));
    textDao.insert(text);
    chapter.setTextId(text.id());
    chapterDao.insert(chapter);
    text.setChapId(chapter.id());
    text.setCount(0);
    text.setCreatedAt(createdAt);
    textDao.update(text, false);
}
