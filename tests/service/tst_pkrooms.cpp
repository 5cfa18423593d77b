/*
 * Runs several signed-in users against one in-process service double and checks the notices that
 * reach each user's web socket. Before each test and each data row, three users are added and
 * given tokens; afterwards the players, the rooms and the received lines are cleared, while the
 * service itself keeps running. Room calls go out as whoever signed in last, whereas chat lines go
 * out on a player's own socket. Notices are collected per player and compared as whole type
 * sequences, so a missing, extra or misordered one fails. The refusal rows check instead that a
 * rejected call leaves the room and the profiles unchanged.
 */
#include "pktest.h"

#include "endpoints.h"
#include "service/pkwebsocketclient.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <map>

namespace {

// A user with a PK connection of its own and the notices it received.
struct Player {
    qint64 id = 0;
    QString token;
    std::unique_ptr<PkWebSocketClient> client;
    QList<PkNotice> notices;

    QList<int> types() const
    {
        QList<int> list;
        for (const PkNotice& notice : notices) {
            list << notice.type();
        }
        return list;
    }
    // With no notices yet, value(-1) gives a default-constructed notice rather than an assertion,
    // so this can be polled before anything has arrived.
    PkNotice last() const { return notices.value(notices.size() - 1); }
};

// Text that is not a JSON object gives an empty object, so a bad message shows up as a failed
// comparison of its fields.
QJsonObject parsed(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// The double's PK rooms with several users connected: what the room calls and the room
// chat make every member's PK connection carry.
class TestPkRooms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void contestFromJoinToFinish();
    void ownerChangeKickAndClose();
    void roomChatIsLimited();
    void refusals_data();
    void refusals();

private:
    // Uses operator[], so a name that init() did not prepare silently becomes a new player with id
    // 0 and no token.
    Player& player(const QString& name) { return m_players[name]; }
    // Sets the token for all later CloudUtil calls, not just for this player. It stays until the
    // next signIn(), so every change of acting user needs one.
    void signIn(const Player& player);
    // Signs the player in and opens its PK connection.
    void connectPk(Player& player);
    // The owner's room with the others in it; returns its id.
    qint64 roomWith(const QStringList& names, const PkRoom& settings = dialogRoom(false));

    ServiceDouble m_service;
    // A std::map because its elements never move: tests hold Player references while asking for
    // others, and each client's notice handler keeps a reference to its player.
    std::map<QString, Player> m_players;
};

void TestPkRooms::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
}

void TestPkRooms::init()
{
    DoubleState& state = m_service.state();
    // The map is empty here, so each row gets players with no client and no notices from an
    // earlier one.
    for (const char* name : {"owner", "member", "writer"}) {
        Player& p = player(name);
        p.id = state.addUser(QString(name) + "@gavro.test", "pw", QJsonObject{{"name", QString(name)}});
        p.token = state.issueToken(p.id);
    }
}

void TestPkRooms::cleanup()
{
    // Destroys the clients together with the players their handlers refer to. The rooms and the
    // received list live in the shared service and have to be emptied separately, or the room and
    // line counts in later tests would be off.
    m_players.clear();
    m_service.state().pkRooms.clear();
    m_service.pk().received.clear();
}

void TestPkRooms::signIn(const Player& player)
{
    CloudUtil::setToken(player.token, m_service.state().users.value(player.id).profile);
}

void TestPkRooms::connectPk(Player& player)
{
    signIn(player);
    player.client = std::make_unique<PkWebSocketClient>();
    // Connected before the event loop runs again in the wait below, so the notice that comes right
    // after connecting is not lost.
    connect(player.client.get(), &PkWebSocketClient::onNoticeReceive, this,
            [&player](const PkNotice& notice) { player.notices << notice; });
    QVERIFY(QTest::qWaitFor([&] { return m_service.pk().connections(player.id) == 1; }, 5000));
}

// Leaves the last of the names signed in, or the owner if there are none, so callers sign in again
// before acting as somebody else. The members enter in the order of the names, which later decides
// who inherits the room.
qint64 TestPkRooms::roomWith(const QStringList& names, const PkRoom& settings)
{
    signIn(player("owner"));
    const qint64 roomId = pkCall([&](const PkOutcomePtr& out) { CloudUtil::createPkRoom(settings, roomInto(out)); }).room.id();
    for (const QString& name : names) {
        signIn(player(name));
        enter(roomId, settings.password());
    }
    return roomId;
}

