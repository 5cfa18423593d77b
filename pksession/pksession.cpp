#include "pksession/pksession.h"

#include "core/appconfig.h"
#include "core/bus.h"
#include "service/cloudutil.h"
#include "service/httpclient.h"
#include "service/pkwebsocketclient.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"

#include <QJsonDocument>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace {

enum PkNoticeType {
    PK_NOTICE_ROOM_MSG = 200,
    PK_NOTICE_USER_IN = 201,
    PK_NOTICE_USER_OUT = 202,
    PK_NOTICE_ROOM_START = 203,
    PK_NOTICE_ROOM_FINISH = 204,
    PK_NOTICE_ROOM_UPDATE = 205,
    PK_NOTICE_USER_CHAT = 206,
    PK_NOTICE_USER_READY = 207,
    PK_NOTICE_USER_COUNT = 208,
    PK_NOTICE_USER_KICK = 209,
    PK_NOTICE_ROOM_CLOSE = 210,
};

// The result card of a finished contest in the room chat.
constexpr int RESULT_CARD = 100;

// The service's refusal of a room request made while the user is in no room.
const QString NOT_IN_ROOM_TEXT = QStringLiteral("您未加入拼字房间");
// A leave whose user signed out before it could be sent.
const QString SIGNED_OUT_MEANWHILE_TEXT = QStringLiteral("账号已退出，未离开房间");

QJsonObject objectOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The room of a notice; its id is 0 when the text is no room.
PkRoom roomOf(const PkNotice& notice)
{
    return PkRoom(objectOf(notice.msg()));
}

PkUser memberOf(const PkNotice& notice)
{
    return PkUser(objectOf(notice.msg()));
}

qsizetype memberIndex(PkRoom& room, qint64 userId)
{
    const QList<PkUser>& members = room.userList();
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (members.at(i).id() == userId) {
            return i;
        }
    }
    return -1;
}

// The member's name, or the id when the member is not in the room.
QString nameOf(PkRoom& room, qint64 userId)
{
    const qsizetype index = memberIndex(room, userId);
    return index < 0 ? QString::number(userId) : room.userList().at(index).name();
}

// Writes the members back into the room's record, with the count that goes with them.
void setMembers(PkRoom& room, const QList<PkUser>& members)
{
    room.setUserList(members);
    room.setNowLen(int(members.size()));
}

// The settings an owner edits, copied onto the room; its members, counts, state and device
// limit stay.
void applySettings(PkRoom& room, const PkRoom& edited)
{
    room.setPkType(edited.pkType());
    room.setPkCount(edited.pkCount());
    room.setPkMsg(edited.pkMsg());
    room.setIsLock(edited.isLock());
    room.setPassword(edited.password());
    room.setMaxLen(edited.maxLen());
    room.setCanChat(edited.canChat());
}

QSharedPointer<ChatContent> makeLine(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    auto line = QSharedPointer<ChatContent>::create();
    line->setId(QVariant());
    line->setDialogId(0);
    line->setUserId(userId);
    line->setType(type);
    line->setContent(content);
    line->setUpdatedAt(time);
    line->setCreatedAt(time);
    return line;
}

// A timer for work done once on the next turn of the event loop, however often it is
// started before.
QTimer* newTurnTimer(QObject* owner)
{
    auto* timer = new QTimer(owner);
    timer->setSingleShot(true);
    timer->setInterval(0);
    return timer;
}

// The room named by a notice: the room of a room notice, the member's room of a member's
// notice that carries one; 0 when it names none.
qint64 roomNamedBy(const PkNotice& notice)
{
    switch (notice.type()) {
    case PK_NOTICE_ROOM_MSG:
    case PK_NOTICE_ROOM_START:
    case PK_NOTICE_ROOM_FINISH:
    case PK_NOTICE_ROOM_UPDATE:
        return roomOf(notice).id();
    case PK_NOTICE_USER_IN:
    case PK_NOTICE_USER_COUNT:
        return memberOf(notice).pkRoomId();
    default:
        return 0;
    }
}

