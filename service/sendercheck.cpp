#include "service/sendercheck.h"

#include <QDebug>

#include <cmath>

namespace {

// The largest whole number a JSON number carries exactly: user ids run from 1 to it.
constexpr qint64 LAST_USER_ID = (qint64(1) << 53) - 1;
// 2000-01-01T00:00:00Z: nothing the service sends is older.
constexpr qint64 FIRST_SANE_MS = 946684800000;
// How far ahead of this machine's clock the service's may run.
constexpr qint64 CLOCK_SKEW_MS = 24 * 3600 * 1000;

bool isUserId(qint64 id)
{
    return id > 0 && id <= LAST_USER_ID;
}

} // namespace

namespace SenderCheck {

bool chatForUser(qint64 sender, qint64 addressee, qint64 self, const char* where)
{
    if (addressee != 0 && addressee != self) {
        qWarning("%s: 聊天消息不属于当前用户，已丢弃", where);
        return false;
    }
    if (!isUserId(sender)) {
        qWarning("%s: 聊天消息的发送者ID无效，已丢弃", where);
        return false;
    }
    // The user's own lines come as the own-message types: a chat "from" the user would
    // make a conversation with oneself.
    if (sender == self) {
        qWarning("%s: 聊天消息的发送者是当前用户，已丢弃", where);
        return false;
    }
    return true;
}

bool ownForUser(qint64 sender, qint64 addressee, qint64 self, const char* where)
{
    if (sender != 0 && sender != self) {
        qWarning("%s: 本人消息不是当前用户发出的，已丢弃", where);
        return false;
    }
    if (!isUserId(addressee)) {
        qWarning("%s: 本人消息的接收者ID无效，已丢弃", where);
        return false;
    }
    // A line the user sent to the user would make a conversation with oneself.
    if (addressee == self) {
        qWarning("%s: 本人消息的接收者是当前用户，已丢弃", where);
        return false;
    }
    return true;
}

qint64 sentAtMs(const QJsonValue& time, qint64 receivedMs)
{
    const double ms = time.toDouble(-1);
    if (!std::isfinite(ms) || ms != std::floor(ms) || ms < double(FIRST_SANE_MS)
        || ms > double(receivedMs + CLOCK_SKEW_MS)) {
        return receivedMs;
    }
    return qint64(ms);
}

} // namespace SenderCheck
