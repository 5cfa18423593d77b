#include "service/noticewebsocketclient.h"

#include "service/cloudutil.h"

NoticeWebSocketClient::NoticeWebSocketClient(QObject* parent)
    : WebSocketClient("NoticeWebSocketClient", QStringLiteral("消息推送Websocket"), &CloudUtil::WebSocketNoticeUrl,
                      parent)
{
    doConnect();
}

namespace {

// The largest whole number a JSON number carries exactly: user ids run from 1 to it.
constexpr qint64 LAST_USER_ID = (qint64(1) << 53) - 1;

} // namespace

void NoticeWebSocketClient::objectReceived(const QJsonObject& object)
{
    const ChatNotice notice(object);
    const int type = notice.type();
    const qint64 self = CloudUtil::getUserId();
    // A "system notice" sent by a user is that user's chat.
    const bool chat = type < 100 || (type == 100 && notice.fromUserId() != 0);
    const bool own = type > 100 && type < 200;
    const bool toOther = chat && notice.toUserId() != 0 && notice.toUserId() != self;
    const bool fromOther = own && notice.fromUserId() != 0 && notice.fromUserId() != self;
    if (toOther || fromOther) {
        qWarning("NoticeWebSocketClient::onMessage: 推送消息（类型%d）不属于当前用户，已丢弃", type);
        return;
    }
    // The peer of the conversation it goes to: the sender, or the addressee of an own message.
    const qint64 peer = chat ? notice.fromUserId() : notice.toUserId();
    if ((chat || own) && (peer <= 0 || peer > LAST_USER_ID)) {
        qWarning("NoticeWebSocketClient::onMessage: 推送消息（类型%d）的用户ID无效，已丢弃", type);
        return;
    }
    emit onNoticeReceive(notice);
}