// What the room list shows of the user in a room.
enum class Membership {
    Member,
    // The room listed with its members, the user not among them; or the user listed in
    // another room.
    NotMember,
    // The room listed without members, or not found.
    Unknown,
};
using MembershipRead = std::function<void(bool ok, const QString& message, Membership membership)>;

// Whether the user is a member of the room, from the room list read from its first page
// until the room, the user or an empty page. A pass that misses both is followed by a
// second one: rooms closing between two pages may have moved the room into a page read
// already. Not a member of no room (0).
void readMembership(qint64 roomId, qint64 userId, const MembershipRead& answer, int offset = 0, int pages = 0,
                    bool missedOnce = false)
{
    if (roomId <= 0) {
        answer(true, QString(), Membership::NotMember);
        return;
    }
    CloudUtil::getPkRoomList(offset, PkSession::ROOM_READ_PAGE, [=](const QList<PkRoom>& rooms, bool ok,
                                                                    const QString& message) {
        if (!ok) {
            answer(false, message, Membership::Unknown);
            return;
        }
        for (PkRoom listed : rooms) {
            const bool listsUser = memberIndex(listed, userId) >= 0;
            if (listed.id() == roomId && listsUser) {
                answer(true, QString(), Membership::Member);
                return;
            }
            if (listed.id() == roomId) {
                answer(true, QString(), listed.userList().isEmpty() ? Membership::Unknown : Membership::NotMember);
                return;
            }
            if (listsUser) {
                answer(true, QString(), Membership::NotMember);
                return;
            }
        }
        if (!rooms.isEmpty() && pages + 1 < PkSession::ROOM_READ_MAX_PAGES) {
            readMembership(roomId, userId, answer, offset + int(rooms.size()), pages + 1, missedOnce);
        } else if (!missedOnce) {
            readMembership(roomId, userId, answer, 0, 0, true);
        } else {
            answer(true, QString(), Membership::Unknown);
        }
    });
}

// Whether a line is one of the other members' chat lines (not the user's own, no status).
bool isOthersChat(int type, qint64 userId)
{
    return type == OneChat::Text && userId != CloudUtil::getUserId();
}

} // namespace

PkSession::PkSession(QObject* parent, const PkRoomMark& mark)
    : QObject(parent)
    , mark(mark)
{
    countTimer = newTurnTimer(this);
    connect(countTimer, &QTimer::timeout, this, &PkSession::membersUpdated);
    chatTimer = newTurnTimer(this);
    connect(chatTimer, &QTimer::timeout, this, &PkSession::applyArrivedChat);
    clock.start();
}

PkSession::~PkSession()
{
    // The program's session goes with the application object, after the style and maybe
    // before views that were never deleted: the closing socket's report reaches nobody.
    disconnect(this, nullptr, nullptr, nullptr);
    closeClient();
}

PkWebSocketClient* PkSession::openClient()
{
    closeClient();
    auto* next = new PkWebSocketClient();
    pkWebSocketClient = next;
    connect(next, &PkWebSocketClient::onNoticeReceive, this, &PkSession::onNoticeReceive);
    connect(next, &PkWebSocketClient::pkRoomStartConnect, this, [this] { setState(PkConnectionState::Connecting); });
    connect(next, &PkWebSocketClient::pkRoomConnected, this, [this] { setState(PkConnectionState::Connected); });
    connect(next, &PkWebSocketClient::pkRoomDisconnected, this, [this] { setState(PkConnectionState::Disconnected); });
    // The client's first attempt began in its constructor, before anybody listened.
    setState(PkConnectionState::Connecting);
    return next;
}

void PkSession::closeClient()
{
    if (!pkWebSocketClient) {
        return;
    }
    PkWebSocketClient* old = pkWebSocketClient;
    pkWebSocketClient = nullptr;
    // Closing reports the disconnection while the session still listens.
    old->close();
    old->disconnect();
    old->deleteLater();
}

PkWebSocketClient* PkSession::client() const
{
    return pkWebSocketClient;
}

void PkSession::setState(PkConnectionState next)
{
    state = next;
    emit connectionStateChanged(next);
}

