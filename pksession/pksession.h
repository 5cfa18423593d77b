#pragma once

#include "pksession/pkcountledger.h"
#include "pksession/pkroommark.h"
#include "service/pkrecords.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>

class ChatContent;
class PkWebSocketClient;
class QTimer;

// The state of the PK socket as the panel shows it: "● 连接中", "● 已连接", "● 已断开".
enum class PkConnectionState { Connecting = 0, Connected = 1, Disconnected = 2 };

// How the user's time in a room ended.
enum class PkRoomEnd {
    Left,     // the user left (the service agreed), or this copy found the user out of its room
    Removed,  // the owner removed the user
    Closed,   // the service closed the room
};

// The PK room the user takes part in, without any widget: the PK socket (opened, torn down,
// reconnected), the notices 200 to 210 it brings, the room record, the room chat, the words
// typed since the last upload and their upload every 10 s while a contest runs, and the room
// requests (enter, create, leave, ready, start, remove a member, change the settings). Views
// follow it through its signals; PkUtil's functions read the program's one session.
//  - Without a socket client typed counts are dropped and chat cannot be sent.
//  - A room is "staying" while its JSON is not empty and its id is above 0.
//  - The room chat holds in-memory lines only (null id, dialog 0), oldest first, at most 200:
//    appending the 201st drops the oldest 50. A line more than 180 s after the last entry
//    (or the first line) is preceded by a time divider. Lines carry their local arrival time.
//  - The other members' chat lines are applied once per turn of the event loop, in the order
//    they came and all of them, and announced once; a line the session adds itself (status,
//    the user's own, the result card) comes after every line that arrived before it.
//  - This copy is in a room only while it entered it (or created it) and has not left it,
//    across reconnects, a sign-out and a restart (a kill too): the room it entered is marked
//    on this computer for the user (PkRoomMark) when the service lets the user in, and the
//    mark goes when the user's time in the room ends here (left, removed, the room closed,
//    a leave the service refuses as the user is in no room). The service sends its room
//    refresh (205) to every connection of the user: it is applied only when it names the
//    room this copy is in, or the marked one. Any notice naming another room (a room's
//    notice, or a member's that names the member's room), or a start answered with another
//    room, ends this copy's room (the user is in that one, so no longer in this copy's) and
//    the other is not taken. An entry or a creation whose answer never came marks nothing:
//    the user was told it failed.
//  - A leave does not take the user out of a room entered elsewhere where the room list can
//    tell: the service leaves the user's room whichever it is, so the leave is not sent where
//    the list shows the user out of this copy's room (listed with its members, the user not
//    among them, or the user listed in another room), and this copy's room ends here alone.
//    Where the list cannot tell (no members listed, the room not found) the leave is sent.
//  - Out of a room (the user may be in one through another computer, or through this one
//    before it left) no notice opens anything; a start or an end has the user's record
//    fetched again.
//  - A notice whose room or member text is no record of a room or member is ignored; count
//    notices change only the member's count and are announced once per turn of the event loop.
//  - While a contest runs the members are ordered by typed count, highest first.
//  - A contest start is announced once, whether the owner's start reply or the start notice
//    comes first.
//  - Every tear-down (leave, removal, room closed, reconnect) empties the room, its chat and
//    the count; the reconnect button's reconnect empties the room alone (until the service
//    sends it again) and keeps the chat and the count.
//  - Requests hand their outcome to the caller's completion only after the session applied it;
//    a failed count upload gives its words back (dropped when the socket is gone meanwhile).
//  - A count upload whose answer never came (sent, then the connection lost) may have been
//    counted, or may still be passed on to the service until a request's time-out after its
//    send. It is a doubt, settled once by the service's figures for the user (PkCountLedger):
//    counted when a count notice or a room record shows more than the service had confirmed
//    without it; not counted, its words given back with the failure's text, only by a figure
//    taken after it could no longer land. That figure is read from the room list, paged from
//    the start until the room or an empty page, a few pages per upload tick and only while
//    no upload waits for its answer; a read that finds no count for the user (the room not
//    listed in two passes in a row, members without counts) ends the doubts that could no
//    longer land as failed uploads. The uploads after a doubt go out as usual. A contest
//    that is over takes no more words: its final counts tell at once which doubts counted
//    in it. One that did not may still land in the next contest until it can no longer
//    land: it is a doubt of the next contest when one begins before, and given back once
//    it could no longer land when the final counts were known, or the room list (read on
//    while no contest runs) showed the contest still over. An upload answered (or lost)
//    after the next contest began counts in the contest it was sent in, or may land late
//    in the next: the next judges its own doubts with it in mind.
//    The room left, its open uploads' words go too, but they may still land: the same
//    user's next room judges its own doubts with them in mind.
// GUI thread only.
class PkSession : public QObject
{
    Q_OBJECT
public:
    using ChatList = QList<QSharedPointer<ChatContent>>;
    using Done = std::function<void(bool ok, const QString& message)>;
    // code 200: entered; -10: the room wants its (right) password; other: refused.
    using EnterDone = std::function<void(int code, const QString& message)>;

