/*
 * Runs CloudUtil's sign-in, registration and password-reset calls against a service double and
 * checks the outcome from both ends: the reply, token and user the client keeps, and the requests,
 * users and codes the service holds. Faults set on a path replace, edit, delay or drop the answer
 * there, which gives the error cases. One service and one writer account, made in initTestCase,
 * serve the whole run. Between tests only the faults and the client's login are cleared, so a test
 * that changes the writer's account must put it back before the tests after it compare against
 * m_profile.
 */
#include "replywait.h"

#include "core/gvsettings.h"

#include <QJsonDocument>
#include <QProcess>

namespace {

// The user as the client saved it, parsed from the JSON text in the settings. A missing or
// unparsable value gives an empty object, so comparing with a full profile then fails instead of
// crashing.
QJsonObject storedUser()
{
    return QJsonDocument::fromJson(GvSettings::getAppSetting("Login", "UserMsg").toString().toUtf8()).object();
}

// Reads the newest request only, so call it right after the call under test, before anything else
// is sent. There must be at least one recorded request.
QString sentPassword(const ServiceDouble& service)
{
    return QJsonDocument::fromJson(service.requests.last().body).object().value("password").toString();
}

} // namespace

// Signing in: what is stored and when, the QR-code states, registration and reset with
// an e-mail code.
class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order declared: initTestCase once before the others, cleanup
    // after each test and after each data row. A slot named with _data fills the table for the
    // test of the same name.
    void initTestCase();
    void cleanup();
    void loginStoresTokenApart();
    void passwordNeverLogged();
    void failedSignInKeepsEarlierLogin_data();
    void failedSignInKeepsEarlierLogin();
    void loginByTokenKeepsToken();
    void lateSignInKeepsTheWinner_data();
    void lateSignInKeepsTheWinner();
    void scanStates();
    void registerAndReset();
    void codeShownWhenRunByHand();
    void storedPasswordIsNoKey();
    void resetCodeGuessing_data();
    void resetCodeGuessing();
    void newCodesPerHourAreFew();

private:
    ServiceDouble m_service;
    // Id of the shared account, known only once initTestCase has added it.
    qint64 m_writer = 0;
    // First the profile to create the writer with, then, from initTestCase on, the profile as the
    // service returned it. Tests compare the client's stored user with that second form.
    QJsonObject m_profile{{"name", "作者"}, {"sign", "日更"}, {"vipOverDate", qint64(4102444800000)}};
};

void TestLogin::initTestCase()
{
    // Installed first, so that messages logged while the service starts pass through it too.
    qInstallMessageHandler(customMessageHandler);
    // A failure here makes Qt Test skip the test functions, as none can work without the service.
    QVERIFY(startService(m_service));
    m_writer = m_service.state().addUser("writer@gavro.test", "secret", m_profile);
    // The profile as the service keeps it (with its id and what a new account is given).
    m_profile = m_service.state().users.value(m_writer).profile;
}

// Signing out keeps one test's token from passing for the result of the next. Users, e-mail codes
// and recorded requests stay in the service, which is why tests use addresses of their own or
// remove the users they add.
void TestLogin::cleanup()
{
    m_service.clearFaults();
    CloudUtil::logout();
}

void TestLogin::loginStoresTokenApart()
{
    const auto reply = waitReply<QJsonValue>([](auto c) { CloudUtil::login("writer@gavro.test", "secret", c); });
    QVERIFY(reply.ok);
    // The password went out as its digest, never as typed.
    QCOMPARE(sentPassword(m_service), QString("5EF50BDFAEBA5BE9DABDC9804099A663"));

    const QString token = reply.value.toObject().value("token").toString();
    QVERIFY(!token.isEmpty());
    // Asks the service whose token it is, so a token that is merely non-empty does not pass.
    QCOMPARE(m_service.state().userOf(token), m_writer);
    QCOMPARE(CloudUtil::getToken(), token);
    QCOMPARE(CloudUtil::getUserId(), m_writer);
    QCOMPARE(storedUser(), m_profile);
    // Searches the raw text rather than the parsed object, so the token would be found at any
    // depth or under any key.
    QVERIFY(!GvSettings::getAppSetting("Login", "UserMsg").toString().contains(token));
    QVERIFY(CloudUtil::isVip());
}

