#pragma once

#include "service/httpclient.h"

#include <QJsonValue>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// The walk's second user: another person's client of the local service beside the
// program, signed in with its own token and calling the service over HTTPS as that
// person's program would (through the program's HTTP client, with its headers and
// bodies). Each call waits for its answer in a local event loop. The service address and
// its trusted authority come from the program's configuration, set up before. GUI thread.
class OtherUser
{
public:
    // Signs in by e-mail and password; false (error() says why) when the service refuses.
    bool signIn(const QString& email, const QString& password);
    // A form POST (or a GET with the form as its query): the answer's "data" when it
    // succeeded, else nothing and error() says why.
    std::optional<QJsonValue> post(const QString& path, const QMap<QString, QString>& form = {});
    std::optional<QJsonValue> get(const QString& path, const QMap<QString, QString>& query = {});

    qint64 id() const { return m_id; }
    QString name() const { return m_name; }
    QString error() const { return m_error; }

private:
    // Waits (at most 20 s) for the answer of the request that send starts.
    std::optional<QJsonValue> answer(const std::function<void(const HttpCallback&)>& send);
    HttpParams headers() const;

    HttpClient m_client{nullptr};
    QString m_token;
    qint64 m_id = 0;
    QString m_name;
    QString m_error;
};
