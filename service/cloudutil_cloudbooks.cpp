// The cloud book endpoints of CloudUtil: the cloud copies of books, their volumes,
// chapter records and chapter texts. Members only.
#include "service/cloudreplies.h"
#include "service/cloudutil.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString NOT_MEMBER_TEXT = QStringLiteral("您不是会员");

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The records' objects as one compact JSON array, the text of one form field.
template <typename T>
QString compactList(const QList<T>& records)
{
    // The list's order is kept, and an empty list gives "[]", so the form field is never left
    // without a value.
    QJsonArray array;
    for (const T& record : records) {
        array.append(record.getJson());
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Record is deduced from the callback's std::function type, so one adapter serves books and
// chapters. A lambda passed directly would not compile, as deduction does not look through the
// conversion to std::function.
template <typename Record>
CloudCallback recordReply(const std::function<void(const Record&, bool, const QString&)>& callback)
{
    return [callback](const QJsonValue& data, bool ok, const QString& message) {
        // Data that is no object becomes an empty object, so the callback gets a record on failure
        // too. Only ok tells whether its fields mean anything.
        callback(Record(data.toObject()), ok, message);
    };
}

} // namespace

void CloudUtil::getCloudBooks(const CloudBooksCallback& callback)
{
    // The membership test runs here, before any request. For a non-member the callback runs inside
    // this call, before the method returns, so callers must have their state ready beforehand. The
    // other methods of this file start in the same way.
    if (!isVip()) {
        callback(QList<CloudBook>(), false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/getAllUserBooks"), HttpParams(),
         [callback](const QJsonValue& data, bool ok, const QString& message) {
             QList<CloudBook> list;
             // toArray() gives an empty array for data of another type, so a failed reply normally
             // ends as an empty list with ok false. Elements that are no objects are skipped:
             // [{...}, null, {...}] gives two books, and positions in the list need not match
             // those in the reply.
             for (const QJsonValue& element : data.toArray()) {
                 if (element.isObject()) {
                     list.append(CloudBook(element.toObject()));
                 }
             }
             callback(list, ok, message);
         });
}

void CloudUtil::getCloudBook(qint64 bookId, const UploadBookCallback& callback)
{
    if (!isVip()) {
        callback(UploadBook(), false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/getUserBook"), {{QStringLiteral("bookId"), bookId}}, recordReply(callback));
}

void CloudUtil::getCloudChapterText(qint64 chapId, const CloudTextCallback& callback)
{
    if (!isVip()) {
        callback(QString(), false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/getUserChapText"), {{QStringLiteral("chapId"), chapId}},
         [callback](const QJsonValue& data, bool ok, const QString& message) {
             // Data of another type than text does not turn a success into a failure: ok and
             // message are passed on as they came.
             callback(data.isString() ? data.toString() : QStringLiteral(""), ok, message);
         });
}

void CloudUtil::getCloudChapter(qint64 chapId, const UploadChapCallback& callback)
{
    if (!isVip()) {
        callback(UploadChap(), false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/getUserChap"), {{QStringLiteral("chapId"), chapId}}, recordReply(callback));
}

void CloudUtil::uploadBookMsg(const UploadBook& book, const UploadBookCallback& callback)
{
    // On success the callback gets the record from the service's answer, not the book passed in,
    // so what the service filled in has to be taken from there.
    if (!isVip()) {
        callback(UploadBook(), false, NOT_MEMBER_TEXT);
        return;
    }
    // The service makes new records of a push each time it runs it: a push whose answer is
    // lost fails, and the next push takes over what it made (LostPush).
    post(QStringLiteral("cloud/action/uploadMsg"), compact(book.getJson()), recordReply(callback), ProgressListener(),
         HttpClient::SendOnce);
}

void CloudUtil::uploadChapterText(const UploadChap& chap, const QString& textBase64, const UploadChapCallback& callback)
{
    if (!isVip()) {
        callback(UploadChap(), false, NOT_MEMBER_TEXT);
        return;
    }
    // The record travels as JSON text within one form field, beside the chapter text in another.
    // That is why compact()'s bytes are turned into a QString here, while uploadBookMsg() sends
    // them as the whole body.
    const HttpParams params{
        {QStringLiteral("uploadChapJson"), QString::fromUtf8(compact(chap.getJson()))},
        // Sent also when empty: an empty chapter.
        {QStringLiteral("textBase64"), textBase64},
    };
    post(QStringLiteral("cloud/action/uploadUserChap"), params, recordReply(callback));
}

void CloudUtil::deleteUserBooks(const QList<UploadBook>& books, const CloudStatusCallback& callback)
{
    if (!isVip()) {
        callback(false, NOT_MEMBER_TEXT);
        return;
    }
    // The whole records are sent, not just their ids, and one status answers for the entire list.
    // An empty list is still sent, as "[]".
    post(QStringLiteral("cloud/action/deleteUserBooks"), {{QStringLiteral("uploadMsgsJson"), compactList(books)}},
         CloudReplies::status(callback));
}

void CloudUtil::deleteUserSubs(const QList<UploadSub>& subs, const CloudStatusCallback& callback)
{
    if (!isVip()) {
        callback(false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/deleteUserSubs"), {{QStringLiteral("uploadSubsJson"), compactList(subs)}},
         CloudReplies::status(callback));
}

void CloudUtil::deleteUserChaps(const QList<UploadChap>& chaps, const CloudStatusCallback& callback)
{
    if (!isVip()) {
        callback(false, NOT_MEMBER_TEXT);
        return;
    }
    post(QStringLiteral("cloud/action/deleteUserChaps"), {{QStringLiteral("uploadChapsJson"), compactList(chaps)}},
         CloudReplies::status(callback));
}
