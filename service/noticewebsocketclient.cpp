#include "service/noticewebsocketclient.h"

#include "service/cloudutil.h"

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
    const bool toOther = type < 100 && notice.toUserId() != 0 && notice.toUserId() != self;
    const bool fromOther = type > 100 && type < 200 && notice.fromUserId() != 0 && notice.fromUserId() != self;
    if (toOther || fromOther) {
        qWarning("NoticeWebSocketClient::onMessage: 推送消息（类型%d）不属于当前用户，已丢弃", type);
        return;
    }
    emit onNoticeReceive(notice);
}