void PkSession::connectPkWebsocket()
{
    closePkWebsocket();
    openClient();
}

void PkSession::reconnect()
{
    // The same room goes on over the new socket, which the service answers with the room:
    // the words typed since the last upload count on from where they were, and the room
    // chat stays. Only the room record waits for the service's.
    dropConnection();
    setPkRoom(PkRoom(QJsonObject()));
    openClient();
}

void PkSession::closePkWebsocket()
{
    dropConnection();
    resetPkRoom();
}

void PkSession::dropConnection()
{
    stopUploadPkCountTimer();
    countTimer->stop();
    closeClient();
}

void PkSession::enter(const PkRoom& entered)
{
    const PkRoom next = entered;
    mark.set(CloudUtil::getUserId(), next.id());
    holdLedgerOfUser();
    connectPkWebsocket();
    setPkRoom(next);
    emit roomEntered();
}

void PkSession::holdLedgerOfUser()
{
    if (ledgerUser != CloudUtil::getUserId()) {
        ledger = PkCountLedger();
        contestStart = -1;
        contestRoom = 0;
        ledgerUser = CloudUtil::getUserId();
    }
}

qint64 PkSession::ownRoom() const
{
    return isStayingRoom() ? room.id() : mark.room(CloudUtil::getUserId());
}

bool PkSession::isOwnRoom(qint64 roomId) const
{
    return roomId > 0 && roomId == ownRoom();
}

bool PkSession::isAnotherRoom(qint64 roomId) const
{
    const qint64 own = ownRoom();
    return roomId > 0 && own > 0 && roomId != own;
}

void PkSession::addPkCount(int n)
{
    if (pkWebSocketClient) {
        count += n;
    }
}

void PkSession::setPkRoom(const PkRoom& next)
{
    room = next;
    orderByCount();
    showFigure(room);
    emit roomChanged();
}

void PkSession::orderByCount()
{
    if (room.isStart()) {
        QList<PkUser>& users = room.userList();
        std::stable_sort(users.begin(), users.end(), [](const PkUser& a, const PkUser& b) { return a.count() > b.count(); });
    }
}

void PkSession::resetPkRoom()
{
    count = 0;
    // An upload of the room left may still land where the user is next.
    ledger = ledger.carriedOver();
    readOffset = -1;
    pageAsked = false;
    missedOnce = false;
    ++roomSerial;
    chat.clear();
    arrivedChat.clear();
    setPkRoom(PkRoom(QJsonObject()));
}

bool PkSession::isStayingRoom() const
{
    return !room.getJson().isEmpty() && room.id() > 0;
}

void PkSession::resetChatContents()
{
    chat.clear();
    arrivedChat.clear();
    emit chatAppended(0);
}

void PkSession::appendChat(int type, qint64 userId, const QString& content, const QDateTime& time)
{
    // The lines that arrived before this one stay before it.
    applyArrivedChat();
    addLine(type, userId, content, time.isNull() ? QDateTime::currentDateTime() : time);
    emit chatAppended(isOthersChat(type, userId) ? 1 : 0);
}

void PkSession::addLine(int type, qint64 userId, const QString& content, const QDateTime& at)
{
    if (chat.isEmpty() || at.toSecsSinceEpoch() - chat.last()->createdAt().toSecsSinceEpoch() > DIVIDER_GAP_SECONDS) {
        chat.append(makeLine(OneChat::TimeDivider, 0, QString(), at));
    }
    chat.append(makeLine(type, userId, content, at));
    if (chat.size() > CHAT_LIMIT) {
        chat.remove(0, CHAT_DROP);
    }
}

void PkSession::applyArrivedChat()
{
    if (arrivedChat.isEmpty()) {
        return;
    }
    chatTimer->stop();
    const QList<ArrivedLine> lines = std::exchange(arrivedChat, {});
    int fromOthers = 0;
    for (const ArrivedLine& line : lines) {
        addLine(OneChat::Text, line.userId, line.text, line.at);
        fromOthers += isOthersChat(OneChat::Text, line.userId) ? 1 : 0;
    }
    emit chatAppended(fromOthers);
}