void TestLogin::passwordNeverLogged()
{
    // Earlier tests may have logged failures already, so the count is taken first and only the
    // difference is checked.
    const int failures = logLines("HttpClient::replyResult");
    m_service.addFault("acl/login/email", Fault::answer(DoubleReply::raw(500, "{}", "application/json")));
    const auto reply = waitReply<QJsonValue>([](auto c) { CloudUtil::login("writer@gavro.test", "s3cr3t-pw", c); });
    QVERIFY(reply.done && !reply.ok);
    // One more line proves that the failure was logged. Without this check the two zero counts
    // below would also hold if nothing had been logged at all.
    QCOMPARE(logLines("HttpClient::replyResult"), failures + 1);
    QCOMPARE(logLines("s3cr3t-pw"), 0);
    // The digest is what the service accepts as the password, so it must stay out of the log just
    // as the typed text must.
    QCOMPARE(logLines(sentPassword(m_service)), 0);
}

// Six replies for each of the two calls, twelve rows in all. A refusal must pass on the service's
// own message; the other five claim success but lack a usable token, and must give the client's
// own message.
void TestLogin::failedSignInKeepsEarlierLogin_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");

    // Held as bytes, so each row converts it: the message column is a QString, and a QByteArray
    // cell would not match its type.
    const QByteArray badReply = "登录失败，服务器返回的用户信息有误";
    const QByteArray refusal = R"({"code":400,"message":"邮箱或密码错误","success":false})";
    for (const bool scan : {false, true}) {
        const char* call = scan ? "scan " : "login ";
        QTest::newRow(QByteArray(call) + "refused") << scan << refusal << "邮箱或密码错误";
        QTest::newRow(QByteArray(call) + "no token")
            << scan << QByteArray(R"({"success":true,"data":{"id":9,"name":"x"}})") << QString(badReply);
        QTest::newRow(QByteArray(call) + "empty token")
            << scan << QByteArray(R"({"success":true,"data":{"id":9,"token":""}})") << QString(badReply);
        QTest::newRow(QByteArray(call) + "token not text")
            << scan << QByteArray(R"({"success":true,"data":{"id":9,"token":12}})") << QString(badReply);
        QTest::newRow(QByteArray(call) + "data not an object")
            << scan << QByteArray(R"({"success":true,"data":"tok"})") << QString(badReply);
        QTest::newRow(QByteArray(call) + "no data") << scan << QByteArray(R"({"success":true})") << QString(badReply);
    }
}

// Starts signed in, lets a second sign-in fail, and checks that token, user id and stored user are
// still those of the first.
void TestLogin::failedSignInKeepsEarlierLogin()
{
    QFETCH(bool, scan);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    const QString earlier = m_service.state().issueToken(m_writer);
    CloudUtil::setToken(earlier, m_profile);

    const QString path = scan ? "acl/login/getScanToken" : "acl/login/email";
    // Sent with status 200, so the failure has to be found in the body and not in the HTTP status.
    m_service.addFault(path, Fault::answer(DoubleReply::raw(200, reply, "application/json")));
    // Both calls are reduced to ok and message so that the same checks serve both. The inner
    // lambda drops the JSON value that login passes as well.
    const Reply<bool> result = scan ? waitStatus([](auto c) { CloudUtil::getScanToken("c0de", c); })
                                    : waitStatus([](auto c) {
                                          CloudUtil::login("writer@gavro.test", "wrong",
                                                           [c](const QJsonValue&, bool ok, const QString& m) { c(ok, m); });
                                      });
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, message);
    QCOMPARE(CloudUtil::getToken(), earlier);
    QCOMPARE(CloudUtil::getUserId(), m_writer);
    QCOMPARE(storedUser(), m_profile);
}

