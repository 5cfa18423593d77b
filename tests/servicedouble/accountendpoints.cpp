/*
 * Answers the sign-in, registration and password calls of the service double. Each handler reads
 * what it needs from the request, works directly on the shared DoubleState and returns a success
 * or a failure reply. The calls build on one another: a scan sign-in needs a code from
 * getScanLoginCode(), while registering and resetting a password need one from sendEmailCode().
 * Both ways of signing in end in signIn(), which issues the token.
 */
#include "endpoints.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace {

bool isDigest(const QString& password)
{
    // Exactly 32 upper-case hexadecimal digits pass; the same digest in lower case does not. The
    // expression is static, so it is built once.
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    return digest.match(password).hasMatch();
}

// The user's profile with a new token, as a sign-in answers.
DoubleReply signIn(DoubleState& state, qint64 userId)
{
    // This is a copy, so the token goes into the reply and not into the stored profile.
    QJsonObject user = state.users.value(userId).profile;
    user.insert("token", state.issueToken(userId));
    return DoubleReply::success(user);
}

// POST acl/login/email, JSON {"email", "password"}.
DoubleReply emailLogin(ServiceDouble& service, const DoubleRequest& request)
{
    const QJsonObject body = request.json().toObject();
    DoubleState& state = service.state();
    const qint64 userId = state.userByEmail(body.value("email").toString());
    // The id 0 means that no user has this address. An unknown address and a wrong password get
    // the same answer.
    if (userId == 0 || !state.users.value(userId).hasPassword(body.value("password").toString())) {
        return DoubleReply::failure(QStringLiteral("邮箱或密码错误"), 400);
    }
    return signIn(state, userId);
}

// POST acl/login/getScanLoginCode, empty.
DoubleReply getScanLoginCode(ServiceDouble& service, const DoubleRequest&)
{
    return DoubleReply::success(service.state().social.issueScanCode());
}

// POST acl/login/getScanToken, JSON {"code"}: "user" while the phone has to confirm,
// "error code" for a code it does not know.
DoubleReply getScanToken(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QString code = request.json().toObject().value("code").toString();
    const auto it = state.social.scans.constFind(code);
    if (it == state.social.scans.cend()) {
        return DoubleReply::failure(QStringLiteral("error code"), 400);
    }
    // The client is expected to ask repeatedly: the first two states answer with a failure and
    // keep the code, so that the next request can find it confirmed.
    switch (it->state) {
    case DoubleScan::Issued:
        return DoubleReply::failure(QStringLiteral("等待扫码"), 400);
    case DoubleScan::Scanned:
        return DoubleReply::failure(QStringLiteral("user"), 400);
    case DoubleScan::Confirmed:
        break;
    }
    // The id is copied first because remove() invalidates the iterator. With the code removed, a
    // confirmed scan signs in once and a second request gets "error code".
    const qint64 userId = it->userId;
    state.social.scans.remove(code);
    if (!state.users.contains(userId)) {
        return DoubleReply::failure(QStringLiteral("error code"), 400);
    }
    return signIn(state, userId);
}

// POST acl/login/sendEmailCode, JSON {"email", "noBind"}: noBind true for a new account.
DoubleReply sendEmailCode(ServiceDouble& service, const DoubleRequest& request)
{
    const QJsonObject body = request.json().toObject();
    const QString email = body.value("email").toString();
    // toBool() would turn a missing or non-boolean value into false, and the request would pass
    // for one from an existing account. It is rejected instead.
    if (!body.value("noBind").isBool()) {
        return DoubleReply::badRequest();
    }
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!address.match(email).hasMatch()) {
        return DoubleReply::failure(QStringLiteral("邮箱格式不正确"), 400);
    }
    const bool registered = service.state().userByEmail(email) != 0;
    // A new account needs an address that is still free, and any other request needs a registered
    // one, so noBind decides which of the two checks applies.
    if (body.value("noBind").toBool() && registered) {
        return DoubleReply::failure(QStringLiteral("该邮箱已注册"), 400);
    }
    if (!body.value("noBind").toBool() && !registered) {
        return DoubleReply::failure(QStringLiteral("该邮箱未注册"), 400);
    }
    // An empty result means that no code was issued because the last request was too recent, hence
    // the status 429.
    if (service.state().social.sendEmailCode(email).isEmpty()) {
        return DoubleReply::failure(QStringLiteral("验证码发送过于频繁，请稍后再试"), 429);
    }
    return DoubleReply::success(QStringLiteral("验证码已发送"));
}

// Takes the address's e-mail code when the request carries it; false otherwise.
bool useEmailCode(DoubleState& state, const QJsonObject& body)
{
    return state.social.useEmailCode(body.value("email").toString(), body.value("code").toString());
}

// POST acl/login/register, JSON {"code", "email", "password"}.
DoubleReply emailRegister(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QJsonObject body = request.json().toObject();
    const QString email = body.value("email").toString();
    const QString password = body.value("password").toString();
    if (!isDigest(password)) {
        return DoubleReply::badRequest();
    }
    if (state.userByEmail(email) != 0) {
        return DoubleReply::failure(QStringLiteral("该邮箱已注册"), 400);
    }
    // The code is used last, so a malformed password or an address already taken does not spend
    // it. Keep this order when adding checks.
    if (!useEmailCode(state, body)) {
        return DoubleReply::failure(QStringLiteral("验证码错误"), 400);
    }
    const qint64 userId = state.addUser(email, QString(), QJsonObject{{"bindEmail", email}});
    DoubleUser& user = state.users[userId];
    user.setPassword(password);
    // The default name contains the id, so it can be set only after addUser() has assigned one: id
    // 7 gives 写手7.
    user.profile.insert("name", QStringLiteral("写手%1").arg(userId));
    // With a value of 0 or less a new account starts without a membership being set.
    if (state.registeredMembershipMs > 0) {
        state.setMembership(userId, state.registeredMembershipMs);
    }
    // No token is returned, so the new user still has to sign in.
    return DoubleReply::success();
}

// POST acl/login/forgetPassword, JSON {"code", "email", "password"}.
DoubleReply forgetPassword(ServiceDouble& service, const DoubleRequest& request)
{
    DoubleState& state = service.state();
    const QJsonObject body = request.json().toObject();
    const QString password = body.value("password").toString();
    if (!isDigest(password)) {
        return DoubleReply::badRequest();
    }
    const qint64 userId = state.userByEmail(body.value("email").toString());
    // This return also protects the map: users[userId] further down would create an entry for an
    // id that does not exist.
    if (userId == 0) {
        return DoubleReply::failure(QStringLiteral("该邮箱未注册"), 400);
    }
    if (!useEmailCode(state, body)) {
        return DoubleReply::failure(QStringLiteral("验证码错误"), 400);
    }
    state.users[userId].setPassword(password);
    return DoubleReply::success();
}

} // namespace

QList<Endpoint> accountEndpoints()
{
    // Access is open throughout, as somebody who is signing in, registering or resetting a
    // password has no token to show.
    return {
        {"POST", "acl/login/email", Access::Open, emailLogin},
        {"POST", "acl/login/getScanLoginCode", Access::Open, getScanLoginCode},
        {"POST", "acl/login/getScanToken", Access::Open, getScanToken},
        {"POST", "acl/login/sendEmailCode", Access::Open, sendEmailCode},
        {"POST", "acl/login/register", Access::Open, emailRegister},
        {"POST", "acl/login/forgetPassword", Access::Open, forgetPassword},
    };
}
