#pragma once

#include "store/cache/userdatacache.h"

#include <QCache>
#include <QObject>

#include <functional>

// Other users' profiles (cache.db and memory). The head images and default heads drawn
// for them are held GUI-side (HeadPictures). GUI thread only.
class CacheManager : public QObject
{
public:
    // The cache over file.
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
    // Runs work, which saves profiles, inside one transaction on cache.db, so a list of
    // users costs one commit instead of one per user. A failure rolls the saves on disk
    // back and is logged; the memory copies keep them.
    void transaction(const std::function<void()>& work);

private:
    UserDataCacheDao* dao;
    QCache<qint64, UserDataCache> userCache{200}; // an entry may hold null: known absent
};
