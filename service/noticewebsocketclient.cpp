/*
 * Turns each JSON object from the push socket into a ChatNotice, sorts it by type number and
 * sender, and emits it unless the sender check for its kind fails.
 */
#include "service/noticewebsocketclient.h"

#include "service/cloudutil.h"
#include "service/sendercheck.h"

NoticeWebSocketClient::NoticeWebSocketClient(QObject* parent)
    : WebSocketClient("NoticeWebSocketClient", QStringLiteral("消息推送Websocket"), &CloudUtil::WebSocketNoticeUrl,
                      parent)
{
    doConnect();
}

void NoticeWebSocketClient::objectReceived(const QJsonObject& object)
{
    const ChatNotice notice(object);
    const int type = notice.type();
    const qint64 self = CloudUtil::getUserId();
    const char* where = "NoticeWebSocketClient::onMessage";
    // A "system notice" sent by a user is that user's chat.
    const bool chat = type < 100 || (type == 100 && notice.fromUserId() != 0);
    // Type 100 from sender 0 sets neither flag, so no check runs; chatForUser would drop it, since
    // 0 is no user id.
    const bool own = type > 100 && type < 200;
    if ((chat && !SenderCheck::chatForUser(notice.fromUserId(), notice.toUserId(), self, where))
        || (own && !SenderCheck::ownForUser(notice.fromUserId(), notice.toUserId(), self, where))) {
        return;
    }
    emit onNoticeReceive(notice);
}
