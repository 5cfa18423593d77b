#include "otheruser.h"

#include "core/appconfig.h"
#include "service/cloudutil.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

namespace {

QByteArray formOf(const QMap<QString, QString>& form)
{
    QUrlQuery query;
    for (auto it = form.cbegin(); it != form.cend(); ++it) {
        query.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                           QString::fromUtf8(QUrl::toPercentEncoding(it.value())));
    }
    return query.toString(QUrl::FullyEncoded).toUtf8();
}

} // namespace

bool OtherUser::signIn(const QString& email, const QString& password)
{
    // The service keeps the digest of the password, never the password.
    const QByteArray digest = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper();
    const QJsonObject body{{"email", email}, {"password", QString::fromLatin1(digest)}};
    const std::optional<QJsonValue> user = call("POST", QStringLiteral("acl/login/email"), "application/json",
                                                QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (!user) {
        return false;
    }
    m_token = user->toObject().value("token").toString();
    m_id = user->toObject().value("id").toInteger();
    m_name = user->toObject().value("name").toString();
    return !m_token.isEmpty() && m_id > 0;
}

std::optional<QJsonValue> OtherUser::post(const QString& path, const QMap<QString, QString>& form)
{
    return call("POST", path, "application/x-www-form-urlencoded", formOf(form));
}

std::optional<QJsonValue> OtherUser::get(const QString& path, const QMap<QString, QString>& query)
{
    return call("GET", query.isEmpty() ? path : path + QLatin1Char('?') + QString::fromUtf8(formOf(query)), {}, {});
}

std::optional<QJsonValue> OtherUser::call(const QByteArray& method, const QString& path,
                                          const QByteArray& contentType, const QByteArray& body)
{
    QNetworkRequest request(QUrl(AppConfig::get(AppConfig::ServiceUrl)).resolved(QUrl(path)));
    request.setRawHeader("AppSign", CloudUtil::AppSign().toUtf8());
    request.setRawHeader("equipment", "other");
    if (!m_token.isEmpty()) {
        request.setRawHeader("token", m_token.toUtf8());
    }
    if (!contentType.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    }
    QNetworkReply* reply = m_network.sendCustomRequest(request, method, body);
    const bool answered = QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000);
    const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
    m_error = answered ? reply->errorString() : QStringLiteral("no answer");
    reply->deleteLater();
    if (!answered || reply->error() != QNetworkReply::NoError) {
        return std::nullopt;
    }
    if (!envelope.value("success").toBool()) {
        m_error = QStringLiteral("%1 %2").arg(envelope.value("code").toInt()).arg(envelope.value("message").toString());
        return std::nullopt;
    }
    return envelope.value("data");
}