// The types as they are used here: 205 is the room on connecting, 201 a member joining, 207
// readiness, 200 new settings, 206 chat, 203 the start, 208 a member's count and 204 the result.
void TestPkRooms::contestFromJoinToFinish()
{
    Player& owner = player("owner");
    Player& member = player("member");
    PkRoom settings = dialogRoom(false);
    settings.setPkCount(500);
    const qint64 roomId = roomWith({}, settings);

    // Connecting in a room gives the room.
    connectPk(owner);
    // Notices arrive through the event loop, so the comparison is retried until it holds or times
    // out.
    QTRY_COMPARE(owner.types(), QList<int>({205}));
    QCOMPARE(PkRoom(parsed(owner.last().msg())).id(), roomId);

    // Join: the others get the member, the member gets the room on connecting.
    signIn(member);
    QCOMPARE(enter(roomId, "").code, 200);
    QTRY_COMPARE(owner.types(), QList<int>({205, 201}));
    const PkUser joined(parsed(owner.last().msg()));
    QCOMPARE(joined.id(), member.id);
    QCOMPARE(joined.name(), QString("member"));
    QVERIFY(!joined.isReady());
    connectPk(member);
    QTRY_COMPARE(member.types(), QList<int>({205}));
    QCOMPARE(PkRoom(parsed(member.last().msg())).userList().size(), 2);

    // Ready, to everybody.
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(true, statusInto(out)); }).ok);
    // Waiting for the sizes first makes sure that last() below is the new notice and not the one
    // before it.
    QTRY_COMPARE(owner.types().size(), 3);
    QTRY_COMPARE(member.types().size(), 2);
    for (const Player* p : {&owner, &member}) {
        QCOMPARE(p->last().type(), 207);
        QCOMPARE(p->last().msg(), QString("true"));
        QCOMPARE(p->last().fromUserId(), member.id);
    }

    // The owner's new settings, to everybody.
    signIn(owner);
    settings.setPkMsg("五百字定胜负");
    QVERIFY(pkCall([settings](const PkOutcomePtr& out) { CloudUtil::updatePkRoomMsg(settings, statusInto(out)); }).ok);
    QTRY_COMPARE(owner.types().size(), 4);
    QTRY_COMPARE(member.types().size(), 3);
    for (const Player* p : {&owner, &member}) {
        QCOMPARE(p->last().type(), 200);
        QCOMPARE(p->last().fromUserId(), owner.id);
        QCOMPARE(PkRoom(parsed(p->last().msg())).pkMsg(), QString("五百字定胜负"));
    }

    // Room chat reaches the others only.
    QVERIFY(member.client->sendMsg(R"({"msg":"加油","type":0})"));
    QTRY_COMPARE(owner.types().size(), 5);
    QCOMPARE(owner.last().type(), 206);
    QCOMPARE(owner.last().msg(), QString("加油"));
    QCOMPARE(owner.last().fromUserId(), member.id);

    // Start, counts, and the finish when the member reaches the target.
    const PkOutcome started = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    QVERIFY(started.room.isStart());
    contestRan(m_service, roomId, 60);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(4, statusInto(out)); }).ok);
    signIn(member);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(500, statusInto(out)); }).ok);
    QTRY_COMPARE(owner.types(), QList<int>({205, 201, 207, 200, 206, 203, 208, 208, 204}));
    // The member lacks two of the owner's notices: the 201, sent before its socket was open, and
    // the 206, its own chat line.
    QTRY_COMPARE(member.types(), QList<int>({205, 207, 200, 203, 208, 208, 204}));
    // Positions 6 and 7 in the owner's sequence are the two 208 notices, first the owner's count
    // and then the member's.
    QCOMPARE(PkUser(parsed(owner.notices.at(6).msg())).count(), 4);
    QCOMPARE(PkUser(parsed(owner.notices.at(7).msg())).id(), member.id);
    // The result lists the members by their counts, the winner first.
    PkRoom result(parsed(member.last().msg()));
    QVERIFY(!result.isStart());
    QList<int> counts;
    for (const PkUser& user : result.userList()) {
        counts << user.count();
    }
    QCOMPARE(counts, QList<int>({500, 4}));
    // The finished room stays in the service's state, only no longer started.
    QVERIFY(!PkRoom(m_service.state().pkRooms.value(roomId)).isStart());
}