void TestLogin::loginByTokenKeepsToken()
{
    const QString token = m_service.state().issueToken(m_writer);
    // Stored under an outdated name, so the comparison with m_profile below can hold only if the
    // refresh really replaced the user.
    CloudUtil::setToken(token, QJsonObject{{"id", m_writer}, {"name", "旧名"}});

    // Whatever token the reply holds, the one held stays; the user is the reply's.
    m_service.addFault("acl/login/token", Fault::editEnvelope([](QJsonObject& envelope) {
        QJsonObject data = envelope.value("data").toObject();
        data.insert("token", "another");
        envelope.insert("data", data);
    }));
    const auto refreshed = waitStatus([](auto c) { CloudUtil::loginByToken(c); });
    QVERIFY(refreshed.ok);
    QCOMPARE(CloudUtil::getToken(), token);
    QCOMPARE(storedUser(), m_profile);
    QCOMPARE(m_service.requests.last().header("token"), token.toUtf8());

    // A refusal or a reply without a user changes nothing.
    m_service.clearFaults();
    const QJsonObject before = storedUser();
    // The service now has a name the client has not seen. If a failed refresh stored anything from
    // the service's profile, the stored user would differ from the one taken before.
    m_service.state().users[m_writer].profile.insert("name", "新名");
    // A success whose data is a number, so there is no user in it to store.
    m_service.addFault("acl/login/token", Fault::editEnvelope([](QJsonObject& envelope) { envelope.insert("data", 5); }));
    const auto noUser = waitStatus([](auto c) { CloudUtil::loginByToken(c); });
    QVERIFY(!noUser.ok);
    QCOMPARE(storedUser(), before);

    m_service.state().revokeToken(token);
    const auto revoked = waitStatus([](auto c) { CloudUtil::loginByToken(c); });
    QVERIFY(!revoked.ok);
    QCOMPARE(revoked.message, QString("登录已失效，请重新登录"));
    // Even a refused token stays in place: the refresh reports the failure but does not sign the
    // user out.
    QCOMPARE(CloudUtil::getToken(), token);
    QCOMPARE(storedUser(), before);
    // Later tests compare the stored user with m_profile, which still has this name.
    m_service.state().users[m_writer].profile.insert("name", "作者");
}

// Each row names the sign-in whose reply is held back.
void TestLogin::lateSignInKeepsTheWinner_data()
{
    QTest::addColumn<QString>("late");
    QTest::newRow("scan reply after a password sign-in") << "scan";
    QTest::newRow("password reply after a scan sign-in") << "password";
    QTest::newRow("token reply after a password sign-in") << "token";
}

// Two sign-ins in flight: the one answered first wins, and the other's reply, coming
// later, leaves the winner's session as it is.
void TestLogin::lateSignInKeepsTheWinner()
{
    QFETCH(QString, late);
    // The row name is part of the address because these users are not removed: the rows add
    // other-scan, other-password and other-token. The late reply belongs to this user and the
    // winner to the writer, so a late reply that was stored would show.
    const qint64 other = m_service.state().addUser(QString("other-%1@gavro.test").arg(late), "secret2");
    const QString code = m_service.state().social.issueScanCode();
    const QString scanPath = "acl/login/getScanToken";
    const QString passwordPath = "acl/login/email";
    // The waits below look at the last recorded path, which a request from an earlier test or row
    // could match too soon.
    m_service.requests.clear();

    // Shared with the callbacks, because a failed check returns from the test at once while a
    // reply may still be on its way.
    auto lateReply = std::make_shared<Reply<bool>>();
    auto winner = std::make_shared<Reply<bool>>();
    auto into = [](const std::shared_ptr<Reply<bool>>& reply) {
        // The value and the ok flag are both ok, since a status call has no other value; the final
        // true marks the reply as arrived.
        return [reply](bool ok, const QString& message) { *reply = {ok, ok, message, true}; };
    };
    auto withData = [](const std::function<void(bool, const QString&)>& done) {
        return [done](const QJsonValue&, bool ok, const QString& message) { done(ok, message); };
    };
    // The three branches follow one pattern: delay one path, start the late sign-in there, wait
    // until the service has its request, then start the winner on another path. Without the wait,
    // the order in which the two reach the service would be left to chance.
    qint64 winnerId = 0;
    if (late == "scan") {
        QVERIFY(m_service.state().social.scan(code) && m_service.state().social.confirm(code, other));
        m_service.addFault(scanPath, Fault::delay(3000));
        CloudUtil::getScanToken(code, into(lateReply));
        QTRY_VERIFY(!m_service.requests.isEmpty() && m_service.requests.last().path == scanPath);
        CloudUtil::login("writer@gavro.test", "secret", withData(into(winner)));
        winnerId = m_writer;
    } else if (late == "password") {
        QVERIFY(m_service.state().social.scan(code) && m_service.state().social.confirm(code, m_writer));
        m_service.addFault(passwordPath, Fault::delay(3000));
        CloudUtil::login(QString("other-%1@gavro.test").arg(late), "secret2", withData(into(lateReply)));
        QTRY_VERIFY(!m_service.requests.isEmpty() && m_service.requests.last().path == passwordPath);
        CloudUtil::getScanToken(code, into(winner));
        winnerId = m_writer;
    } else {
        // Started with another user's stored token: the refresh of that user comes late.
        CloudUtil::setToken(m_service.state().issueToken(other), QJsonObject{{"id", other}});
        m_service.addFault("acl/login/token", Fault::delay(3000));
        CloudUtil::loginByToken(into(lateReply));
        QTRY_VERIFY(!m_service.requests.isEmpty() && m_service.requests.last().path == "acl/login/token");
        CloudUtil::login("writer@gavro.test", "secret", withData(into(winner)));
        winnerId = m_writer;
    }
    QTRY_VERIFY(winner->done);
    QVERIFY(winner->ok);
    // Read after the winner has finished and before the late reply is awaited, to be compared
    // again once that reply is in.
    const QString token = CloudUtil::getToken();
    QCOMPARE(m_service.state().userOf(token), winnerId);
    // Given more time than the default wait, as this reply is delayed on purpose.
    QTRY_VERIFY_WITH_TIMEOUT(lateReply->done, 10000);
    // The service accepted this sign-in, yet the caller is told it failed, with a message that
    // tells it apart from a refusal.
    QVERIFY(!lateReply->ok);
    QCOMPARE(lateReply->message, CloudUtil::LATE_SIGN_IN);
    QCOMPARE(CloudUtil::getToken(), token);
    QCOMPARE(CloudUtil::getUserId(), winnerId);
    QCOMPARE(storedUser(), m_profile);
}

