// The push channel's part of the double: what other endpoints push to users.
#include "servicedouble.h"

#include <QDateTime>

// How many pushes went out is whatever m_push.send reports, passed on unchanged.
int ServiceDouble::pushToUser(qint64 userId, const QJsonObject& notice, const QString& exceptToken)
{
    return m_push.send(userId, notice, exceptToken);
}

// The receiver's notice must go out first, because the sender's copy reuses the same object with
// its type raised by 110: a type of 1 becomes 111.
void ServiceDouble::pushChat(const DoubleRequest& request, qint64 toUserId, int type, const QString& content)
{
    QJsonObject notice{
        {"equipment", QString::fromUtf8(request.header("equipment"))},
        {"type", type},
        {"fromUserId", request.userId},
        {"toUserId", toUserId},
        {"msg", content},
        {"time", QDateTime::currentMSecsSinceEpoch()},
    };
    pushToUser(toUserId, notice);
    notice.insert("type", type + 110);
    pushToUser(request.userId, notice, QString::fromUtf8(request.header("token")));
}
