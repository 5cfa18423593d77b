/*
 * Fetches one ranking and the signed-in user's place in it, and supplies the number and text
 * format that belong to the ranking's type. load() sends both requests at once, and their replies
 * may come in either order. Experience is turned into a level both in countOf() and for the own
 * place, so the two show the same unit.
 */
#include "social/rankinglist.h"

#include "core/constants.h"
#include "core/utils.h"

#include <QJsonObject>
#include <QPointer>

namespace {
constexpr int LEVEL_RANKING = 2;
}

RankingList::RankingList(int type, QObject* parent)
    : QObject(parent)
    , ranking(type)
{
}

qint64 RankingList::countOf(const User& user) const
{
    switch (ranking) {
    case 0:
        return user.dayCount();
    case 1:
        return user.allCount();
    default:
        return Constants::getLevel(user.experience());
    }
}

QString RankingList::countFormat() const
{
    return ranking == LEVEL_RANKING ? QStringLiteral("LV %1") : QStringLiteral("%1 字");
}

void RankingList::load()
{
    const QPointer<RankingList> self(this);
    Utils::getRankList(ranking, [self](const QList<User>& users, bool ok, const QString& message) {
        if (!self) {
            return;
        }
        if (ok) {
            emit self->listLoaded(users);
        } else {
            emit self->listFailed(message);
        }
    });
    // Captured by value: a setType() before the reply must not change how its count is read.
    const bool levels = ranking == LEVEL_RANKING;
    Utils::getUserRank(ranking, [self, levels](const QJsonValue& data, bool ok, const QString&) {
        if (!self || !ok) {
            return;
        }
        const QJsonObject own = data.toObject();
        // A missing "rankNum" gives 0, which means no place.
        const int place = own.value(QStringLiteral("rankNum")).toInt();
        const qint64 count = own.value(QStringLiteral("rankCount")).toInt();
        emit self->ownPlaceLoaded(place, levels ? Constants::getLevel(count) : count);
    });
}