// Follows one code through its life by polling after each step: waiting, scanned ("user"),
// confirmed (signed in), used up ("error code").
void TestLogin::scanStates()
{
    const auto code = waitReply<QString>([](auto c) { CloudUtil::getScanLoginCode(c); });
    QVERIFY(code.ok);
    QVERIFY(!code.value.isEmpty());
    auto poll = [&code] { return waitStatus([&code](auto c) { CloudUtil::getScanToken(code.value, c); }); };

    // Not scanned yet: some other refusal, and the program polls on.
    const auto waiting = poll();
    QVERIFY(!waiting.ok);
    // These two messages have meanings of their own, scanned and no longer valid, so a code still
    // waiting must give neither.
    QVERIFY(waiting.message != "user" && waiting.message != "error code");

    QVERIFY(m_service.state().social.scan(code.value));
    const auto scanned = poll();
    QVERIFY(!scanned.ok);
    QCOMPARE(scanned.message, QString("user"));
    // A scan alone signs nobody in; the token comes only after the confirmation.
    QCOMPARE(CloudUtil::getToken(), QString());

    QVERIFY(m_service.state().social.confirm(code.value, m_writer));
    const auto confirmed = poll();
    QVERIFY(confirmed.ok);
    QCOMPARE(m_service.state().userOf(CloudUtil::getToken()), m_writer);
    QCOMPARE(storedUser(), m_profile);

    // The code is used up; an unknown one is refused the same way.
    QCOMPARE(poll().message, QString("error code"));
    QCOMPARE(waitStatus([](auto c) { CloudUtil::getScanToken("guessed", c); }).message, QString("error code"));

    // With no answer at all the callback must still come, as a failure with an empty code.
    m_service.addFault("acl/login/getScanLoginCode", Fault::dropConnection());
    const auto failed = waitReply<QString>([](auto c) { CloudUtil::getScanLoginCode(c); });
    QVERIFY(failed.done && !failed.ok);
    QCOMPARE(failed.value, QString());
}

