// The PK session's handling of the PK notices, without a socket or a view: a notice in, the
// room, its chat and the signals out; then the batching of count notices, the single start
// announcement and the typed count across a reconnect.
#include "pkroomtest.h"

#include "pksession/pksession.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace PkTest;

namespace {

// The signed-in user. The rooms below contain this id, and the notices that remove the viewer or
// hand over ownership are recognised by it.
constexpr qint64 ME = 3;

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The room of the rows: 房主 (1) owns it, 成员 (2) and the viewer 我 (3) are in it.
PkRoom waitingRoom()
{
    // Built anew on each call, so a test that changes its room does not affect another. Its id is
    // 1001, the number that the rows use for this room; 1002 stands for the other one.
    return room(1, {{1, "房主"}, {2, "成员"}, {ME, "我"}}, false);
}

// Keeps the members and owner of waitingRoom() and changes just the start flag and the slogan, so
// a row that applies this text can still expect the same three members.
QString roomText(bool started, const QString& message = QStringLiteral("一起码字"))
{
    PkRoom changed = waitingRoom();
    changed.setIsStart(started);
    changed.setPkMsg(message);
    return compact(changed.getJson());
}

// A room the viewer is in through another computer, no longer the session's room.
QString otherRoomText(bool started)
{
    // The viewer is a member here too. A session that leaves its room on such a notice does so
    // because the id differs, not because the viewer is absent from the list.
    PkRoom other = room(4, {{4, "别人"}, {ME, "我"}}, started);
    other.setId(1002);
    return compact(other.getJson());
}

// The members as "id/count/r" (ready) or "id/count/-".
QStringList membersOf(PkRoom& room)
{
    QStringList members;
    for (const PkUser& user : room.userList()) {
        members << QStringLiteral("%1/%2/%3").arg(user.id()).arg(user.count()).arg(user.isReady() ? "r" : "-");
    }
    return members;
}

// The session's signals in the order they came, closed with its end and reason.
class SignalLog : public QObject
{
public:
    // The connections are direct, so the names stand in the order of emission, and signals from
    // before the log was built are absent. Arguments are written out for joins, leaves, owner
    // changes and the end; the count that chatAppended carries is left out. An end is logged as
    // its number, so reordering PkRoomEnd changes the expected texts.
    explicit SignalLog(PkSession& session)
    {
        connect(&session, &PkSession::roomChanged, this, [this] { names << "roomChanged"; });
        connect(&session, &PkSession::membersUpdated, this, [this] { names << "membersUpdated"; });
        connect(&session, &PkSession::roomRefreshed, this, [this] { names << "roomRefreshed"; });
        connect(&session, &PkSession::memberJoined, this, [this](const PkUser& user) {
            names << QStringLiteral("memberJoined(%1)").arg(user.id());
        });
        connect(&session, &PkSession::memberLeft, this, [this](const PkUser& user) {
            names << QStringLiteral("memberLeft(%1)").arg(user.id());
        });
        connect(&session, &PkSession::ownerChanged, this, [this](qint64 owner, const QString& name) {
            names << QStringLiteral("ownerChanged(%1,%2)").arg(owner).arg(name);
        });
        connect(&session, &PkSession::chatAppended, this, [this] { names << "chatAppended"; });
        connect(&session, &PkSession::started, this, [this] { names << "started"; });
        connect(&session, &PkSession::finished, this, [this] { names << "finished"; });
        connect(&session, &PkSession::closed, this, [this](PkRoomEnd end, const QString& reason) {
            names << QStringLiteral("closed(%1,%2)").arg(int(end)).arg(reason);
        });
    }
    QStringList names;
};

} // namespace

class TestPkSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { signInLocal(ME); }

    // Each row gives a notice and then everything expected of it: the members, owner and start
    // flag afterwards, the chat lines added, and the signals in order. The order is part of the
    // contract: a joined or left member has its chat line announced before the room changes, while
    // a start or finish changes the room first.
    void notice_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<qint64>("owner");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("lines"); // "type:text" of the lines the notice added
        QTest::addColumn<QStringList>("emitted");

        const QStringList all{"1/0/-", "2/0/-", "3/0/-"};
        const QStringList none;
        QTest::newRow("200 room changed by the owner")
            << 200 << roomText(false, "换个口号") << qint64(1) << all << qint64(1) << false
            << QStringList{"-3:房主变更房间信息"} << QStringList{"roomChanged", "chatAppended"};
        // Sender 0 means that nobody is named as the author of the change, so the room is updated
        // without a chat line.
        QTest::newRow("200 room changed, no sender")
            << 200 << roomText(false) << qint64(0) << all << qint64(1) << false << none << QStringList{"roomChanged"};
        QTest::newRow("205 room refresh of a running contest")
            << 205 << roomText(true) << qint64(0) << all << qint64(1) << true << none
            << QStringList{"roomChanged", "roomRefreshed"};
        QTest::newRow("201 member joined")
            << 201 << R"({"id":4,"name":"新人"})" << qint64(0) << QStringList{"1/0/-", "2/0/-", "3/0/-", "4/0/-"}
            << qint64(1) << false << QStringList{"-3:用户【新人】加入房间"}
            << QStringList{"chatAppended", "roomChanged", "memberJoined(4)"};
        QTest::newRow("201 member joined, naming this room")
            << 201 << R"({"id":4,"name":"新人","pkRoomId":1001})" << qint64(0)
            << QStringList{"1/0/-", "2/0/-", "3/0/-", "4/0/-"} << qint64(1) << false
            << QStringList{"-3:用户【新人】加入房间"} << QStringList{"chatAppended", "roomChanged", "memberJoined(4)"};
        // The text of a 202 is the owner's id after the departure and the sender is the one who
        // left. Here the owner stays 1, so no transfer is announced.
        QTest::newRow("202 member left")
            << 202 << "1" << qint64(2) << QStringList{"1/0/-", "3/0/-"} << qint64(1) << false
            << QStringList{"-3:用户【成员】离开房间"} << QStringList{"chatAppended", "memberLeft(2)", "roomChanged"};
        // The owner goes from 1 to 3, which is the viewer. That gives three lines, the departure,
        // the transfer and the viewer's own promotion, each announced separately. ownerChanged
        // follows the lines, and roomChanged comes last.
        QTest::newRow("202 owner left, the viewer owns the room")
            << 202 << "3" << qint64(1) << QStringList{"2/0/-", "3/0/-"} << ME << false
            << QStringList{"-3:用户【房主】离开房间", "-3:房主已转移给【我】", "-3:您已成为拼字房间的房主"}
            << QStringList{"chatAppended", "memberLeft(1)", "chatAppended", "chatAppended", "ownerChanged(3,我)",
                           "roomChanged"};
        // The new owner's id is taken although no member has it. Without a member there is no name
        // to show, so ownerChanged carries an empty one and no transfer line is added.
        QTest::newRow("202 owner left for someone not in the room")
            << 202 << "9" << qint64(1) << QStringList{"2/0/-", "3/0/-"} << qint64(9) << false
            << QStringList{"-3:用户【房主】离开房间"}
            << QStringList{"chatAppended", "memberLeft(1)", "ownerChanged(9,)", "roomChanged"};
        // The leaver decides whether anything happens: 9 is no member, so neither the owner text
        // nor the signals take effect.
        QTest::newRow("202 of someone not in the room") << 202 << "1" << qint64(9) << all << qint64(1) << false << none
                                                        << QStringList();
        QTest::newRow("206 chat") << 206 << "你好" << qint64(2) << all << qint64(1) << false << QStringList{"0:你好"}
                                  << QStringList{"chatAppended"};
        QTest::newRow("203 start") << 203 << roomText(true) << qint64(0) << all << qint64(1) << true
                                   << QStringList{"-3:拼字已开始"}
                                   << QStringList{"roomChanged", "chatAppended", "started"};
        // The finish line is of type 100 and holds the whole room as JSON, not a sentence, so the
        // final room stays in the chat even when the session's room changes later.
        QTest::newRow("204 finish") << 204 << roomText(false) << qint64(0) << all << qint64(1) << false
                                    << QStringList{"100:" + roomText(false)}
                                    << QStringList{"roomChanged", "chatAppended", "finished"};
        QTest::newRow("207 ready") << 207 << "true" << qint64(2) << QStringList{"1/0/-", "2/0/r", "3/0/-"} << qint64(1)
                                   << false << QStringList{"-3:用户【成员】已准备"}
                                   << QStringList{"chatAppended", "membersUpdated"};
        // Only the exact text true means ready. The upper-case form counts as not ready, and the
        // notice is still announced.
        QTest::newRow("207 not ready") << 207 << "TRUE" << qint64(2) << all << qint64(1) << false
                                       << QStringList{"-3:用户【成员】取消准备"}
                                       << QStringList{"chatAppended", "membersUpdated"};
        QTest::newRow("208 count, the member's count only")
            << 208 << R"({"id":2,"name":"","count":40})" << qint64(0) << QStringList{"1/0/-", "2/40/-", "3/0/-"}
            << qint64(1) << false << none << QStringList{"membersUpdated"};
        // An unknown member changes no count, yet membersUpdated still comes.
        QTest::newRow("208 count of someone not in the room")
            << 208 << R"({"id":9,"count":40})" << qint64(0) << all << qint64(1) << false << none
            << QStringList{"membersUpdated"};
        QTest::newRow("209 member removed")
            << 209 << "2" << qint64(0) << QStringList{"1/0/-", "3/0/-"} << qint64(1) << false
            << QStringList{"-3:用户【成员】被房主踢出"} << QStringList{"chatAppended", "roomChanged"};
        // Being removed empties the session's room: no members and owner 0. No chat line is added,
        // and the end is 1 with no reason, where a closed room gives 2 with the notice's text as
        // its reason.
        QTest::newRow("209 the viewer removed")
            << 209 << "3" << qint64(0) << none << qint64(0) << false << none
            << QStringList{"roomChanged", "closed(1,)"};
        QTest::newRow("210 room closed") << 210 << "房主解散了房间" << qint64(0) << none << qint64(0) << false << none
                                         << QStringList{"roomChanged", "closed(2,房主解散了房间)"};
        // A room the notice names that is not this one: the viewer is in that room, entered
        // elsewhere, so out of this one, and takes nothing of the other.
        const QStringList endedHere{"roomChanged", "closed(0,)"};
        // Type 203 gets a started room, so a session that wrongly took over the other room would
        // show it in the start flag and in the upload timer.
        for (int type : {200, 203, 204, 205}) {
            QTest::addRow("%d of another room", type)
                << type << otherRoomText(type == 203) << qint64(4) << none << qint64(0) << false << none << endedHere;
        }
        QTest::newRow("201 member joined another room")
            << 201 << R"({"id":5,"name":"新人","pkRoomId":1002})" << qint64(0) << none << qint64(0) << false << none
            << endedHere;
        QTest::newRow("208 count in another room")
            << 208 << R"({"id":4,"count":40,"pkRoomId":1002})" << qint64(0) << none << qint64(0) << false << none
            << endedHere;
        // Room and member texts that are no record change nothing.
        for (int type : {200, 201, 203, 204, 205}) {
            QTest::addRow("%d not json", type) << type << "not json" << qint64(0) << all << qint64(1) << false << none
                                               << QStringList();
        }
        QTest::newRow("208 not json") << 208 << "not json" << qint64(0) << all << qint64(1) << false << none
                                      << QStringList{"membersUpdated"};
        // The text is a valid, started room. It is the type that makes the session ignore it, not
        // a failure to read the record.
        QTest::newRow("unknown type") << 299 << roomText(true) << qint64(0) << all << qint64(1) << false << none
                                      << QStringList();
    }
    void notice()
    {
        QFETCH(int, type);
        QFETCH(QString, msg);
        QFETCH(qint64, from);
        QFETCH(QStringList, members);
        QFETCH(qint64, owner);
        QFETCH(bool, started);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, emitted);
        PkSession session;
        session.setPkRoom(waitingRoom());
        session.appendChat(OneChat::Text, 2, QStringLiteral("早"));
        // The chat is not empty at this point: entering the room and the greeting above have
        // already added lines. Counting them here lets the check below look at what the notice
        // itself added. The log is built after this setup for the same reason.
        const qsizetype before = session.getChatContents().size();
        SignalLog log(session);

        session.onNoticeReceive(PkNotice(QJsonObject{{"type", type}, {"msg", msg}, {"fromUserId", from}}));
        // Chat lines and count announcements wait for the next turn of the event loop. Without
        // this call the 206 and 208 rows would see nothing.
        QCoreApplication::processEvents();

        QCOMPARE(membersOf(session.pkRoom()), members);
        QCOMPARE(session.pkRoom().userId(), owner);
        QCOMPARE(session.pkRoom().isStart(), started);
        QCOMPARE(session.isUploadTimerRunning(), started);
        QStringList added;
        // When the notice ended the room the chat has been cleared and before lies past its end;
        // mid() then gives an empty list.
        for (const QSharedPointer<ChatContent>& line : session.getChatContents().mid(before)) {
            added << QStringLiteral("%1:%2").arg(line->type()).arg(line->content());
        }
        QCOMPARE(added, lines);
        QCOMPARE(log.names, emitted);
    }

    // A flood of room chat goes onto the chat on the next turn of the event loop, all of it
    // in the order it came, announced once with the number of the other members' lines.
    void chatFloodAppliedOncePerTurn()
    {
        PkSession session;
        session.setPkRoom(waitingRoom());
        QList<int> announced;
        connect(&session, &PkSession::chatAppended, this, [&announced](int fromOthers) { announced << fromOthers; });
        const int lines = 1000;
        for (int i = 0; i < lines; ++i) {
            // Every tenth line is the user's own, from another device.
            const qint64 from = i % 10 == 0 ? ME : 2;
            // The multiples of ten from 0 to 990 are the user's own, 100 lines in all, so the
            // single announcement has to say 900. Up to here the lines are just queued.
            session.onNoticeReceive(PkNotice(QJsonObject{{"type", 206}, {"msg", QString::number(i)}, {"fromUserId", from}}));
        }
        QCOMPARE(session.pendingChatLines(), qsizetype(lines));
        QVERIFY(announced.isEmpty());
        QTRY_COMPARE(announced, QList<int>{lines - lines / 10});
        QCOMPARE(session.pendingChatLines(), qsizetype(0));
        // The newest lines, none missing between them.
        const PkSession::ChatList& chat = session.getChatContents();
        // The chat is trimmed in blocks: above CHAT_LIMIT it loses CHAT_DROP lines, so the final
        // size depends on when the last block went. The bounds allow for that without fixing one
        // number.
        QVERIFY(chat.size() > PkSession::CHAT_LIMIT - PkSession::CHAT_DROP && chat.size() <= PkSession::CHAT_LIMIT);
        for (qsizetype k = 0; k < chat.size(); ++k) {
            // Position k maps back to the number of the line sent. The last position, size - 1,
            // gives 999, and the earlier ones must count down from it without a gap. The line
            // added on entering the room has to be gone as well, since only text lines pass the
            // type check.
            const int i = lines - int(chat.size()) + int(k);
            QCOMPARE(chat.at(k)->type(), int(OneChat::Text));
            QCOMPARE(chat.at(k)->content(), QString::number(i));
            QCOMPARE(chat.at(k)->userId(), i % 10 == 0 ? ME : 2);
        }
    }

    // A line the session adds itself comes after the chat lines that arrived before it; the
    // lines of a room that closed meanwhile go with it.
    void chatKeepsArrivalOrder()
    {
        PkSession session;
        session.setPkRoom(waitingRoom());
        auto chatLine = [](const QString& text) {
            return PkNotice(QJsonObject{{"type", 206}, {"msg", text}, {"fromUserId", 2}});
        };
        session.onNoticeReceive(chatLine("甲"));
        session.onNoticeReceive(chatLine("乙"));
        // The join adds its line at once, so the two queued lines have to be put onto the chat
        // before it. The line sent afterwards waits for the next turn.
        session.onNoticeReceive(PkNotice(QJsonObject{{"type", 201}, {"msg", R"({"id":4,"name":"新人"})"}}));
        session.onNoticeReceive(chatLine("丙"));
        QTRY_COMPARE(session.pendingChatLines(), qsizetype(0));
        QStringList shown;
        for (const QSharedPointer<ChatContent>& line : session.getChatContents()) {
            shown << QStringLiteral("%1:%2").arg(line->type()).arg(line->content());
        }
        // The first entry, of type -1 and without text, comes from entering the room.
        QCOMPARE(shown, (QStringList{"-1:", "0:甲", "0:乙", "-3:用户【新人】加入房间", "0:丙"}));

        session.onNoticeReceive(chatLine("丁"));
        session.onNoticeReceive(PkNotice(QJsonObject{{"type", 210}, {"msg", "房间已解散"}}));
        // Gives the queued line the turn in which it would have been applied. The chat stays
        // empty, so the line was dropped with the room and not merely delayed.
        QCoreApplication::processEvents();
        QVERIFY(session.getChatContents().isEmpty());
    }

    // The counts of one turn of the event loop are announced once.
    void countsAnnouncedOnce()
    {
        PkSession session;
        session.setPkRoom(waitingRoom());
        QSignalSpy updated(&session, &PkSession::membersUpdated);
        for (int count : {10, 20, 30}) {
            session.onNoticeReceive(
                PkNotice(QJsonObject{{"type", 208}, {"msg", QStringLiteral(R"({"id":2,"count":%1})").arg(count)}}));
        }
        // Three counts have arrived and none is announced until control returns to the event loop.
        // The one announcement then covers them all, and the last value, 30, stands.
        QCOMPARE(updated.size(), 0);
        QTRY_COMPARE(updated.size(), 1);
        QCOMPARE(session.pkRoom().userList().at(1).count(), qint64(30));
        // Leaves time for a late second announcement, which the comparison above could not yet
        // have seen.
        QTest::qWait(50);
        QCOMPARE(updated.size(), 1);
    }

    // A count frame that carries no count in the range the service sums in (a whole number
    // from 0 up to the largest 64-bit integer) leaves the member's last count.
    void countFrame_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<qint64>("count");
        // The member starts at 25, a value no frame carries, so 25 afterwards means refused. Zero
        // is a real count and replaces it, while a missing count must not be read as zero. 2^40
        // would be lost in 32 bits, 1.5 must not be cut to 1, and the text "40" is not converted.
        QTest::newRow("count") << R"({"id":2,"count":40})" << qint64(40);
        QTest::newRow("zero") << R"({"id":2,"count":0})" << qint64(0);
        QTest::newRow("2^40") << R"({"id":2,"count":1099511627776})" << qint64(1099511627776);
        QTest::newRow("fraction") << R"({"id":2,"count":1.5})" << qint64(25);
        QTest::newRow("beyond 64 bits") << R"({"id":2,"count":9.9e300})" << qint64(25);
        QTest::newRow("negative") << R"({"id":2,"count":-7})" << qint64(25);
        QTest::newRow("text") << R"({"id":2,"count":"40"})" << qint64(25);
        QTest::newRow("no count") << R"({"id":2,"name":"成员"})" << qint64(25);
    }
    void countFrame()
    {
        QFETCH(QString, frame);
        QFETCH(qint64, count);
        PkSession session;
        session.setPkRoom(room(1, {{1, "房主"}, {2, "成员", 25}, {ME, "我"}}, false));
        QSignalSpy updated(&session, &PkSession::membersUpdated);
        session.onNoticeReceive(PkNotice(QJsonObject{{"type", 208}, {"msg", frame}}));
        // A refused frame is announced just like an accepted one, so the signal can be waited for
        // in all rows.
        QTRY_COMPARE(updated.size(), 1);
        const PkUser member = session.pkRoom().userList().at(1);
        QCOMPARE(member.count(), count);
        // The member still has a count after a refused frame; the old value is kept and not marked
        // as absent.
        QVERIFY(member.hasCount());
    }

    // A session that goes (the program's goes with the application object) tells its views
    // nothing, not even that its socket closed.
    void destroyedSessionTellsNothing()
    {
        auto* session = new PkSession;
        // Opened so that there is a socket to close when the session is destroyed. This happens
        // before the connections are made, so the state change it causes is not recorded.
        QVERIFY(session->openClient());
        session->setPkRoom(waitingRoom());
        // The receiver outlives the session, so its connections are still in place during the
        // destructor. An empty list therefore means that the session itself stayed silent.
        QObject view;
        QStringList told;
        connect(session, &PkSession::connectionStateChanged, &view, [&told] { told << "connectionStateChanged"; });
        connect(session, &PkSession::roomChanged, &view, [&told] { told << "roomChanged"; });
        delete session;
        QCOMPARE(told, QStringList());
    }

    // While a contest runs the members stand in the order of their counts, equal counts as
    // they came.
    void runningContestOrderedByCount()
    {
        PkSession session;
        session.setPkRoom(room(1, {{1, "房主", 10}, {2, "成员", 5}, {ME, "我", 40}, {4, "新人", 10}}, true));
        // The counts are 40, 10, 10 and 5. Members 1 and 4 are equal and keep the order in which
        // they were given, so the sort has to be stable.
        QCOMPARE(memberIds(session.pkRoom()), (QList<qint64>{ME, 1, 4, 2}));
        session.onNoticeReceive(PkNotice(QJsonObject{{"type", 208}, {"msg", R"({"id":2,"count":90})"}}));
        // The new count of 90 moves member 2 from last to first. This is checked without running
        // the event loop: the order changes with the notice, while the announcement comes later.
        QCOMPARE(memberIds(session.pkRoom()), (QList<qint64>{2, ME, 1, 4}));
        // Before the start the order is left alone. Sorting by count would put member 2 with 50
        // ahead of member 1 with 10.
        session.setPkRoom(room(1, {{1, "房主", 10}, {2, "成员", 50}}, false));
        QCOMPARE(memberIds(session.pkRoom()), (QList<qint64>{1, 2}));
    }

    // A second start notice of the same contest adds no line and no announcement.
    void startAnnouncedOnce()
    {
        PkSession session;
        session.setPkRoom(waitingRoom());
        QSignalSpy started(&session, &PkSession::started);
        for (int i = 0; i < 2; ++i) {
            session.onNoticeReceive(PkNotice(QJsonObject{{"type", 203}, {"msg", roomText(true)}}));
        }
        QCOMPARE(started.size(), 1);
        // One line from entering the room and one for the start; a repeated start line would make
        // it three.
        QCOMPARE(session.getChatContents().size(), 2);
        QVERIFY(session.isUploadTimerRunning());
    }

    // The reconnect button keeps the words typed since the last upload and the room chat;
    // a tear-down drops them.
    void reconnectKeepsCount()
    {
        PkSession session;
        // Set up before openClient() so that the first Connecting is part of the record.
        QSignalSpy states(&session, &PkSession::connectionStateChanged);
        QVERIFY(session.openClient());
        session.setPkRoom(waitingRoom());
        session.appendChat(OneChat::Text, 2, QStringLiteral("早"));
        // A copy, so the later comparison is with the chat as it was. The elements are shared
        // pointers and compare by address, which means that reconnecting has to keep the same line
        // objects.
        const PkSession::ChatList chat = session.getChatContents();
        session.addPkCount(9);
        session.reconnect();
        QCOMPARE(session.pkCount(), 9);
        QCOMPARE(session.getChatContents(), chat);
        // The room itself does not survive a reconnect; just the typed count and the chat do.
        QVERIFY(!session.isStayingRoom());
        QVERIFY(session.client());
        QCOMPARE(session.connectionState(), PkConnectionState::Connecting);
        QList<PkConnectionState> shown;
        for (const QVariantList& state : states) {
            shown << state.at(0).value<PkConnectionState>();
        }
        // The old socket reports its end before the new one starts.
        QCOMPARE(shown, (QList<PkConnectionState>{PkConnectionState::Connecting, PkConnectionState::Disconnected,
                                                  PkConnectionState::Connecting}));
        // The deliberate tear-down is the counterpart to reconnect(): from the same state it sets
        // the count to 0, empties the chat and leaves no client behind.
        session.closePkWebsocket();
        QCOMPARE(session.pkCount(), 0);
        QVERIFY(session.getChatContents().isEmpty());
        QVERIFY(!session.client());
        QCOMPARE(session.connectionState(), PkConnectionState::Disconnected);
    }
};

QTEST_MAIN(TestPkSession)
#include "tst_pksession.moc"
