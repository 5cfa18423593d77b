/*
 * Answers a token login and a named message lookup from the service double's state, and returns
 * the table that gives each handler its method, path and access level.
 */
#include "endpoints.h"

namespace {

// POST acl/login/token: the token header's user.
DoubleReply loginByToken(ServiceDouble& service, const DoubleRequest& request)
{
    return DoubleReply::success(service.state().users.value(request.userId).profile);
}

// GET push/appMsg/getAppMsg?name=<name>.
DoubleReply getAppMsg(ServiceDouble& service, const DoubleRequest& request)
{
    const QString name = request.queryItems().value("name");
    // The 404 goes into the envelope's code; failure() still sends HTTP status 200.
    if (!service.state().appMsgs.contains(name)) {
        return DoubleReply::failure(QStringLiteral("没有该消息"), 404);
    }
    return DoubleReply::success(service.state().appMsgs.value(name));
}

} // namespace

QList<Endpoint> coreEndpoints()
{
    return {
        {"POST", "acl/login/token", Access::User, loginByToken},
        {"GET", "push/appMsg/getAppMsg", Access::Open, getAppMsg},
    };
}