    // mark: where this computer keeps the rooms entered here.
    explicit PkSession(QObject* parent = nullptr, const PkRoomMark& mark = PkRoomMark());
    ~PkSession() override;

    // The socket client alone: the current one torn down (closed, detached, deleted later),
    // a new one made (it starts connecting).
    PkWebSocketClient* openClient();
    void closeClient();
    PkWebSocketClient* client() const;
    PkConnectionState connectionState() const { return state; }

    // A new connection for a new room: the old one and the room torn down first.
    void connectPkWebsocket();
    // The reconnect button: as connectPkWebsocket, keeping the room chat and the words typed
    // since the last upload.
    void reconnect();
    // Tear-down: upload stopped, client closed, room, chat and count emptied.
    void closePkWebsocket();

    // A room the user entered here: marked, a new connection, the room applied, roomEntered.
    void enter(const PkRoom& room);

    void addPkCount(int n);
    int pkCount() const { return count; }
    void resetPkCount() { count = 0; }

    // Replaces the room and announces it.
    void setPkRoom(const PkRoom& room);
    // The stored room itself (changes made in place are not announced).
    PkRoom& pkRoom() { return room; }
    void resetPkRoom();
    bool isStayingRoom() const;

    ChatList& getChatContents() { return chat; }
    void resetChatContents();
    void appendChat(int type, qint64 userId, const QString& content, const QDateTime& time = {});
    // Sends {"type": type, "msg": text} on the socket; false without a client or when the
    // frame was not sent.
    bool sendChat(int type, const QString& text);
    // The user's own chat line: shown at once, sent, followed by "发送失败" when not sent.
    void say(const QString& text);

    // Applies one notice of the PK socket (a chat line on the next turn of the event loop).
    void onNoticeReceive(const PkNotice& notice);
    // Chat lines that arrived and wait for the next turn of the event loop.
    qsizetype pendingChatLines() const { return arrivedChat.size(); }

    bool isUploadTimerRunning() const { return uploadTimerId != -1; }
    // An upload was sent and its answer has not come yet.
    bool isUploadInFlight() const { return ledger.inFlight() > 0; }
    // That, or an upload whose answer was lost is not settled yet.
    bool isUploadWaiting() const { return isUploadInFlight() || ledger.inDoubt(); }
    // One upload tick: the count taken (and reset) is sent unless it is below 1 or an upload
    // still waits for its answer; the room list is read on for the doubts that could no
    // longer land.
    void uploadPkCount();

    // The room requests of a view (context). Each applies a success to the room, then calls
    // done; a reply that finds the view gone is not applied (done is still called, so the
    // caller's loading note closes), but the mark follows the service's answer for the user
    // who asked all the same (set by an entry or a creation, cleared by a leave). A leave
    // reads the room list first; the list showing the user out of this copy's room, or a
    // leave the service refuses as the user is in no room, ends the room here and is done as
    // a success. A start answered with another room ends this copy's room too.
    void enterRoom(qint64 roomId, const QString& password, QObject* context, const EnterDone& done);
    void createRoom(const PkRoom& settings, QObject* context, const Done& done);
    void leaveRoom(QObject* context, const Done& done);
    void readyRoom(bool ready, QObject* context, const Done& done);
    void startRoom(QObject* context, const Done& done);
    void kickMember(const PkUser& member, QObject* context, const Done& done);
    // Sends the edited settings; a success copies only them onto the room (members, counts
    // and state stay as the notices left them).
    void updateRoom(const PkRoom& edited, QObject* context, const Done& done);

