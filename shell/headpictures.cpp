/*
 * Finds and paints the head images of users. getUserImgCache() tries memory first, then takes the
 * file name from the user's cached record and reads the disk. setUserImg() stores a picture that
 * has arrived and emits userChanged, upon which views can fetch it.
 */
#include "shell/headpictures.h"

#include "core/constants.h"
#include "store/cache/cachemanager.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

HeadPictures::HeadPictures(const QString& folder, QObject* parent)
    : QObject(parent)
    , folder(folder)
{
}

HeadPictures* HeadPictures::getInstance()
{
    static HeadPictures* const instance = new HeadPictures(Constants::getCachePath() + QStringLiteral("img/"));
    return instance;
}

QPixmap HeadPictures::getUserImgCache(qint64 id)
{
    if (const QPixmap* held = userImgCache.object(id)) {
        // Returned as a copy, because the cache owns the held object and may delete it on a later
        // insert.
        return *held;
    }
    const UserDataCache* user = CacheManager::getInstance()->getUserCache(id);
    if (!user || user->userImgUrlMd5().isEmpty()) {
        return QPixmap();
    }
    const QString path = folder + user->userImgUrlMd5();
    if (!QFileInfo::exists(path)) {
        return QPixmap();
    }
    // A file that is no image gives a null pixmap, held like any other.
    const QPixmap head(path);
    // The cache takes ownership. Each picture costs 1, so beyond 200 the least recently used ones
    // are dropped and the next request for them goes to the disk again.
    userImgCache.insert(id, new QPixmap(head));
    return head;
}

void HeadPictures::setUserImg(qint64 id, const QPixmap& head)
{
    // Stored before the signal, so a view that asks from its slot gets the new picture.
    userImgCache.insert(id, new QPixmap(head));
    emit userChanged(id);
}

void HeadPictures::announceUser(qint64 id)
{
    emit userChanged(id);
}

void HeadPictures::setUserImgLock(qint64 id, bool lock)
{
    QMutexLocker locker(&mutex);
    if (lock) {
        userImgLocks.insert(id);
    } else {
        userImgLocks.remove(id);
    }
}

bool HeadPictures::getUserImgLock(qint64 id) const
{
    QMutexLocker locker(&mutex);
    return userImgLocks.contains(id);
}

void HeadPictures::setDefaultHead(const QColor& color, int size, const QPixmap& head)
{
    defaultHeadColor = color;
    defaultHeads.insert(size, head);
}

QPixmap HeadPictures::getDefaultHead(int size) const
{
    // Only a size that was set is found; any other gives a null pixmap, and nothing is scaled.
    return defaultHeads.value(size);
}

QColor HeadPictures::getDefaultHeadColor() const
{
    return defaultHeadColor;
}

void HeadPictures::paintHead(QPainter* painter, const QPainterPath& shape, const QPixmap& head,
                             const QPixmap& fallback)
{
    painter->drawPath(shape);
    painter->save();
    // Intersecting keeps a clip the caller has already set, where replacing it could let the head
    // spill outside.
    painter->setClipPath(shape, Qt::IntersectClip);
    const QRect box = shape.boundingRect().toRect();
    if (head.isNull()) {
        painter->setOpacity(0.5);
        painter->drawPixmap(box, fallback);
    } else {
        painter->setOpacity(1.0);
        painter->drawPixmap(box, head);
    }
    painter->restore();
    painter->setOpacity(1.0);
}
