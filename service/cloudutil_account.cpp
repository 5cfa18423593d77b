// Sign-in and account endpoints of CloudUtil (acl/login/).

#include "service/cloudreplies.h"

#include <QCryptographicHash>
#include <QJsonDocument>

using namespace CloudReplies;

namespace {

// Shown when the service accepts a sign-in but sends no user with a token.
const QString BAD_SIGN_IN_REPLY = QStringLiteral("登录失败，服务器返回的用户信息有误");

// The only form in which a password leaves the program.
QString passwordDigest(const QString& password)
{
    // MD5 gives 16 bytes, so the result is 32 upper-case hex digits. login(), emailRegister() and
    // forgetPassword() share this function because the service can only match a sign-in with a
    // digest made in the same way: a change of encoding or letter case here would part new digests
    // from those already registered.
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QByteArray jsonBody(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Stores a sign-in reply's user and token; false, storing nothing, when the data is no
// user object holding a token.
bool storeSignIn(const QJsonValue& data)
{
    if (!data.isObject()) {
        return false;
    }
    QJsonObject user = data.toObject();
    // A token of another JSON type also reads as empty: {"token": 12} is refused just like a
    // missing token.
    const QString token = user.value(QStringLiteral("token")).toString();
    if (token.isEmpty()) {
        return false;
    }
    // toObject() gave a copy, so the token leaves only the stored user; the data that login()
    // hands to its callback still has it.
    user.remove(QStringLiteral("token"));
    CloudUtil::setToken(token, user);
    return true;
}

} // namespace

const QString CloudUtil::LATE_SIGN_IN = QStringLiteral("另一次登录已完成，本次登录未生效");

void CloudUtil::login(const QString& email, const QString& password, const CloudCallback& callback)
{
    const QJsonObject body{{"email", email}, {"password", passwordDigest(password)}};
    // The count is taken before the request goes out, so that a login change at any time until the
    // answer shows. With 7 here and 8 when the answer comes, this sign-in reports LATE_SIGN_IN and
    // stores nothing.
    const quint64 sent = LOGIN_CHANGES.load();
    post(QStringLiteral("acl/login/email"), jsonBody(body),
         [callback, sent](const QJsonValue& data, bool ok, const QString& message) {
             // This has to come before storeSignIn(), which would otherwise replace the newer
             // sign-in's token and user. A failed reply skips both checks and keeps its own
             // message.
             if (ok && LOGIN_CHANGES.load() != sent) {
                 callback(data, false, LATE_SIGN_IN);
                 return;
             }
             if (ok && !storeSignIn(data)) {
                 callback(data, false, BAD_SIGN_IN_REPLY);
                 return;
             }
             callback(data, ok, message);
         });
}

void CloudUtil::getScanLoginCode(const TextCallback& callback)
{
    post(QStringLiteral("acl/login/getScanLoginCode"), HttpParams(), text(callback));
}

void CloudUtil::getScanToken(const QString& code, const StatusCallback& callback)
{
    // The guard works as in login(): the count is compared before anything is stored, so a late
    // answer cannot replace a newer sign-in.
    const quint64 sent = LOGIN_CHANGES.load();
    post(QStringLiteral("acl/login/getScanToken"), jsonBody(QJsonObject{{"code", code}}),
         [callback, sent](const QJsonValue& data, bool ok, const QString& message) {
             if (ok && LOGIN_CHANGES.load() != sent) {
                 callback(false, LATE_SIGN_IN);
                 return;
             }
             if (ok && !storeSignIn(data)) {
                 callback(false, BAD_SIGN_IN_REPLY);
                 return;
             }
             callback(ok, message);
         });
}

void CloudUtil::loginByToken(const StatusCallback& callback)
{
    const quint64 sent = LOGIN_CHANGES.load();
    post(QStringLiteral("acl/login/token"), HttpParams(),
         [callback, sent](const QJsonValue& data, bool ok, const QString& message) {
             if (!ok) {
                 callback(false, message);
                 return;
             }
             // Only a successful reply gets this far, so a failure is reported with its own
             // message even if the login changed meanwhile.
             if (LOGIN_CHANGES.load() != sent) {
                 callback(false, LATE_SIGN_IN);
                 return;
             }
             if (!data.isObject()) {
                 callback(false, BAD_SIGN_IN_REPLY);
                 return;
             }
             QJsonObject user = data.toObject();
             user.remove(QStringLiteral("token"));
             // The reply only refreshes the user. A token in it is dropped and the current one is
             // stored again, so unlike storeSignIn() this path accepts a user object without a
             // token. The count check above must stay ahead of this line, or the user of an older
             // request could be paired with a newer token.
             setToken(getToken(), user);
             callback(true, message);
         });
}

void CloudUtil::sendEmailCode(const QString& email, bool noBind, const TextCallback& callback)
{
    post(QStringLiteral("acl/login/sendEmailCode"), jsonBody(QJsonObject{{"email", email}, {"noBind", noBind}}),
         text(callback));
}

void CloudUtil::emailRegister(const QString& email, const QString& code, const QString& password,
                              const StatusCallback& callback)
{
    const QJsonObject body{{"code", code}, {"email", email}, {"password", passwordDigest(password)}};
    post(QStringLiteral("acl/login/register"), jsonBody(body), status(callback));
}

void CloudUtil::forgetPassword(const QString& email, const QString& code, const QString& password,
                               const StatusCallback& callback)
{
    // The new password is digested as in login(), which is what lets the next sign-in match it.
    const QJsonObject body{{"code", code}, {"email", email}, {"password", passwordDigest(password)}};
    post(QStringLiteral("acl/login/forgetPassword"), jsonBody(body), status(callback));
}