void TestLogin::registerAndReset()
{
    QStringList mailed;
    // Records each code at the moment the service would mail it. The lambda refers to the local
    // list, so it is removed at the end of the test.
    m_service.state().social.emailCodeSent = [&mailed](const QString& email, const QString& code) {
        mailed << email + " " + code;
    };
    const QString email = "new@gavro.test";
    // With noBind true the address must have no account yet, as for registering; with false it
    // must have one, as for a reset. The checks below try both values before and after the
    // registration.
    auto sendCode = [&email](bool noBind) {
        return waitReply<QString>([&email, noBind](auto c) { CloudUtil::sendEmailCode(email, noBind, c); });
    };
    auto login = [&email](const QString& password) {
        return waitReply<QJsonValue>([&email, password](auto c) { CloudUtil::login(email, password, c); });
    };

    QCOMPARE(sendCode(false).message, QString("该邮箱未注册"));
    QVERIFY(sendCode(true).ok);
    QCOMPARE(mailed.size(), 1);
    const QString code = m_service.state().social.emailCodes.value(email).code;
    QCOMPARE(mailed.first(), email + " " + code);

    auto registerWith = [&email](const QString& code, const QString& password) {
        return waitStatus([&](auto c) { CloudUtil::emailRegister(email, code, password, c); });
    };
    // The guess must differ from the real code, so 111111 is used in the one case where the code
    // is 000000. The next line shows that one wrong try does not use up the code.
    QCOMPARE(registerWith("000000" == code ? "111111" : "000000", "新密码").message, QString("验证码错误"));
    QVERIFY(registerWith(code, "新密码").ok);
    // The last request is the registration, so this shows that it sends the digest too, here of a
    // password outside ASCII.
    QCOMPARE(sentPassword(m_service), DoubleState::passwordDigest("新密码"));
    // The used code is not what gets reported here: the address now has an account, and that
    // refusal comes instead.
    QCOMPARE(registerWith(code, "新密码").message, QString("该邮箱已注册"));
    QCOMPARE(sendCode(true).message, QString("该邮箱已注册"));

    const auto first = login("新密码");
    QVERIFY(first.ok);
    QCOMPARE(User(first.value.toObject()).getJson().value("bindEmail").toString(), email);

    QVERIFY(sendCode(false).ok);
    const QString resetCode = m_service.state().social.emailCodes.value(email).code;
    const auto reset = waitStatus([&](auto c) { CloudUtil::forgetPassword(email, resetCode, "另一个", c); });
    QVERIFY(reset.ok);
    // The code is used up.
    QCOMPARE(waitStatus([&](auto c) { CloudUtil::forgetPassword(email, resetCode, "第三个", c); }).message,
             QString("验证码错误"));
    // The old password is dead, and the next line shows that the refused second reset left the
    // first one's password in force.
    QCOMPARE(login("新密码").message, QString("邮箱或密码错误"));
    QVERIFY(login("另一个").ok);
    m_service.state().social.emailCodeSent = nullptr;
}

// Runs the double as a program of its own, as a person would, and registers with the code it
// prints. The first four lines are NAME=value settings for the client; the fifth is the code.
void TestLogin::codeShownWhenRunByHand()
{
    QProcess program;
    startDoubleProgram(program);
    QStringList lines;
    QVERIFY(readLines(program, lines, 4));
    for (const QString& line : std::as_const(lines)) {
        // Splits at the first equals sign only, so a value may contain more of them: A=b=c sets A
        // to b=c.
        qputenv(qPrintable(line.section('=', 0, 0)), line.section('=', 1).toUtf8());
    }
    CloudUtil::initDefault(QCoreApplication::instance());

    const QString email = "hand@gavro.test";
    const auto sent = waitReply<QString>([&email](auto c) { CloudUtil::sendEmailCode(email, true, c); });
    const bool shownAtAll = readLines(program, lines, 5);
    // The fifth line, or an empty string if it never came, so the steps below can run on to the
    // clean-up.
    const QString shown = lines.value(4);
    const QString code = shown.section(": ", 1);
    const auto registered = waitStatus([&](auto c) { CloudUtil::emailRegister(email, code, "pw", c); });
    // The program is stopped and the client pointed back at m_service before any result is
    // checked. A failed check returns at once and would leave the later tests talking to a program
    // that has gone.
    program.kill();
    program.waitForFinished();
    m_service.useAsService();
    CloudUtil::initDefault(QCoreApplication::instance());

    QVERIFY(shownAtAll);
    QVERIFY(sent.ok);
    QCOMPARE(shown.section(": ", 0, 0), "e-mail code for " + email);
    QVERIFY(registered.ok);
}

// The double keeps a salted slow hash of the digest: what it stores does not sign in,
// and one password stored twice looks different.
void TestLogin::storedPasswordIsNoKey()
{
    // The same password as the writer's, so only the salt can make the two hashes differ.
    const qint64 other = m_service.state().addUser("other@gavro.test", "secret");
    const DoubleUser writer = m_service.state().users.value(m_writer);
    QVERIFY(writer.passwordHash != m_service.state().users.value(other).passwordHash);
    QVERIFY(!writer.passwordHash.contains(DoubleState::passwordDigest("secret"), Qt::CaseInsensitive));
    // Sent as it is, not as a digest of it: a hostile client who read the store.
    for (const QString& stored : {writer.passwordHash, writer.passwordHash.toUpper(), writer.passwordSalt}) {
        const QJsonObject body{{"email", "writer@gavro.test"}, {"password", stored}};
        // Posted directly, since CloudUtil::login would turn the stored text into a digest first.
        const CallResult reply = cloudCall([&body](const CloudCallback& c) {
            CloudUtil::post("acl/login/email", QJsonDocument(body).toJson(QJsonDocument::Compact), c);
        });
        QCOMPARE(reply.message, QString("邮箱或密码错误"));
    }
    // The writer's real digest still matches, so the refusals above were due to the values sent
    // and not to a changed account.
    QVERIFY(m_service.state().users.value(m_writer).hasPassword(DoubleState::passwordDigest("secret")));
    m_service.state().users.remove(other);
}