bool PkSession::sendChat(int type, const QString& text)
{
    PkNotice notice{QJsonObject()};
    notice.setType(type);
    notice.setMsg(text);
    if (!pkWebSocketClient) {
        return false;
    }
    const QByteArray frame = QJsonDocument(notice.getJson()).toJson(QJsonDocument::Compact);
    return pkWebSocketClient->sendMsg(QString::fromUtf8(frame));
}

void PkSession::say(const QString& text)
{
    appendChat(OneChat::Text, CloudUtil::getUserId(), text);
    if (!sendChat(OneChat::Text, text)) {
        statusLine(0, QStringLiteral("发送失败"));
    }
}

void PkSession::statusLine(qint64 userId, const QString& text)
{
    appendChat(OneChat::Toast, userId, text);
}

void PkSession::onNoticeReceive(const PkNotice& notice)
{
    // The service sends the user's notices to every connection of the user, and the user's
    // room as each connects. A copy of the program takes only the room it entered: out of
    // it (the user is in one through another computer) the user's record is fetched again
    // after a start (which took tickets) or an end (which gave rewards), nothing more.
    const qint64 named = roomNamedBy(notice);
    if (isAnotherRoom(named)) {
        // The service tells the user of the user's own room only: naming another one, it
        // says the user is in that one, entered elsewhere, so no longer in this copy's
        // (removed, left or closed while this copy did not hear it, or left on another
        // device). This copy's room is over and the other is not taken; a start or an end
        // of it has the user's record fetched again, as for any room of another computer.
        end(PkRoomEnd::Left, QString());
    }
    if (notice.type() == PK_NOTICE_ROOM_UPDATE) {
        if (!isOwnRoom(named)) {
            return;
        }
        // Back in the room after a sign-out or a restart: possibly another user's uploads
        // left open.
        holdLedgerOfUser();
    } else if (!isStayingRoom()) {
        const bool startOrEnd = notice.type() == PK_NOTICE_ROOM_START || notice.type() == PK_NOTICE_ROOM_FINISH;
        if (startOrEnd && roomOf(notice).id() > 0) {
            Bus::post<EVENT_USER_DATA_REFRESH>();
        }
        return;
    }
    switch (notice.type()) {
    case PK_NOTICE_ROOM_MSG:
    case PK_NOTICE_ROOM_UPDATE:
        onPkRoomMsg(notice);
        break;
    case PK_NOTICE_USER_IN:
        onUserIn(notice);
        break;
    case PK_NOTICE_USER_OUT:
        onUserOut(notice);
        break;
    case PK_NOTICE_ROOM_START:
        onPkRoomStart(notice);
        break;
    case PK_NOTICE_ROOM_FINISH:
        onPkRoomFinish(notice);
        break;
    case PK_NOTICE_USER_CHAT:
        // A flood of lines is laid out once per turn, not once per line.
        arrivedChat.append({notice.fromUserId(), notice.msg(), QDateTime::currentDateTime()});
        if (!chatTimer->isActive()) {
            chatTimer->start();
        }
        break;
    case PK_NOTICE_USER_READY:
        onUserReady(notice);
        break;
    case PK_NOTICE_USER_COUNT:
        onUserCount(notice);
        break;
    case PK_NOTICE_USER_KICK:
        onUserKick(notice);
        break;
    case PK_NOTICE_ROOM_CLOSE:
        end(PkRoomEnd::Closed, notice.msg());
        break;
    default:
        break;
    }
}

void PkSession::onPkRoomMsg(const PkNotice& notice)
{
    const PkRoom next = roomOf(notice);
    if (next.id() <= 0) {
        return;
    }
    setPkRoom(next);
    if (notice.type() == PK_NOTICE_ROOM_MSG) {
        if (notice.fromUserId() != 0) {
            statusLine(notice.fromUserId(), QStringLiteral("房主变更房间信息"));
        }
        return;
    }
    emit roomRefreshed();
    if (room.isStart()) {
        startUploadPkCountTimer();
    } else {
        stopUploadPkCountTimer();
    }
}

