#include "social/followrelations.h"

#include "core/bus.h"
#include "core/utils.h"
#include "service/cloudutil.h"
#include "social/friendcache.h"
#include "store/cache/cachemanager.h"

#include <QPointer>

FollowRelations::FollowRelations(QObject* parent)
    : QObject(parent)
{
}

bool FollowRelations::loadPage(bool fans, int offset, int count)
{
    if (pageLoading) {
        return false;
    }
    pageLoading = true;
    const QPointer<FollowRelations> self(this);
    const int requested = generation;
    CloudUtil::getUserFollowsOrFans(fans, offset, count,
                                    [self, requested](const QList<Friend>& list, bool ok, const QString& message) {
                                        if (!self || requested != self->generation) {
                                            return;
                                        }
                                        self->pageLoading = false;
                                        if (ok) {
                                            self->applyPage(list);
                                        } else {
                                            emit self->pageFailed(message);
                                        }
                                    });
    return true;
}

void FollowRelations::dropPendingPage()
{
    ++generation;
    pageLoading = false;
}

void FollowRelations::applyPage(const QList<Friend>& page)
{
    CacheManager::getInstance()->transaction([&page] {
        for (const Friend& entry : page) {
            saveFriendToCache(entry);
        }
    });
    for (const Friend& entry : page) {
        Utils::downloadUserImg(entry.id());
    }
    emit pageLoaded(page);
}

void FollowRelations::follow(const Friend& user, bool unfollow)
{
    const QPointer<FollowRelations> self(this);
    CloudUtil::followUser(user.id(), unfollow, [self, user, unfollow](bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (!ok) {
            emit self->followFailed(user, unfollow, message);
            return;
        }
        emit self->followChanged(user, !unfollow);
        Friend changed = user;
        if (unfollow) {
            Bus::post<EVENT_UNFOLLOWED>(&changed);
        } else {
            Bus::post<EVENT_FOLLOWED>(&changed);
        }
    });
}

void FollowRelations::loadFollowState(qint64 userId)
{
    const QPointer<FollowRelations> self(this);
    CloudUtil::isFriend(userId, [self, userId](const QJsonValue& data, bool ok, const QString&) {
        if (self && ok) {
            emit self->followStateLoaded(userId, data.toBool());
        }
    });
}