    static constexpr int CHAT_LIMIT = 200;
    static constexpr int CHAT_DROP = 50;
    static constexpr qint64 DIVIDER_GAP_SECONDS = 180;
    static constexpr int UPLOAD_INTERVAL_MS = 10000;
    // Rooms asked for per page, pages asked per upload tick, and pages at most of one pass
    // through the list, when the room list is read for the doubts.
    static constexpr int ROOM_READ_PAGE = 50;
    static constexpr int ROOM_READ_PAGES_PER_TICK = 5;
    static constexpr int ROOM_READ_MAX_PAGES = 200;

signals:
    void connectionStateChanged(PkConnectionState state);
    // The room record changed as a whole: replaced, settings, owner or members (also emptied).
    void roomChanged();
    // Only members' ready flags or counts changed.
    void membersUpdated();
    void roomEntered();
    // The service sent the room again (notice 205).
    void roomRefreshed();
    void memberJoined(const PkUser& member);
    void memberLeft(const PkUser& member);
    // The owner changed; name is empty when the new owner is not among the members.
    void ownerChanged(qint64 ownerId, const QString& name);
    // Chat lines were added (also sent when the chat was emptied on its own); fromOthers:
    // how many of them are the other members' chat lines.
    void chatAppended(int fromOthers);
    void started();
    void finished();
    // The user's time in the room ended; reason: the service's text for a closed room, only
    // while the user was in it.
    void closed(PkRoomEnd end, const QString& reason);
    void uploadFailed(const QString& message);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void setState(PkConnectionState next);
    // Upload and count announcements stopped, the client closed; the room stays.
    void dropConnection();
    void orderByCount();
    void statusLine(qint64 userId, const QString& text);
    // One line onto the chat, a divider first when due, the oldest dropped past the bound;
    // nothing announced.
    void addLine(int type, qint64 userId, const QString& content, const QDateTime& at);
    // The chat lines that arrived since the last turn, onto the chat and announced once.
    void applyArrivedChat();
    void end(PkRoomEnd how, const QString& reason);
    void startUploadPkCountTimer();
    void stopUploadPkCountTimer();
    void onPkRoomMsg(const PkNotice& notice);
    void onUserIn(const PkNotice& notice);
    void onUserOut(const PkNotice& notice);
    void onPkRoomStart(const PkNotice& notice);
    void onPkRoomFinish(const PkNotice& notice);
    void onUserReady(const PkNotice& notice);
    void onUserCount(const PkNotice& notice);
    void onUserKick(const PkNotice& notice);
    // What a room record of the service shows of the user's count, to the ledger: a record
    // of a later contest (a later start, or running after the last one ended) begins the
    // counts anew; one of a contest not running is final. askedAt: when a room list read
    // asked for it, in the same contest (-1: a notice, taken at no known moment before it
    // came), confirmedThen: the confirmed count then.
    void showFigure(PkRoom& record, qint64 askedAt = -1, qint64 confirmedThen = 0);
    // After every step of the ledger: words it gave back go with the next upload, the
    // failure told; the room list read on between two contests while it needs it.
    void giveBack(const PkCountLedger::GivenBack& back);
    // Asks the next page of the room list for the doubts, when one is due and this tick may
    // still ask, and no upload or page waits for its answer.
    void readOwnCount();
    void readPage(const QList<PkRoom>& rooms, bool ok, qint64 roomId, qint64 askedAt, qint64 confirmedThen);
    // The contest began: the start line, the upload timer and the user record fetched again
    // (the start took tickets), once per contest.
    void announceStart();
    // This copy's room: the one it is in, or out of a room the one marked for the user; 0
    // when none.
    qint64 ownRoom() const;
    // Whether a room the service sends is this copy's.
    bool isOwnRoom(qint64 roomId) const;
    // Whether it is another room while this copy has one: the user is in that one, no
    // longer in this copy's.
    bool isAnotherRoom(qint64 roomId) const;
    // Uploads left open by another user say nothing of the signed-in user's count.
    void holdLedgerOfUser();

    PkRoomMark mark;
    QPointer<PkWebSocketClient> pkWebSocketClient;
    PkConnectionState state = PkConnectionState::Disconnected;
    int count = 0;
    PkRoom room;
    ChatList chat;
    int uploadTimerId = -1;
    // The uploads of the current contest and their fate; the latest contest start a room
    // record showed (ms since the epoch, 0 when it gave none, -1 before any room record)
    // and its room; the user whose uploads it holds. They stay when the room is left: the
    // user back in the same contest finds its counts.
    PkCountLedger ledger;
    qint64 contestStart = -1;
    qint64 contestRoom = 0;
    qint64 ledgerUser = 0;
    // Monotonic time for the ledger: when an upload can no longer land, when a read asked.
    QElapsedTimer clock;
    // The room list read for the doubts: the next offset (-1: none under way), when it
    // began, the pages asked so far in this pass, whether a pass read to the end without
    // the room (the next one, from the first page, confirms it), whether a page is on its
    // way, and the pages this tick may still ask.
    int readOffset = -1;
    qint64 readSince = 0;
    int pagesRead = 0;
    bool missedOnce = false;
    bool pageAsked = false;
    int pagesLeft = 0;
    // Counts the tear-downs: an upload's answer after one concerns words of a room left.
    int roomSerial = 0;
    // Ticks the room list read while no contest runs (-1: none).
    int lateTimerId = -1;
    // Announces the count notices of one turn of the event loop once.
    QTimer* countTimer = nullptr;
    // The other members' chat lines not yet on the chat, oldest first, with their arrival.
    struct ArrivedLine {
        qint64 userId = 0;
        QString text;
        QDateTime at;
    };
    QList<ArrivedLine> arrivedChat;
    // Applies them on the next turn of the event loop.
    QTimer* chatTimer = nullptr;
};