void TestLogin::resetCodeGuessing_data()
{
    QTest::addColumn<int>("wrongTries");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("ok");
    // Each limit is tried on both sides. One wrong guess short of the maximum still lets the right
    // code through, while reaching it does not. The ages stop a minute before the lifetime ends,
    // leaving room for a slow run, and go one second past it.
    QTest::newRow("a few wrong guesses") << DoubleSocial::MAX_CODE_TRIES - 1 << qint64(0) << true;
    QTest::newRow("too many wrong guesses") << DoubleSocial::MAX_CODE_TRIES << qint64(0) << false;
    QTest::newRow("fresh") << 0 << DoubleSocial::CODE_LIFETIME_MS - 60000 << true;
    QTest::newRow("expired") << 0 << DoubleSocial::CODE_LIFETIME_MS + 1000 << false;
}

// A reset code dies after a few wrong guesses and after its lifetime.
void TestLogin::resetCodeGuessing()
{
    QFETCH(int, wrongTries);
    QFETCH(qint64, ageMs);
    QFETCH(bool, ok);
    const QString email = "guess@gavro.test";
    const qint64 user = m_service.state().addUser(email, "old");
    QVERIFY(waitReply<QString>([&email](auto c) { CloudUtil::sendEmailCode(email, false, c); }).ok);
    // A reference into the service's own table, so moving sentAt back makes the code older there
    // without any waiting.
    DoubleEmailCode& sent = m_service.state().social.emailCodes[email];
    sent.sentAt -= ageMs;
    const QString code = sent.code;
    for (int i = 0; i < wrongTries; ++i) {
        // Counts up from the real code and wraps at a million, padded to six digits: 000042 gives
        // 000043, and 999999 gives 000000. With so few tries it never comes round to the real
        // code.
        const QString guess = QStringLiteral("%1").arg((code.toInt() + 1 + i) % 1000000, 6, 10, QLatin1Char('0'));
        QCOMPARE(waitStatus([&](auto c) { CloudUtil::forgetPassword(email, guess, "guessed", c); }).message,
                 QString("验证码错误"));
    }
    const auto reset = waitStatus([&](auto c) { CloudUtil::forgetPassword(email, code, "new", c); });
    QCOMPARE(reset.ok, ok);
    // Asks the service as well, so a refused reset that changed the password all the same would be
    // caught.
    QCOMPARE(m_service.state().users.value(user).hasPassword(DoubleState::passwordDigest("new")), ok);
    // Each row adds this same address again and needs a fresh account with the old password.
    m_service.state().users.remove(user);
}

// New codes would buy new guesses: an address gets a few in an hour, then none for a
// while; other addresses are not held up by it.
void TestLogin::newCodesPerHourAreFew()
{
    // Asks for registration codes, which need an address without an account; nothing here
    // registers one, so only the hourly limit can refuse.
    const auto sendCode = [](const QString& email) {
        return waitReply<QString>([&email](auto c) { CloudUtil::sendEmailCode(email, true, c); });
    };
    for (int i = 0; i < DoubleSocial::CODES_PER_HOUR; ++i) {
        QVERIFY(sendCode("many@gavro.test").ok);
    }
    const QString last = m_service.state().social.emailCodes.value("many@gavro.test").code;
    const auto refused = sendCode("many@gavro.test");
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, QString("验证码发送过于频繁，请稍后再试"));
    // A refused request must leave the last code in place, or the person holding it could no
    // longer use it.
    QCOMPARE(m_service.state().social.emailCodes.value("many@gavro.test").code, last);
    QVERIFY(sendCode("another@gavro.test").ok);
}

// Starts a QCoreApplication without a GUI, which gives the network replies their event loop. The
// moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
