#include "books/bookdaomaster.h"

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
}

BookDaoMaster::~BookDaoMaster()
{
    qDebug() << "BookDaoMaster Release";
    DBUtil::removeDatabase(file);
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