void PkSession::onUserIn(const PkNotice& notice)
{
    const PkUser member = memberOf(notice);
    if (member.id() <= 0) {
        return;
    }
    PkRoom next = room;
    QList<PkUser> members = next.userList();
    members.append(member);
    setMembers(next, members);
    statusLine(member.id(), QStringLiteral("用户【%1】加入房间").arg(member.name()));
    setPkRoom(next);
    emit memberJoined(member);
}

void PkSession::onUserOut(const PkNotice& notice)
{
    PkRoom next = room;
    const qint64 leaver = notice.fromUserId();
    const qsizetype index = memberIndex(next, leaver);
    if (index < 0) {
        return;
    }
    const PkUser member = next.userList().at(index);
    QList<PkUser> members = next.userList();
    members.removeAt(index);
    setMembers(next, members);
    statusLine(leaver, QStringLiteral("用户【%1】离开房间").arg(member.name()));
    emit memberLeft(member);
    const qint64 owner = notice.msg().toLongLong();
    if (owner > 0 && owner != next.userId()) {
        next.setUserId(owner);
        QString ownerName;
        if (memberIndex(next, owner) >= 0) {
            ownerName = nameOf(next, owner);
            next.setUserName(ownerName);
            statusLine(leaver, QStringLiteral("房主已转移给【%1】").arg(ownerName));
        }
        if (owner == CloudUtil::getUserId()) {
            statusLine(leaver, QStringLiteral("您已成为拼字房间的房主"));
        }
        emit ownerChanged(owner, ownerName);
    }
    setPkRoom(next);
}

void PkSession::onPkRoomStart(const PkNotice& notice)
{
    const PkRoom next = roomOf(notice);
    if (next.id() <= 0) {
        return;
    }
    // The owner's own start reply may have announced this contest already.
    const bool announced = room.isStart();
    setPkRoom(next);
    if (!announced) {
        announceStart();
    }
    startUploadPkCountTimer();
}

void PkSession::announceStart()
{
    statusLine(0, QStringLiteral("拼字已开始"));
    startUploadPkCountTimer();
    emit started();
    // The start took every member's tickets: the home page fetches the user's record again.
    Bus::post<EVENT_USER_DATA_REFRESH>();
}

void PkSession::onPkRoomFinish(const PkNotice& notice)
{
    const PkRoom next = roomOf(notice);
    if (next.id() <= 0) {
        return;
    }
    setPkRoom(next);
    stopUploadPkCountTimer();
    appendChat(RESULT_CARD, 0, notice.msg());
    emit finished();
    // The contest's rewards (tickets, experience) are on the user's record now: the home
    // page fetches it again.
    Bus::post<EVENT_USER_DATA_REFRESH>();
}

void PkSession::onUserReady(const PkNotice& notice)
{
    const bool ready = notice.msg() == QLatin1String("true");
    const qsizetype index = memberIndex(room, notice.fromUserId());
    if (index >= 0) {
        QList<PkUser> members = room.userList();
        members[index].setIsReady(ready);
        room.setUserList(members);
    }
    statusLine(notice.fromUserId(), QStringLiteral("用户【%1】%2")
                                        .arg(nameOf(room, notice.fromUserId()),
                                             ready ? QStringLiteral("已准备") : QStringLiteral("取消准备")));
    emit membersUpdated();
}

void PkSession::onUserCount(const PkNotice& notice)
{
    // The frame speaks for the count only: the rest of the member stays as the room has it,
    // and so does the last count when the frame's is none.
    const PkUser counted = memberOf(notice);
    const qsizetype index = counted.id() > 0 ? memberIndex(room, counted.id()) : -1;
    if (index >= 0 && counted.hasCount()) {
        QList<PkUser> members = room.userList();
        members[index].setCount(counted.count());
        room.setUserList(members);
        orderByCount();
        if (counted.id() == CloudUtil::getUserId()) {
            giveBack(ledger.notice(counted.count()));
        }
    }
    // Counts that arrive together are announced once, on the next turn of the event loop.
    if (!countTimer->isActive()) {
        countTimer->start();
    }
}

