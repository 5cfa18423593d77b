/*
 * Keeps one look per user id. fill() alone adds entries, the connection below replaces only those
 * already held, and both go through read(); get() leaves the hash as it is.
 */
#include "shell/userlooks.h"

#include "core/utils.h"
#include "shell/headpictures.h"
#include "store/cache/cachemanager.h"

UserLooks::UserLooks(QObject* parent)
    : QObject(parent)
{
    connect(HeadPictures::getInstance(), &HeadPictures::userChanged, this, [this](qint64 id) {
        if (looks.contains(id)) {
            looks[id] = read(id);
            emit changed(id);
        }
    });
}

const UserLook& UserLooks::fill(qint64 id)
{
    auto held = looks.find(id);
    if (held == looks.end()) {
        held = looks.insert(id, read(id));
    }
    // The reference points into the hash, so a later fill() or clear() can invalidate it.
    return *held;
}

UserLook UserLooks::read(qint64 id)
{
    UserLook look;
    if (const UserDataCache* user = CacheManager::getInstance()->getUserCache(id)) {
        look.known = true;
        look.name = user->name();
        look.vipGrade = Utils::vipColor(user->vipOverDate());
    }
    look.head = HeadPictures::getInstance()->getUserImgCache(id);
    return look;
}

UserLook UserLooks::get(qint64 id) const
{
    return looks.value(id);
}

void UserLooks::clear()
{
    looks.clear();
}