// A member's room chat goes on as often as chats do (CHATS_PER_MINUTE lines a minute); the
// lines beyond are not passed on, and the other members' lines still are.
void TestPkRooms::roomChatIsLimited()
{
    Player& owner = player("owner");
    Player& member = player("member");
    Player& writer = player("writer");
    roomWith({"member", "writer"});
    for (Player* p : {&owner, &member, &writer}) {
        connectPk(*p);
        QTRY_COMPARE(p->types(), QList<int>({205}));
    }
    const int limit = DoubleSocial::CHATS_PER_MINUTE;
    for (int i = 0; i <= limit; ++i) {
        QVERIFY(member.client->sendMsg(QStringLiteral(R"({"msg":"第%1句","type":0})").arg(i + 1)));
    }
    // The line over the limit counts as received too. Waiting for it here puts the writer's line
    // after all of the member's.
    QTRY_COMPARE(m_service.pk().received.size(), limit + 1);
    QVERIFY(writer.client->sendMsg(R"({"msg":"我也说一句","type":0})"));
    // Serves as a fence: once the owner has this later line, the member's lines that were passed
    // on have arrived, and the count below is final.
    QTRY_COMPARE(owner.last().msg(), QString("我也说一句"));
    QStringList fromMember;
    for (const PkNotice& notice : std::as_const(owner.notices)) {
        if (notice.type() == 206 && notice.fromUserId() == member.id) {
            fromMember << notice.msg();
        }
    }
    QCOMPARE(fromMember.size(), limit);
    QCOMPARE(fromMember.constLast(), QStringLiteral("第%1句").arg(limit));
}

void TestPkRooms::ownerChangeKickAndClose()
{
    Player& owner = player("owner");
    Player& member = player("member");
    Player& writer = player("writer");
    const qint64 roomId = roomWith({"member", "writer"});
    // Everybody connects only after all have joined, so each sequence starts with a single 205 and
    // holds no 201.
    for (Player* p : {&owner, &member, &writer}) {
        connectPk(*p);
        QTRY_COMPARE(p->types(), QList<int>({205}));
    }

    // The owner leaves: the first one left owns the room.
    signIn(owner);
    QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::leavePkRoom(statusInto(out)); }).ok);
    for (Player* p : {&member, &writer}) {
        QTRY_COMPARE(p->types(), QList<int>({205, 202}));
        // A 202 carries the new owner's id as decimal text, and its sender is the owner who left.
        QCOMPARE(p->last().msg(), QString::number(member.id));
        QCOMPARE(p->last().fromUserId(), owner.id);
    }
    QCOMPARE(PkRoom(m_service.state().pkRooms.value(roomId)).userName(), QString("member"));

    // The new owner removes the writer, who hears it too.
    signIn(member);
    const qint64 kicked = writer.id;
    QVERIFY(pkCall([kicked](const PkOutcomePtr& out) { CloudUtil::kickPkUser(kicked, statusInto(out)); }).ok);
    for (Player* p : {&member, &writer}) {
        QTRY_COMPARE(p->types(), QList<int>({205, 202, 209}));
        QCOMPARE(p->last().msg(), QString::number(writer.id));
    }
    QCOMPARE(PkRoom(m_service.state().pkRooms.value(roomId)).nowLen(), 1);

    // The service closes the room.
    closePkRoom(m_service, roomId, "房间已解散");
    QTRY_COMPARE(member.types(), QList<int>({205, 202, 209, 210}));
    QCOMPARE(member.last().msg(), QString("房间已解散"));
    QVERIFY(m_service.state().pkRooms.isEmpty());

    // Nobody heard of it who was not in the room any more.
    QCOMPARE(owner.types(), QList<int>({205}));
    QCOMPARE(writer.types().size(), 3);
}

