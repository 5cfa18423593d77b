// Notice, chat and application-message endpoints of CloudUtil (push/).

#include "service/cloudreplies.h"

using namespace CloudReplies;

namespace {

// How many objects of the envelope's "data" array stand whole in body, which may break off
// anywhere (an answer cut on the way); 0 without such an array.
qsizetype wholeDataObjects(const QByteArray& body)
{
    qsizetype whole = 0;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    bool inData = false;
    // The envelope's last text, and its last key.
    QByteArray text;
    QByteArray key;
    for (const char c : body) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            } else if (depth == 1) {
                text += c;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            text.clear();
            break;
        case ':':
            if (depth == 1) {
                key = text;
            }
            break;
        case '{':
        case '[':
            if (depth == 1) {
                inData = c == '[' && key == "data";
            }
            ++depth;
            break;
        case '}':
        case ']':
            --depth;
            if (inData && depth == 2 && c == '}') {
                ++whole;
            }
            break;
        default:
            break;
        }
    }
    return whole;
}

} // namespace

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

void CloudUtil::getUserNoReadChat(const ListCallback<ChatMsg>& callback, const ProgressListener& progress,
                                  const std::function<void(qsizetype wholeChats)>& failed)
{
    // The service counts the chats it serves as read: a lost answer loses them whether or
    // not Qt sends the request again, so it keeps Qt's resend.
    const CloudCallback list = nonEmptyObjects(callback);
    postForm(
        QStringLiteral("push/chat/getUserChats"), HttpParams(),
        [list, failed](bool ok, const QByteArray& body, const QString& message) {
            envelope([&](const QJsonValue& data, bool read, const QString& text) {
                if (!read && failed) {
                    failed(wholeDataObjects(body));
                }
                list(data, read, text);
            })(ok, body, message);
        },
        progress, HttpClient::MayResend);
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
