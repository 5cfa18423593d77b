/*
 * Answers the calls of the service double that list, read, upload and delete a member's books,
 * volumes and chapters. The handlers decode the form or JSON body, pass it to DoubleCloud together
 * with request.userId, and translate the outcome into a reply. Input of the wrong shape is a bad
 * request, a record that is not found gives 404 and a refused deletion 403. The rules on ownership
 * and storage are thus left to DoubleCloud.
 */
#include "endpoints.h"

#include <QJsonDocument>

namespace {

qint64 formId(const DoubleRequest& request, const QString& key)
{
    // A missing or non-numeric field becomes 0 and goes on to the lookup as that id; it is not
    // reported as a bad request.
    return request.form().value(key).toLongLong();
}

// A form field holding JSON text.
QJsonValue formJson(const DoubleRequest& request, const QString& key)
{
    const QJsonDocument document = QJsonDocument::fromJson(request.form().value(key).toUtf8());
    if (document.isObject()) {
        return document.object();
    }
    // Missing fields and broken JSON end up as Undefined, so the isObject() and isArray() checks
    // of the callers reject them along with the wrong kind of value.
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(QJsonValue::Undefined);
}

DoubleReply chapterOrMissing(const std::optional<QJsonObject>& chapter)
{
    return chapter ? DoubleReply::success(*chapter) : DoubleReply::failure(QStringLiteral("章节不存在"), 404);
}

// POST cloud/action/getAllUserBooks.
DoubleReply getAllUserBooks(ServiceDouble& service, const DoubleRequest& request)
{
    return DoubleReply::success(service.state().cloud.bookList(request.userId));
}

// POST cloud/action/getUserBook: form bookId.
DoubleReply getUserBook(ServiceDouble& service, const DoubleRequest& request)
{
    const auto book = service.state().cloud.bookRecord(request.userId, formId(request, "bookId"));
    return book ? DoubleReply::success(*book) : DoubleReply::failure(QStringLiteral("云端书籍不存在"), 404);
}

// POST cloud/action/getUserChapText: form chapId.
DoubleReply getUserChapText(ServiceDouble& service, const DoubleRequest& request)
{
    const auto chapter = service.state().cloud.chapterRecord(request.userId, formId(request, "chapId"), true);
    // Uses the same lookup as getUserChap() but returns the text alone. When there is no chapter,
    // chapterOrMissing() supplies the common 404 reply.
    return chapter ? DoubleReply::success(chapter->value("text")) : chapterOrMissing(chapter);
}

// POST cloud/action/getUserChap: form chapId.
DoubleReply getUserChap(ServiceDouble& service, const DoubleRequest& request)
{
    return chapterOrMissing(service.state().cloud.chapterRecord(request.userId, formId(request, "chapId"), true));
}

// POST cloud/action/uploadMsg: the book's structure as a JSON body.
DoubleReply uploadMsg(ServiceDouble& service, const DoubleRequest& request)
{
    const QJsonValue sent = request.json();
    if (!sent.isObject()) {
        return DoubleReply::badRequest();
    }
    // upload() fills this in when it returns no reply, and the text becomes the message of the
    // failure.
    QString error;
    const auto reply = service.state().cloud.upload(request.userId, sent.toObject(), &error);
    return reply ? DoubleReply::success(*reply) : DoubleReply::failure(error, 404);
}

// POST cloud/action/uploadUserChap: form uploadChapJson and textBase64.
DoubleReply uploadUserChap(ServiceDouble& service, const DoubleRequest& request)
{
    const QMap<QString, QString> form = request.form();
    const QJsonValue chapter = formJson(request, "uploadChapJson");
    // Presence is tested, not content: an empty textBase64 goes through, so a chapter can be
    // uploaded without text, while a request lacking the field is rejected.
    if (!chapter.isObject() || !form.contains("textBase64")) {
        return DoubleReply::badRequest();
    }
    return chapterOrMissing(service.state().cloud.uploadText(request.userId, chapter.toObject(), form.value("textBase64")));
}

// A deletion: the form field key holds a JSON array of records.
template <bool (DoubleCloud::*remove)(qint64, const QJsonArray&)>
Endpoint deletion(const QString& path, const QString& key)
{
    // The DoubleCloud method is fixed as a template argument, and the key is captured by value
    // because the handler outlives this call.
    return {"POST", path, Access::Member, [key](ServiceDouble& service, const DoubleRequest& request) {
                const QJsonValue records = formJson(request, key);
                // An empty array is accepted and reaches DoubleCloud; a missing field, broken JSON
                // or a single object is not.
                if (!records.isArray()) {
                    return DoubleReply::badRequest();
                }
                // One false result refuses the request as a whole; the reply does not tell which
                // record was the cause.
                if (!(service.state().cloud.*remove)(request.userId, records.toArray())) {
                    return DoubleReply::failure(QStringLiteral("无权删除他人的云端数据"), 403);
                }
                return DoubleReply::success();
            }};
}

} // namespace

QList<Endpoint> cloudEndpoints()
{
    // Member access applies throughout, since the handlers depend on request.userId. The three
    // deletions differ in their DoubleCloud method and in the form field that holds the records,
    // so a new kind needs just another line here.
    return {
        {"POST", "cloud/action/getAllUserBooks", Access::Member, getAllUserBooks},
        {"POST", "cloud/action/getUserBook", Access::Member, getUserBook},
        {"POST", "cloud/action/getUserChapText", Access::Member, getUserChapText},
        {"POST", "cloud/action/getUserChap", Access::Member, getUserChap},
        {"POST", "cloud/action/uploadMsg", Access::Member, uploadMsg},
        {"POST", "cloud/action/uploadUserChap", Access::Member, uploadUserChap},
        deletion<&DoubleCloud::deleteBooks>("cloud/action/deleteUserBooks", "uploadMsgsJson"),
        deletion<&DoubleCloud::deleteVolumes>("cloud/action/deleteUserSubs", "uploadSubsJson"),
        deletion<&DoubleCloud::deleteChapters>("cloud/action/deleteUserChaps", "uploadChapsJson"),
    };
}
