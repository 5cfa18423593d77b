#pragma once

#include "store/cache/userdatacache.h"

#include <QCache>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>

#include <functional>

// Other users' profiles (cache.db and memory), their head images (files in the "img"
// folder beside cache.db, named by the URL's MD5, and memory), the users whose head image
// is being downloaded, and the rendered default heads per size. List views ask for head
// images in every paint, so both lookups answer from memory after the first time.
// GUI thread only, except the download registry.
class CacheManager : public QObject
{
public:
    // The cache over file; head image files are looked for in its folder's "img/".
    explicit CacheManager(const QString& file, QObject* parent = nullptr);

    // The one cache over cache.db in the data folder's cache folder, made on first use;
    // lives until the process ends.
    static CacheManager* getInstance();

    // The profile of that user, or null when cache.db has none (remembered, so the next
    // call does not ask again). Owned by the cache: use it at once, keep no pointer.
    UserDataCache* getUserCache(qint64 id);
    // Stores the profile in cache.db (every column rewritten) and in memory. An empty
    // userImgUrlMd5 is filled in, also in the argument, from a non-empty URL; a null name
    // is stored (and left in the argument) as an empty one.
    void saveUserCache(UserDataCache& user);
    // The user's head image, or a null pixmap while none is on disk.
    QPixmap getUserImgCache(qint64 id);
    // Runs work, which saves profiles, inside one transaction on cache.db, so a list of
    // users costs one commit instead of one per user. A failure rolls the saves on disk
    // back and is logged; the memory copies keep them.
    void transaction(const std::function<void()>& work);

    // The registry of head image downloads running; safe from any thread.
    void setUserImgLock(qint64 id, bool lock);
    bool getUserImgLock(qint64 id) const;

    // One colour is recorded for the heads of all sizes: the last one set.
    void setDefaultHead(const QColor& color, int size, const QPixmap& head);
    QPixmap getDefaultHead(int size) const;
    QColor getDefaultHeadColor() const;

private:
    QString imgFolder;
    UserDataCacheDao* dao;
    QCache<qint64, UserDataCache> userCache{200}; // an entry may hold null: known absent
    QCache<qint64, QPixmap> userImgCache{200};
    QSet<qint64> userImgLocks;
    QColor defaultHeadColor{QStringLiteral("#333333")};
    QHash<int, QPixmap> defaultHeads;

    static QMutex mutex; // guards userImgLocks
};
