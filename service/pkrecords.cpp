/*
 * Reads PK fields that may come under two names or in two forms, and keeps a room's members as
 * parsed objects beside its JSON.
 */
#include "service/pkrecords.h"

bool PkUser::isReady() const
{
    return read<bool>("ready") || get("isReady").toString() == QLatin1String("true");
}

void PkUser::setIsReady(bool ready)
{
    set("ready", ready);
    set("isReady", ready ? QStringLiteral("true") : QStringLiteral("false"));
}

qint64 PkUser::count() const
{
    return hasCount() ? get(QStringLiteral("count")).toInteger() : 0;
}

bool PkUser::hasCount() const
{
    // The default -1 marks a missing or non-integer value, so a stored 0 still counts as present.
    return get(QStringLiteral("count")).toInteger(-1) >= 0;
}

qint64 PkRoom::userId() const
{
    const qint64 owner = read<qint64>("userId");
    return owner != 0 ? owner : read<qint64>("userID");
}

QList<PkUser>& PkRoom::userList()
{
    if (!m_userListParsed) {
        m_userList = getList<PkUser>("userList");
        m_userListParsed = true;
    }
    return m_userList;
}

void PkRoom::setUserList(const QList<PkUser>& users)
{
    m_userList = users;
    m_userListParsed = true;
    setList("userList", users);
}