void PkSession::onUserKick(const PkNotice& notice)
{
    const qint64 removed = notice.msg().toLongLong();
    if (removed > 0 && removed == CloudUtil::getUserId()) {
        end(PkRoomEnd::Removed, QString());
        return;
    }
    PkRoom next = room;
    const QString name = nameOf(next, removed);
    const qsizetype index = memberIndex(next, removed);
    if (index >= 0) {
        QList<PkUser> members = next.userList();
        members.removeAt(index);
        setMembers(next, members);
    }
    statusLine(removed, QStringLiteral("用户【%1】被房主踢出").arg(name));
    setPkRoom(next);
}

void PkSession::end(PkRoomEnd how, const QString& reason)
{
    const bool wasStaying = isStayingRoom();
    mark.clear(CloudUtil::getUserId());
    closePkWebsocket();
    emit closed(how, wasStaying ? reason : QString());
}

void PkSession::startUploadPkCountTimer()
{
    if (uploadTimerId == -1) {
        uploadTimerId = startTimer(UPLOAD_INTERVAL_MS, Qt::CoarseTimer);
    }
}

void PkSession::stopUploadPkCountTimer()
{
    if (uploadTimerId != -1) {
        killTimer(uploadTimerId);
        uploadTimerId = -1;
    }
}

void PkSession::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == uploadTimerId) {
        uploadPkCount();
    } else if (event->timerId() == lateTimerId) {
        pagesLeft = ROOM_READ_PAGES_PER_TICK;
        readOwnCount();
    }
}

void PkSession::uploadPkCount()
{
    pagesLeft = ROOM_READ_PAGES_PER_TICK;
    if (ledger.inFlight() > 0) {
        return;
    }
    const int typed = count;
    count = 0;
    if (typed < 1) {
        readOwnCount();
        return;
    }
    // Until its time-out after the send the request may still be passed on to the service
    // (the same bound as a book push's).
    ledger.sending(typed, clock.elapsed() + AppConfig::serviceTimeoutMs());
    const int sentIn = roomSerial;
    const QPointer<PkSession> self(this);
    CloudUtil::addPkUserCount(typed, [self, typed, sentIn](bool ok, const QString& message) {
        if (!self || self->roomSerial != sentIn) {
            // The words of a room left meanwhile count nowhere else.
            return;
        }
        if (ok) {
            self->giveBack(self->ledger.answered());
        } else if (HttpClient::failedUnanswered()) {
            // Sent and no answer: sending it again might count it twice, giving it up might
            // lose it. The service's figures for the user tell.
            self->giveBack(self->ledger.lost(message));
        } else {
            // Refused, or never sent: the words go with the next upload.
            self->giveBack(self->ledger.refused());
            self->giveBack({typed, message});
        }
        // The room list is read while no upload waits, so that its figure holds no words on
        // their way.
        self->readOwnCount();
    });
}

void PkSession::giveBack(const PkCountLedger::GivenBack& back)
{
    if (back.words > 0) {
        addPkCount(back.words);
        emit uploadFailed(back.message);
    }
    // Between two contests no upload tick reads the room list: uploads the last contest ended
    // without are followed by ticks of their own until they landed or could no longer land.
    const bool following = ledger.isOver() && ledger.inDoubt();
    if (following && lateTimerId == -1) {
        lateTimerId = startTimer(UPLOAD_INTERVAL_MS, Qt::CoarseTimer);
    } else if (!following && lateTimerId != -1) {
        killTimer(lateTimerId);
        lateTimerId = -1;
    }
}

