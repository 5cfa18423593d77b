// Step 6 of the first hour: a second user (OtherUser, another person's client of the
// service) follows the first and writes to them; the first user answers on the messages
// page, makes a PK room the second joins, starts the contest, types in a chapter while
// the other counts too, and sees the result card.

#include "firsthourwalk.h"
#include "otheruser.h"

#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "chat/chatdialoglistmodel.h"
#include "social/followsandfanslistmodel.h"
#include "store/chat/chatcontent.h"
#include "store/chat/chatmanager.h"
#include "store/chat/onechat.h"
#include "tests/shell/localservice.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextEdit>

#include <algorithm>

namespace {

// Clicks the row of the view as a person does.
void clickRow(QListView* view, const QModelIndex& index)
{
    // visualRect() answers in viewport coordinates, so the row is scrolled in first. For a row out
    // of view the centre would lie outside the viewport and the click would land on nothing.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The room's member of that id as the service holds it.
QJsonObject memberOf(const QJsonObject& room, qint64 userId)
{
    // A room without "userList" gives an empty array and the loop does not run. An id that is
    // absent or no whole number reads as 0, so it cannot match a real user's id.
    for (const QJsonValue& member : room.value("userList").toArray()) {
        if (member.toObject().value("id").toInteger() == userId) {
            return member.toObject();
        }
    }
    // Callers read "count" straight from the returned object. From this empty one it reads as 0,
    // so a member who is not in the room looks the same as one who has no words yet.
    return {};
}

} // namespace

// An empty optional stands for a failed request, while an answer holding JSON null still passes.
// The request is made in the caller's argument, so it has ended by the time error() is read here.
// The error text is appended to `what`, which is why the callers' messages end in a colon and a
// space.
bool FirstHourWalk::otherDid(const std::optional<QJsonValue>& answer, const QString& what)
{
    return check(answer.has_value(), what + m_other->error());
}

// Sets m_other, which pkContest() goes on using for its own requests, so this step has to come
// before that one. The second user acts through requests to the service, the first only through
// widgets, and the end compares what both sides hold.
void FirstHourWalk::followAndChat()
{
    m_other = std::make_unique<OtherUser>();
    // With no account in the list, value(0) gives an empty pair. The empty e-mail then stops the
    // condition below before signIn() is called.
    const auto [email, password] = m_service->accounts.value(0);
    const bool signedIn = !email.isEmpty() && m_other->signIn(email, password);
    if (!check(signedIn, QStringLiteral("the second user cannot sign in: ") + m_other->error())) {
        return;
    }
    const qint64 me = CloudUtil::getUserId();
    const QString other = QString::number(m_other->id());
    const QString hello = QStringLiteral("你好，刚关注了你，一起拼字吧");
    const QString answer = QStringLiteral("好呀，我这就开个房间");
    otherDid(m_other->post(QStringLiteral("user/friend/addUserFriend"), {{"followUserId", QString::number(me)}}),
             QStringLiteral("the second user cannot follow: "));
    otherDid(m_other->post(QStringLiteral("push/chat/sendChat"),
                          {{"content", hello}, {"toUserId", QString::number(me)}, {"type", "0"}}),
             QStringLiteral("the second user cannot write: "));

    // The new fan shows under "粉丝".
    click<QWidget>(mainWindow(), QStringLiteral("messageButton"));
    QWidget* messages = nullptr;
    // The predicate fetches the page as well as testing it, so `messages` is set exactly when the
    // wait succeeds. The widgets below are looked up inside that page, hence the return on
    // failure.
    if (!waitFor([&messages] { return (messages = shownOf("MyMessageWidget")) != nullptr; },
                 QStringLiteral("the messages page does not show"))) {
        return;
    }
    click<QAbstractButton>(messages, QStringLiteral("tabFans"));
    QWidget* fans = nullptr;
    waitFor([&fans] { return (fans = shownOf("FollowAndFansWidget")) != nullptr; },
            QStringLiteral("the fans page does not show"));
    click<QWidget>(fans, QStringLiteral("refreshButton"));
    auto* fanList = find<QListView>(fans, QStringLiteral("listView"));
    // rowOf() belongs to the list's own model class, so the view's general model pointer is cast
    // first. No model yet, or one of another class, gives null and counts as "not there yet"
    // instead of ending the wait.
    waitFor(
        [this, fanList] {
            const auto* model = dynamic_cast<const FollowsAndFansListModel*>(fanList->model());
            return model && model->rowOf(m_other->id()) >= 0;
        },
        QStringLiteral("the fans page does not list the second user"));

    // The conversation came in over the push channel; the user opens it and answers.
    click<QAbstractButton>(messages, QStringLiteral("tabMessage"));
    auto* conversations = find<QListView>(messages, QStringLiteral("messageListView"));
    QModelIndex row;
    // Each row carries its OneChat under Qt::UserRole; a row with other data yields a null pointer
    // and is passed over. The scan does not stop at a match, so the last matching row wins. A
    // QModelIndex does not follow later changes of the model, which is why the row is clicked
    // right after the wait.
    waitFor(
        [this, conversations, &row] {
            for (int i = 0; i < conversations->model()->rowCount(); ++i) {
                const QModelIndex index = conversations->model()->index(i, 0);
                const auto chat = index.data(Qt::UserRole).value<QSharedPointer<OneChat>>();
                if (chat && chat->toUserId() == m_other->id()) {
                    row = index;
                }
            }
            return row.isValid();
        },
        QStringLiteral("no conversation with the second user on the messages page"));
    if (!m_failure.isEmpty()) {
        return;
    }
    clickRow(conversations, row);
    QWidget* page = nullptr;
    waitFor([&page] { return (page = shownOf("ChatPage")) != nullptr; }, QStringLiteral("the chat page does not show"));
    auto* lines = find<QListView>(page, QStringLiteral("chatListView"));
    // Compares whole texts and ignores who wrote them. It serves for the incoming line as well as
    // the user's own, and the authorship is checked further down against the stored user ids.
    const auto shows = [lines](const QString& text) {
        for (int i = 0; i < lines->model()->rowCount(); ++i) {
            const auto content = lines->model()->index(i, 0).data(ChatDialogListModel::ContentRole).value<QSharedPointer<ChatContent>>();
            if (content && content->content() == text) {
                return true;
            }
        }
        return false;
    };
    // The greeting has to be on the page before the answer is typed. This shows that the page
    // opened is the conversation with the second user.
    waitFor([&] { return shows(hello); }, QStringLiteral("the chat page does not show \"%1\"").arg(hello));
    typeInto<QPlainTextEdit>(page, QStringLiteral("inputTextEdit"), answer);
    click<QAbstractButton>(page, QStringLiteral("sendButton"));
    waitFor([&] { return shows(answer); }, QStringLiteral("the chat page does not show the answer"));

    // The second user gets the answer; chat.db holds both.
    QStringList received;
    // A failed request is treated as an empty list and the polling goes on. `received` is not
    // cleared between polls: texts may appear in it several times, which contains() does not mind,
    // and a message handed out in an earlier poll still counts.
    waitFor(
        [this, &received, answer] {
            const std::optional<QJsonValue> chats = m_other->post(QStringLiteral("push/chat/getUserChats"));
            for (const QJsonValue& chat : chats.value_or(QJsonArray()).toArray()) {
                received << chat.toObject().value("content").toString();
            }
            return received.contains(answer);
        },
        QStringLiteral("the second user does not get the answer (got: %1)").arg(received.join(QLatin1Char('|'))));
    QStringList stored;
    // Each stored line becomes "author id:text". With the second user as 7 and this one as 3, the
    // list has to hold "7:" before the greeting and "3:" before the answer, so a message filed
    // under the wrong author fails the check.
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(me)) {
        if (chat->toUserId() == m_other->id()) {
            for (const QSharedPointer<ChatContent>& content : chat->getChatContents(QDateTime())) {
                stored << QStringLiteral("%1:%2").arg(content->userId()).arg(content->content());
            }
        }
    }
    check(stored.contains(other + QLatin1Char(':') + hello) && stored.contains(QString::number(me) + QLatin1Char(':') + answer),
          QStringLiteral("chat.db holds %1").arg(stored.join(QLatin1Char('|'))));
}

