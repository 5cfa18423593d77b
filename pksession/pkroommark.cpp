/*
 * Keeps one room id per user, with the user's id as the key; clearing stores 0 through set.
 */
#include "pksession/pkroommark.h"

#include "core/gvsettings.h"

PkRoomMark::PkRoomMark(const QString& group)
    : group(group)
{
}

qint64 PkRoomMark::room(qint64 userId) const
{
    return userId > 0 ? GvSettings::getAppSetting(group, QString::number(userId)).toLongLong() : 0;
}

void PkRoomMark::set(qint64 userId, qint64 roomId)
{
    // An unchanged id is not written again.
    if (userId > 0 && room(userId) != roomId) {
        GvSettings::setAppSetting(group, QString::number(userId), roomId);
    }
}

void PkRoomMark::clear(qint64 userId)
{
    set(userId, 0);
}
