/*
 * Acts as a second account on the service. signIn stores the token and id that the service
 * returns, and later post and get calls carry that token in their headers. All three pass answer a
 * lambda that starts the request; answer runs an event loop until the callback fires, then unwraps
 * the JSON envelope down to its data. A success does not clear m_error, so error() describes the
 * last failure and is worth reading only after a call that returned nothing.
 */
#include "otheruser.h"

#include "service/cloudutil.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

namespace {

HttpParams paramsOf(const QMap<QString, QString>& form)
{
    HttpParams params;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        params.insert(it.key(), it.value());
    }
    return params;
}

} // namespace

bool OtherUser::signIn(const QString& email, const QString& password)
{
    // The service keeps the digest of the password, never the password.
    const QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
    const QJsonObject body{{"email", email}, {"password", QString::fromLatin1(digest)}};
    const std::optional<QJsonValue> user = answer([&](const HttpCallback& callback) {
        m_client.post(CloudUtil::GavroYunUrl() + QStringLiteral("acl/login/email"),
                      QJsonDocument(body).toJson(QJsonDocument::Compact), callback, headers());
    });
    if (!user) {
        return false;
    }
    // Data that is not an object reads as an empty one, giving an empty token and id 0, which the
    // final check turns into false.
    m_token = user->toObject().value("token").toString();
    m_id = user->toObject().value("id").toInteger();
    m_name = user->toObject().value("name").toString();
    return !m_token.isEmpty() && m_id > 0;
}

std::optional<QJsonValue> OtherUser::post(const QString& path, const QMap<QString, QString>& form)
{
    return answer([&](const HttpCallback& callback) {
        m_client.post(CloudUtil::GavroYunUrl() + path, paramsOf(form), callback, headers());
    });
}

std::optional<QJsonValue> OtherUser::get(const QString& path, const QMap<QString, QString>& query)
{
    return answer([&](const HttpCallback& callback) {
        m_client.get(CloudUtil::GavroYunUrl() + path, paramsOf(query), callback, headers());
    });
}

HttpParams OtherUser::headers() const
{
    // The program's headers, as another device and with this user's token.
    HttpParams headers = CloudUtil::defaultHeader();
    headers.insert(QStringLiteral("equipment"), QStringLiteral("other"));
    headers.insert(QStringLiteral("token"), m_token);
    return headers;
}

std::optional<QJsonValue> OtherUser::answer(const std::function<void(const HttpCallback&)>& send)
{
    struct Answer {
        bool done = false;
        bool ok = false;
        QByteArray body;
        QString message;
    };
    // Shared with the callback, which may still come after a wait that gave up.
    const auto result = std::make_shared<Answer>();
    send([result](bool ok, const QByteArray& body, const QString& message) { *result = {true, ok, body, message}; });
    // qWaitFor keeps processing events, so the reply can be delivered on this thread while it
    // waits.
    if (!QTest::qWaitFor([result] { return result->done; }, 20000)) {
        m_error = QStringLiteral("no answer");
        return std::nullopt;
    }
    if (!result->ok) {
        m_error = result->message;
        return std::nullopt;
    }
    // A body that is not a JSON object parses to an empty object, so success reads as false and
    // the code as 0.
    const QJsonObject envelope = QJsonDocument::fromJson(result->body).object();
    if (!envelope.value("success").toBool()) {
        m_error = QStringLiteral("%1 %2").arg(envelope.value("code").toInt()).arg(envelope.value("message").toString());
        return std::nullopt;
    }
    // When a successful envelope has no data, this is an undefined QJsonValue inside a filled
    // optional, so callers still see success.
    return envelope.value("data");
}
