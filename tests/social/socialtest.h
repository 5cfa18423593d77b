#pragma once
// Helpers of the social tests: users of the service double signed in here, requests
// sent as another user's program, and a recorder of the chat events.

#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/pkrecords.h"
#include "store/chat/chatmanager.h"
#include "tests/service/servicetest.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

namespace SocialTest {

// A new user of the double, named name.
inline qint64 addUser(ServiceDouble& service, const QString& name)
{
    static int made = 0;
    ++made;
    return service.state().addUser(QStringLiteral("user%1@gavro.test").arg(made), QStringLiteral("pw"),
                                   QJsonObject{{"name", name}});
}

// Signs this program in as the user; the token.
inline QString signIn(ServiceDouble& service, qint64 userId)
{
    const QString token = service.state().issueToken(userId);
    CloudUtil::setToken(token, service.state().users.value(userId).profile);
    return token;
}

// A form POST as another program signed in with token; whether it succeeded.
inline bool postAs(ServiceDouble& service, const QString& token, const QString& path, const HttpParams& form)
{
    HttpParams headers = CloudUtil::defaultHeader();
    headers.insert(QStringLiteral("token"), token);
    const CallResult result = httpCall([&](const HttpCallback& callback) {
        CloudUtil::getDefault()->post(service.url(path), form, callback, headers);
    });
    return result.ok && result.body.contains("\"success\":true");
}

// The stored contents of the user's conversation with peer, oldest first.
inline QList<QSharedPointer<ChatContent>> storedContents(qint64 userId, qint64 peer)
{
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(userId)) {
        if (chat->toUserId() == peer) {
            return chat->getChatContents(QDateTime());
        }
    }
    return {};
}

// Requests the double received for the path.
inline QList<DoubleRequest> requestsTo(const ServiceDouble& service, const QString& path)
{
    QList<DoubleRequest> found;
    for (const DoubleRequest& request : service.requests) {
        if (request.path == path) {
            found << request;
        }
    }
    return found;
}

// Remembers the chat events: how many of each, the last unread total, the peers of
// EVENT_CHAT_NOTICE and the room of the last EVENT_PK_JOIN_ROOM.
class ChatEvents : public QObject
{
    Q_OBJECT
public:
    ChatEvents()
    {
        EventBus::getDefault()->subscribe(this, {EVENT_UNREAD_COUNT, EVENT_CHAT_NOTICE, EVENT_CHAT_SENT,
                                                 EVENT_PK_JOIN_ROOM});
    }
    ~ChatEvents() override { EventBus::getDefault()->unsubscribe(this, {}); }

    QHash<int, int> count;
    int unread = -1;
    QList<qint64> noticePeers;
    qint64 joinedRoom = 0;

public slots:
    void onEventBus(int event, void* msg)
    {
        ++count[event];
        if (event == EVENT_UNREAD_COUNT) {
            unread = *Bus::payload<EVENT_UNREAD_COUNT>(msg);
        } else if (event == EVENT_CHAT_NOTICE) {
            noticePeers << Bus::payload<EVENT_CHAT_NOTICE>(msg);
        } else if (event == EVENT_PK_JOIN_ROOM) {
            joinedRoom = Bus::payload<EVENT_PK_JOIN_ROOM>(msg)->id();
        }
    }
};

} // namespace SocialTest
