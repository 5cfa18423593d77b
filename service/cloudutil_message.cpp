// Notice, chat and application-message endpoints of CloudUtil (push/).

#include "service/cloudreplies.h"

using namespace CloudReplies;

void CloudUtil::getNoReadNoticeCount(const QDateTime& lastTime,
                                     const std::function<void(const int& count, bool ok, const QString& message)>& callback)
{
    get(QStringLiteral("push/notice/getUserNoticeCount"),
        {{"lastTime", lastTime.toSecsSinceEpoch()}, {"userId", getUserId()}},
        [callback](const QJsonValue& data, bool ok, const QString& message) { callback(data.toInt(0), ok, message); });
}

void CloudUtil::getUserNotice(int count, const ListCallback<Notice>& callback)
{
    get(QStringLiteral("push/notice/getUserNotice"), {{"offset", 0}, {"count", count}, {"userId", getUserId()}},
        nonEmptyObjects(atMost(count, callback)));
}

void CloudUtil::getUserNoReadChat(const ListCallback<ChatMsg>& callback, const ProgressListener& progress)
{
    // The service counts the chats it serves as read: a lost answer loses them whether or
    // not Qt sends the request again, so it keeps Qt's resend.
    post(QStringLiteral("push/chat/getUserChats"), HttpParams(), nonEmptyObjects(callback), progress);
}

void CloudUtil::sendChat(int type, qint64 toUserId, const QString& content, const StatusCallback& callback)
{
    // Run twice, the chat would be stored and pushed twice.
    post(QStringLiteral("push/chat/sendChat"), {{"type", type}, {"toUserId", toUserId}, {"content", content}},
         status(callback), ProgressListener(), HttpClient::SendOnce);
}

void CloudUtil::getNewVersion(const RecordCallback<AppMsg>& callback)
{
    // The query stays in the path: a request without parameters keeps the URL's own.
    get(QStringLiteral("push/appMsg/getAppMsg?name=window_version"), HttpParams(), record(callback));
}