void TestPkRooms::refusals_data()
{
    // The action text drives refusals(): its first word names the acting player, and "full",
    // "started", "member holding", a closing "1 ticket" or a number of words or minutes select the
    // setup. Rewording an action can therefore change what its row tests.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("settings by a member") << "member updates" << "您不是房主";
    QTest::newRow("start before the members are ready") << "owner starts" << "还有成员未准备";
    QTest::newRow("count before the start") << "member counts" << "拼字未开始";
    QTest::newRow("a second room") << "member creates" << "您已加入拼字房间，不能重复加入";
    QTest::newRow("a full room") << "writer enters full room" << "拼字房间人数已满";
    QTest::newRow("a started room") << "writer enters started room" << "拼字已开始，无法加入";
    QTest::newRow("a room of 1 word") << "writer creates a room of 1 word" << "房间信息有误";
    QTest::newRow("a room of 125 minutes") << "writer creates a room of 125 minutes" << "房间信息有误";
    QTest::newRow("settings of 10500 words") << "owner updates to 10500 words" << "房间信息有误";
    QTest::newRow("settings of 5 minutes") << "owner updates to 5 minutes" << "房间信息有误";
    QTest::newRow("a room made with 1 ticket") << "writer creates with 1 ticket" << "拼字房票不足";
    QTest::newRow("a room entered with 1 ticket") << "writer enters with 1 ticket" << "拼字房票不足";
    QTest::newRow("a start with the member holding 1 ticket") << "owner starts with the member holding 1 ticket"
                                                              << "拼字房票不足";
}

void TestPkRooms::refusals()
{
    QFETCH(QString, action);
    QFETCH(QString, message);
    PkRoom settings = dialogRoom(false);
    // With room for 2, the owner and the member already fill it before the writer tries to enter.
    settings.setMaxLen(action.contains("full") ? 2 : 10);
    const qint64 roomId = roomWith({"member"}, settings);
    // The member has to be ready in these rows, or the start would be refused for that reason and
    // not reach the case under test.
    if (action.contains("started") || action.contains("member holding")) {
        signIn(player("member"));
        pkCall([](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(true, statusInto(out)); });
    }
    if (action.contains("started")) {
        signIn(player("owner"));
        pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    }
    DoubleState& state = m_service.state();
    if (action.endsWith("1 ticket")) {
        // One token ticket and no room ticket: one short of a start.
        const QString holder = action.contains("member holding") ? "member" : action.section(' ', 0, 0);
        // A reference into the service's state, so the inserts take effect at once. It comes after
        // the room was made and joined, which leaves those steps with the tickets the users
        // started with.
        QJsonObject& profile = state.users[player(holder).id].profile;
        profile.insert("pkTicketCount", 0);
        profile.insert("tokenTicketCount", 1);
    }
    // A target named in the action: "<n> words" or "<n> minutes".
    const QRegularExpressionMatch target = QRegularExpression(R"((\d+) (word|minute))").match(action);
    if (target.hasMatch()) {
        settings.setPkType(target.captured(2) == "minute" ? 1 : 0);
        settings.setPkCount(target.captured(1).toInt());
    }
    // Taken after all the setup and just before the action, so the comparison at the end sees only
    // what the refused call did.
    QHash<qint64, QJsonObject> before;
    for (const auto& [name, p] : m_players) {
        before.insert(p.id, state.users.value(p.id).profile);
    }
    const QJsonObject roomBefore = state.pkRooms.value(roomId);
    signIn(player(action.section(' ', 0, 0)));
    PkOutcome outcome;
    if (action == "member updates" || action.startsWith("owner updates")) {
        outcome = pkCall([settings](const PkOutcomePtr& out) { CloudUtil::updatePkRoomMsg(settings, statusInto(out)); });
    } else if (action.startsWith("owner starts")) {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::startPkRoom(roomInto(out)); });
    } else if (action == "member counts") {
        outcome = pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(3, statusInto(out)); });
    } else if (action.contains("creates")) {
        outcome = pkCall([settings](const PkOutcomePtr& out) { CloudUtil::createPkRoom(settings, roomInto(out)); });
    } else {
        // The three "writer enters" rows end here, as would any action the branches above do not
        // recognise.
        outcome = enter(roomId, "");
    }
    QVERIFY(outcome.done);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message, message);
    // One room also rules out that a refused creation left a second one behind.
    QCOMPARE(state.pkRooms.size(), 1);
    // The room and everybody's tickets stay as they were.
    QCOMPARE(state.pkRooms.value(roomId), roomBefore);
    // Covers all players and not just the acting one: a start refused over the member's tickets
    // must not have charged the owner either.
    for (const auto& [name, p] : m_players) {
        QCOMPARE(state.users.value(p.id).profile, before.value(p.id));
    }
}

// The sockets need an application object and its event loop, but no GUI.
QTEST_GUILESS_MAIN(TestPkRooms)
#include "tst_pkrooms.moc"