void PkSession::showFigure(PkRoom& record, qint64 askedAt, qint64 confirmedThen)
{
    const QDateTime startTime = record.startTime();
    const qint64 start = startTime.isValid() ? startTime.toMSecsSinceEpoch() : 0;
    const bool elsewhere = record.id() > 0 && record.id() != contestRoom;
    if (elsewhere || start > contestStart || (record.isStart() && ledger.isOver())) {
        contestStart = elsewhere ? start : qMax(contestStart, start);
        contestRoom = record.id() > 0 ? record.id() : contestRoom;
        ledger.newContest();
        // Nothing of this contest was confirmed when the read was asked.
        confirmedThen = 0;
    }
    const qsizetype index = memberIndex(record, CloudUtil::getUserId());
    PkCountLedger::GivenBack back;
    if (index < 0 || !record.userList().at(index).hasCount()) {
        if (askedAt >= 0) {
            back = ledger.noFigure(askedAt);
        }
    } else if (const qint64 figure = record.userList().at(index).count(); !record.isStart()) {
        back = ledger.finished(figure, askedAt >= 0 ? askedAt : clock.elapsed());
    } else if (askedAt >= 0) {
        back = ledger.read(figure, askedAt, confirmedThen);
    } else {
        back = ledger.notice(figure);
    }
    giveBack(back);
}

void PkSession::readOwnCount()
{
    if (pageAsked || pagesLeft < 1 || ledger.inFlight() > 0 || !isStayingRoom()) {
        return;
    }
    const qint64 now = clock.elapsed();
    if (readOffset < 0) {
        if (!ledger.isReadDue(now)) {
            return;
        }
        readOffset = 0;
        readSince = now;
        pagesRead = 0;
    }
    --pagesLeft;
    ++pagesRead;
    pageAsked = true;
    const qint64 roomId = room.id();
    const qint64 confirmed = ledger.confirmed();
    const int serial = roomSerial;
    const int contest = ledger.contest();
    const QPointer<PkSession> self(this);
    CloudUtil::getPkRoomList(readOffset, ROOM_READ_PAGE, [self, serial, contest, roomId, now,
                                                          confirmed](const QList<PkRoom>& rooms, bool ok, const QString&) {
        if (self && self->roomSerial == serial) {
            self->pageAsked = false;
            self->readPage(rooms, ok && self->ledger.contest() == contest, roomId, now, confirmed);
        }
    });
}

void PkSession::readPage(const QList<PkRoom>& rooms, bool ok, qint64 roomId, qint64 askedAt, qint64 confirmedThen)
{
    if (!ok || room.id() != roomId) {
        // Read again from the start at a later tick.
        readOffset = -1;
        missedOnce = false;
        return;
    }
    for (PkRoom listed : rooms) {
        if (listed.id() == roomId) {
            readOffset = -1;
            missedOnce = false;
            showFigure(listed, askedAt, confirmedThen);
            return;
        }
    }
    if (rooms.isEmpty() || pagesRead >= ROOM_READ_MAX_PAGES) {
        if (!missedOnce) {
            // Rooms before it that closed between two pages (most likely between two ticks)
            // may have moved the room up into a page read already: only a second pass from
            // the first page that misses it too tells it is not listed.
            missedOnce = true;
            readOffset = 0;
            pagesRead = 0;
            readOwnCount();
            return;
        }
        // The room is not listed: no figure for the user can be had.
        readOffset = -1;
        missedOnce = false;
        giveBack(ledger.noFigure(readSince));
        return;
    }
    readOffset += int(rooms.size());
    readOwnCount();
}

void PkSession::enterRoom(qint64 roomId, const QString& password, QObject* context, const EnterDone& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    const qint64 user = CloudUtil::getUserId();
    CloudUtil::enterPkRoom(roomId, password, [self, caller, user, done](const PkRoom& entered, int code,
                                                                       const QString& message) {
        if (self && code == 200 && caller) {
            self->enter(entered);
        } else if (self && code == 200) {
            // Entered here all the same: signed in again, the user finds the room.
            self->mark.set(user, entered.id());
        }
        done(code, message);
    });
}

void PkSession::createRoom(const PkRoom& settings, QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    const qint64 user = CloudUtil::getUserId();
    CloudUtil::createPkRoom(settings, [self, caller, user, done](const PkRoom& created, bool ok,
                                                                const QString& message) {
        if (self && ok && caller) {
            self->enter(created);
            // The room's tickets are taken: the home page fetches the user's record again.
            Bus::post<EVENT_USER_DATA_REFRESH>();
        } else if (self && ok) {
            self->mark.set(user, created.id());
        }
        done(ok, message);
    });
}