// Needs m_other signed in by followAndChat(), and the volume and chapter that newBook() made,
// because the contest's words are typed into that chapter.
void FirstHourWalk::pkContest()
{
    click<QAbstractButton>(mainWindow(), QStringLiteral("pkRoom"));
    QWidget* lobby = nullptr;
    waitFor([&lobby] { return (lobby = shownOf("PkRoomWidget")) != nullptr && !loadingShown(); },
            QStringLiteral("the PK page does not show"));
    // Registered ahead of the click on the lobby's createRoomButton, so the handler is already
    // waiting when the form comes up. The form has a button of the same name, and the lookup
    // inside `form` keeps the two apart.
    whenShown("CreatePkRoomDialog", [this](QWidget* form) {
        // The smallest word target: the service counts what a person types since the start.
        if (auto* target = find<QSpinBox>(form, QStringLiteral("targetSpinBox"))) {
            target->setValue(target->minimum());
        }
        click<QAbstractButton>(form, QStringLiteral("createRoomButton"));
        waitFor([form] { return !form->isVisible(); },
                QStringLiteral("the room form stays (toasts: %1)").arg(m_toasts.join(QLatin1Char('|'))));
    });
    click<QAbstractButton>(lobby, QStringLiteral("createRoomButton"));
    // The connection panel shows the room just made.
    auto* number = find<QLabel>(mainWindow(), QStringLiteral("roomNoLabel"));
    // The room number is the part after the full-width colon: a label ending in "：1024" gives
    // "1024". Without the colon, or with no number behind it, the conversion gives 0 and the wait
    // goes on.
    waitFor(
        [number] {
            return number->isVisible() && number->text().section(QStringLiteral("："), 1).toLongLong() > 0;
        },
        QStringLiteral("the connection panel shows no room (\"%1\", toasts: %2)")
            .arg(number ? number->text() : QString(), m_toasts.join(QLatin1Char('|'))));
    if (!m_failure.isEmpty()) {
        return;
    }
    // Kept as text, since it is sent as a request field and later compared with the ids in the
    // service's room list, which are turned into text for that.
    const QString roomId = number->text().section(QStringLiteral("："), 1);

    // The second user comes in and gets ready; the panel counts two.
    otherDid(m_other->post(QStringLiteral("pk/action/enterPkRoom"), {{"pkRoomId", roomId}}),
             QStringLiteral("the second user cannot enter the room: "));
    auto* members = find<QLabel>(mainWindow(), QStringLiteral("userCountLabel"));
    // Only the figure before the slash is tested: "2/5" passes, "1/5" and "12/20" do not.
    waitFor([members] { return members->text().startsWith(QLatin1String("2/")); },
            QStringLiteral("the panel counts \"%1\" members").arg(members ? members->text() : QString()));
    otherDid(m_other->post(QStringLiteral("pk/action/prepare"), {{"isReady", "true"}}),
             QStringLiteral("the second user cannot get ready: "));

    // The owner starts the contest in the room window.
    click<QAbstractButton>(mainWindow(), QStringLiteral("openDetailButton"));
    QWidget* window = nullptr;
    waitFor([&window] { return (window = shownOf("PkRoomChatWindow")) != nullptr; },
            QStringLiteral("the room window does not open"));
    auto* start = find<QWidget>(window, QStringLiteral("startButton"));
    waitFor([start] { return start->isVisible() && start->isEnabled(); },
            QStringLiteral("the room window offers no start"));
    // The second user got ready through a request of its own, and the news reaches this client
    // separately. Start is pressed only once the local copy of the room shows it; an enabled
    // button alone does not tell that.
    waitFor(
        [this] {
            const QList<PkUser> users = PkUtil::pkRoom().userList();
            return std::any_of(users.cbegin(), users.cend(),
                               [this](const PkUser& user) { return user.id() == m_other->id() && user.isReady(); });
        },
        QStringLiteral("the room does not see the second user ready"));
    click<QWidget>(window, QStringLiteral("startButton"));
    auto* state = find<QLabel>(mainWindow(), QStringLiteral("roomStatusLabel"));
    // "拼字中" marks the running contest. The same label is watched again below, where "等待中" tells
    // that the contest is over.
    waitFor([state] { return state->text() == QStringLiteral("拼字中"); },
            QStringLiteral("the panel shows \"%1\" after the start").arg(state ? state->text() : QString()));

    // Both type: the user in a chapter, the other through its client. The user's count
    // reaches the service with the panel's next upload.
    click<QAbstractButton>(mainWindow(), QStringLiteral("myWrite"));
    QWidget* page = openBook(BOOK);
    QTextEdit* editor = page ? openChapter(page, QStringLiteral("第二卷 风起"), QStringLiteral("第一章 山门")) : nullptr;
    if (!editor) {
        return;
    }
    // Typed as two phrases, "比赛开始，" and "笔下生风。", each of them saved before the next step.
    typeAndSave(page, editor, QStringLiteral("比赛开始，笔下生风。"));
    const qint64 me = CloudUtil::getUserId();
    QJsonObject room;
    // The room is read through the second user's client, so the count is the service's and not
    // this client's own. Only the first 20 rooms are asked for. `room` keeps the last match,
    // because the contest's target is taken from it after the wait; while it is still empty,
    // memberOf() gives a count of 0 and the polling goes on.
    waitFor(
        [this, &room, roomId, me] {
            const std::optional<QJsonValue> rooms = m_other->get(QStringLiteral("pk/action/getPkRooms"),
                                                                 {{"offset", "0"}, {"count", "20"}});
            for (const QJsonValue& each : rooms.value_or(QJsonArray()).toArray()) {
                if (QString::number(each.toObject().value("id").toInteger()) == roomId) {
                    room = each.toObject();
                }
            }
            return memberOf(room, me).value("count").toInt() > 0;
        },
        QStringLiteral("the service does not count the words typed here"), 30000);
    // The second user claims the whole target every second: the service counts what a
    // person can have typed since the start, until the contest is over.
    const int target = room.value("pkCount").toInt();
    QElapsedTimer sinceClaim;
    // The end is tested before a claim is made, so no words are sent once the panel has left the
    // contest. The timer is invalid on the first pass, which therefore claims at once; after that
    // a claim goes out when at least 1000 ms have passed, however often the predicate is polled.
    waitFor(
        [this, state, target, &sinceClaim] {
            if (state->text() == QStringLiteral("等待中")) {
                return true;
            }
            if (!sinceClaim.isValid() || sinceClaim.elapsed() >= 1000) {
                sinceClaim.start();
                otherDid(m_other->post(QStringLiteral("pk/action/addPkUserCount"), {{"addCount", QString::number(target)}}),
                         QStringLiteral("the second user's words are refused: "));
            }
            return false;
        },
        QStringLiteral("the panel shows \"%1\" after the end").arg(state ? state->text() : QString()), 60000);
    // Looked up again instead of reusing the pointer from before the contest, so the card is read
    // from a window that is on the screen now.
    window = nullptr;
    waitFor([&window] { return (window = shownOf("PkRoomChatWindow")) != nullptr; },
            QStringLiteral("the room window does not show the result"));
    auto* chat = find<QListView>(window, QStringLiteral("chatListView"));
    QJsonObject result;
    // Only the last row is examined, so the card has to be the newest line of the chat. A row of
    // another type, or content that does not parse as a JSON object, leaves `result` empty and the
    // wait goes on.
    waitFor(
        [chat, &result] {
            const int rows = chat->model()->rowCount();
            const auto last = rows > 0 ? chat->model()->index(rows - 1, 0).data(ChatDialogListModel::ContentRole)
                                             .value<QSharedPointer<ChatContent>>()
                                       : nullptr;
            result = last && last->type() == 100 ? QJsonDocument::fromJson(last->content().toUtf8()).object() : QJsonObject();
            return !result.isEmpty();
        },
        QStringLiteral("the room window shows no result card"));
    if (!m_failure.isEmpty()) {
        return;
    }
    // The card holds a "userList" like the room does, so memberOf() reads it too. The second user
    // must have reached the target; for the first any count above 0 will do, as only a short
    // sentence was typed.
    check(memberOf(result, m_other->id()).value("count").toInt() >= target && memberOf(result, me).value("count").toInt() > 0,
          QStringLiteral("the result card holds %1").arg(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))));
    window->close();

    // Out again, after the question.
    click<QWidget>(mainWindow(), QStringLiteral("homeTab"));
    click<QAbstractButton>(mainWindow(), QStringLiteral("pkRoom"));
    // The answer to the question is set up before the click that raises it.
    whenConfirm();
    click<QAbstractButton>(mainWindow(), QStringLiteral("leaveRoomButton"));
    waitToast(QStringLiteral("已离开房间"));
    waitFor([number] { return !number->isVisible(); }, QStringLiteral("the connection panel still shows the room"));
}