void PkSession::leaveRoom(QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    const qint64 user = CloudUtil::getUserId();
    const auto outHere = [self, caller, user, done] {
        if (self && caller) {
            self->end(PkRoomEnd::Left, QString());
        } else if (self) {
            self->mark.clear(user);
        }
        done(true, QString());
    };
    // The service takes the user out of whatever room it has the user in, maybe one entered
    // elsewhere: the leave is not sent where the room list shows the user out of this copy's
    // room (removed, left on another device or the room closed while this copy did not hear
    // it), and this copy's room ends here alone. Where the list cannot tell (no members
    // listed, the room not found) the leave is sent; refused as the user is in no room, it
    // ends the room here too.
    // The leave goes with the token of whoever is signed in when the list comes: signed out
    // or another user meanwhile, it is not sent, and the user stays in the room.
    readMembership(ownRoom(), user, [outHere, done, user](bool ok, const QString& message, Membership membership) {
        if (!ok) {
            done(false, message);
        } else if (membership == Membership::NotMember) {
            outHere();
        } else if (CloudUtil::getUserId() != user) {
            done(false, SIGNED_OUT_MEANWHILE_TEXT);
        } else {
            CloudUtil::leavePkRoom([outHere, done](bool left, const QString& refusal) {
                if (left || refusal == NOT_IN_ROOM_TEXT) {
                    outHere();
                } else {
                    done(false, refusal);
                }
            });
        }
    });
}

void PkSession::readyRoom(bool ready, QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    CloudUtil::readyPkRoom(ready, [self, caller, ready, done](bool ok, const QString& message) {
        if (self && caller && ok) {
            const qint64 viewer = CloudUtil::getUserId();
            for (PkUser& user : self->room.userList()) {
                if (user.id() == viewer) {
                    user.setIsReady(ready);
                }
            }
            self->statusLine(0, QStringLiteral("您已") + (ready ? QStringLiteral("准备") : QStringLiteral("取消准备")));
            emit self->membersUpdated();
        }
        done(ok, message);
    });
}

void PkSession::startRoom(QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    CloudUtil::startPkRoom([self, caller, done](const PkRoom& startedRoom, bool ok, const QString& message) {
        if (self && ok && self->isAnotherRoom(startedRoom.id())) {
            // The service started the user's room: another one, entered elsewhere. This
            // copy's room is over, and the other is not taken.
            self->end(PkRoomEnd::Left, QString());
        } else if (self && caller && ok) {
            // The start notice may have come before this reply and announced the contest.
            const bool announced = self->room.isStart();
            PkRoom next = startedRoom;
            next.setIsStart(true);
            self->setPkRoom(next);
            if (!announced) {
                self->announceStart();
            }
        }
        done(ok, message);
    });
}

void PkSession::kickMember(const PkUser& member, QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    CloudUtil::kickPkUser(member.id(), [self, caller, member, done](bool ok, const QString& message) {
        if (self && caller && ok) {
            PkRoom next = self->room;
            QList<PkUser> remaining = next.userList();
            remaining.removeIf([&member](const PkUser& user) { return user.id() == member.id(); });
            setMembers(next, remaining);
            self->statusLine(0, QStringLiteral("您已将用户【%1】踢出房间").arg(member.name()));
            self->setPkRoom(next);
        }
        done(ok, message);
    });
}

void PkSession::updateRoom(const PkRoom& edited, QObject* context, const Done& done)
{
    const QPointer<PkSession> self(this);
    const QPointer<QObject> caller(context);
    CloudUtil::updatePkRoomMsg(edited, [self, caller, edited, done](bool ok, const QString& message) {
        if (self && caller && ok) {
            PkRoom next = self->room;
            applySettings(next, edited);
            self->setPkRoom(next);
        }
        done(ok, message);
    });
}
