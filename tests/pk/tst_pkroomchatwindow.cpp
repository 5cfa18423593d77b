// The room chat window: which buttons each viewer sees, the owner's and the members'
// actions against the service double (edit and save, ready, start, counts, finish,
// removal), the room chat with and without a PK connection, and dialogs open while the
// window is deleted.
#include "pkroomtest.h"
#include "tests/service/pktest.h"

#include "core/gvsettings.h"
#include "pk/pkconnectionwidget.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroomuserlistdelegate.h"
#include "pk/pkroomuserlistmodel.h"
#include "pksession/pkutil.h"
#include "service/pkwebsocketclient.h"
#include "shell/basedialog.h"
#include "shell/loadingdialog.h"
#include "chat/chatinputwidget.h"
#include "social/userdetaildialog.h"
#include "social/userpages.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"
#include "tests/widgets/textrecorder.h"
#include "widgets/svgtoolbutton.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace PkTest;

namespace {

// Asks isHidden(), not isVisible(), so the answer is the widget's own state and does not depend on
// whether its parents are on screen. The name must exist, as the pointer is used unchecked.
bool shown(const QWidget& window, const char* name)
{
    return !window.findChild<QWidget*>(name)->isHidden();
}

// "<type>:<content>" of the room chat's lines but the dividers.
QStringList chatLines()
{
    QStringList lines;
    for (const QSharedPointer<ChatContent>& line : PkUtil::getChatContents()) {
        if (line->type() != OneChat::TimeDivider) {
            lines << QStringLiteral("%1:%2").arg(line->type()).arg(line->content());
        }
    }
    return lines;
}

// The part of the window in which the tests look for toasts, passed to toasts() together with each
// expected list.
QWidget* column(const QWidget& window)
{
    return window.findChild<QWidget*>("msgWidget");
}

// The click is delivered before this returns, so what the button does at once can be compared
// directly. What hangs on a reply of the service needs a QTRY macro.
void click(const QWidget& window, const char* button)
{
    QTest::mouseClick(window.findChild<QAbstractButton*>(button), Qt::LeftButton);
}

} // namespace

// Two accounts live in one process and share one stored room in PkUtil. asOwner() and asMember()
// only switch who is signed in, and syncRoom() copies the double's room into the store, so a test
// decides itself when a change becomes visible.
class TestPkRoomChatWindow : public QObject
{
    Q_OBJECT

private slots:
    // The service double is started once and serves every test, which is why init() and cleanup()
    // have to clear what a test leaves in it.
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        QVERIFY(startService(service));
        registerUserPages();
    }

    void init()
    {
        // Each token is read right after its own sign-in, because the next sign-in replaces the
        // one CloudUtil holds.
        owner = signInAs(service, QStringLiteral("房主"));
        ownerToken = CloudUtil::getToken();
        member = signInAs(service, QStringLiteral("成员"));
        memberToken = CloudUtil::getToken();
        asOwner();
        // Drops the requests of the two sign-ins, so that lastForm() and requestCount() look at
        // the test's own traffic.
        service.requests.clear();
    }

    // The faults, the rooms, the connection and the stored room outlive a test function. Left in
    // place they would change the next one, for example a pending fault answering its request.
    void cleanup()
    {
        service.clearFaults();
        service.state().pkRooms.clear();
        PkUtil::closeNoticeWebsocket();
        PkUtil::resetPkRoom();
    }

    void buttons_data()
    {
        // The first three columns set the scene, the other four say what the window must show.
        QTest::addColumn<bool>("viewerOwns");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("editEnabled");
        QTest::addColumn<bool>("readyButton");
        QTest::addColumn<bool>("cancelReady");
        QTest::newRow("owner waiting") << true << false << false << true << true << false << false;
        // While the contest runs the owner's edit button is disabled but not hidden, so it has a
        // column for its enabled state alone.
        QTest::newRow("owner running") << true << false << true << false << false << false << false;
        QTest::newRow("member waiting") << false << false << false << false << false << true << false;
        QTest::newRow("member ready") << false << true << false << false << false << false << true;
        // The member is still marked ready, yet neither button shows: a running contest outweighs
        // the ready state.
        QTest::newRow("member running") << false << true << true << false << false << false << false;
    }
    void buttons()
    {
        QFETCH(bool, viewerOwns);
        QFETCH(bool, ready);
        QFETCH(bool, started);
        QFETCH(bool, start);
        QFETCH(bool, editEnabled);
        QFETCH(bool, readyButton);
        QFETCH(bool, cancelReady);
        // The room below belongs to user 1, so signing in as 1 or 2 decides whether the viewer
        // owns it. Nothing here needs the service.
        signInLocal(viewerOwns ? 1 : 2);
        PkUtil::setPkRoom(room(1, {{1, "房主"}, {2, "成员", 0, ready}}, started));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("房主的拼字房间"));
        QCOMPARE(shown(window, "startButton"), start);
        QVERIFY(shown(window, "editButton"));
        QCOMPARE(window.findChild<QWidget*>("editButton")->isEnabled(), editEnabled);
        QVERIFY(!shown(window, "saveButton"));
        // The settings can be seen by all but are locked until the edit button is pressed, also
        // for the owner.
        QVERIFY(!window.findChild<QWidget*>("pkRoomMsgWidget")->isEnabled());
        QCOMPARE(shown(window, "readyButton"), readyButton);
        QCOMPARE(shown(window, "cancelReadyButton"), cancelReady);
        QCOMPARE(shown(window, "startTimeLabel"), started);
        if (started) {
            // The contest of the test room has only just begun, so the minutes elapsed are 0.
            QCOMPARE(window.findChild<QLabel*>("startTimeLabel")->text(), QStringLiteral("拼字已进行 0 分钟"));
        }
        // Clicking edit swaps the two buttons and unlocks the settings. It is tried just where the
        // button is enabled.
        if (editEnabled) {
            click(window, "editButton");
            QVERIFY(shown(window, "saveButton"));
            QVERIFY(!shown(window, "editButton"));
            QVERIFY(window.findChild<QWidget*>("pkRoomMsgWidget")->isEnabled());
        }
    }

    // A save sends the seven settings and changes only those of the stored room: a member
    // who joined while the owner edited stays.
    void editAndSave()
    {
        const qint64 roomId = createRoom(500);
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        click(window, "editButton");
        window.findChild<QLineEdit*>("msgLineEdit")->setText(QStringLiteral("新的附加信息"));
        click(window, "maxUserCount5Button");
        click(window, "privateRoomButton");
        // Typed key by key, so the text passes through the field's own input handling, which
        // setText() would partly bypass.
        QTest::keyClicks(window.findChild<QLineEdit*>("passwrodLineEdit"), "654321");

        // The member joins while the editor is open. Storing the new room must not end the
        // editing, which the visible save button proves.
        asMember();
        QCOMPARE(enter(roomId, QString()).code, 200);
        asOwner();
        syncRoom(roomId);
        QVERIFY(shown(window, "saveButton"));

        // Created after syncRoom(), so the one change counted below is the save itself.
        QSignalSpy changed(PkUtil::session(), &PkSession::roomChanged);
        click(window, "saveButton");
        QTRY_COMPARE(toasts(column(window)), QStringList{"1:修改成功"});
        // The whole form is compared, so a missing or an extra field fails too. The 500 is the
        // untouched target from createRoom(), the 5 comes from the button clicked above.
        QCOMPARE(lastForm(service, "pk/action/updatePkRoom"),
                 (QMap<QString, QString>{{"pkType", "0"},
                                         {"pkCount", "500"},
                                         {"pkMsg", "新的附加信息"},
                                         {"isLock", "true"},
                                         {"password", "654321"},
                                         {"maxLen", "5"},
                                         {"canChat", "true"}}));
        QCOMPARE(changed.size(), 1);
        PkRoom& stored = PkUtil::pkRoom();
        // No syncRoom() follows the save, so the member is still here only if the save kept the
        // stored list. Writing back the room as it was when editing began would lose him.
        QCOMPARE(memberIds(stored), (QList<qint64>{owner, member}));
        QCOMPARE(stored.nowLen(), 2);
        QCOMPARE(stored.pkMsg(), QStringLiteral("新的附加信息"));
        QCOMPARE(stored.maxLen(), 5);
        QVERIFY(stored.isLock());
        QVERIFY(shown(window, "editButton"));
        QVERIFY(!shown(window, "saveButton"));
        QVERIFY(!window.findChild<QWidget*>("pkRoomMsgWidget")->isEnabled());
    }

    // The first two rows are turned down by the window before anything is sent. The third passes
    // those checks and is refused by the service, whose text is appended to the toast.
    void saveRefusals_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no message") << "" << "" << "" << "2:请输入附加信息";
        QTest::newRow("short password") << "来拼字" << "12345" << "" << "2:请输入6位密码";
        QTest::newRow("service refuses") << "来拼字" << "" << "房间信息有误" << "2:修改房间信息失败，房间信息有误";
    }
    void saveRefusals()
    {
        QFETCH(QString, message);
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        if (!fault.isEmpty()) {
            // Set before the window acts. An empty fault column means that no request is expected
            // at all.
            service.addFault("pk/action/updatePkRoom", Fault::answer(DoubleReply::failure(fault, 400)));
        }
        createRoom(500);
        const QString before = PkUtil::pkRoom().pkMsg();
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        click(window, "editButton");
        window.findChild<QLineEdit*>("msgLineEdit")->setText(message);
        // The room is made private first, since a password belongs to a private room. The row
        // without one leaves the lock alone.
        if (!password.isEmpty()) {
            click(window, "privateRoomButton");
            QTest::keyClicks(window.findChild<QLineEdit*>("passwrodLineEdit"), password);
        }
        click(window, "saveButton");
        QTRY_COMPARE(toasts(column(window)), QStringList{toast});
        // Tells the two kinds of refusal apart: 0 requests for a local one, 1 for the service's.
        QCOMPARE(requestCount(service, "pk/action/updatePkRoom"), fault.isEmpty() ? 0 : 1);
        // Whoever refuses, the stored room keeps its old message.
        QCOMPARE(PkUtil::pkRoom().pkMsg(), before);
    }

    void saveWhileRunning()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        click(window, "editButton");
        // The flag is changed in place in the stored room, after editing began, so the save has to
        // look at the room as it is now.
        PkUtil::pkRoom().setIsStart(true);
        window.savePkRoomMsg();
        // Compared without waiting: the refusal needs no reply and must be there when the call
        // returns.
        QCOMPARE(toasts(column(window)), QStringList{"2:拼字中，无法更变"});
    }

    // Two users through the double: the owner cannot start before the member is ready;
    // the member gets ready in its window; the owner starts, counts reorder the members,
    // the finish ends the contest view.
    void contest()
    {
        const qint64 roomId = createRoom(500);
        asMember();
        QCOMPARE(enter(roomId, QString()).code, 200);
        asOwner();
        // The owner's stored room does not know of the member until it is copied from the double.
        syncRoom(roomId);
        auto ownerWindow = std::make_unique<PkRoomChatWindow>(PkUtil::session());
        ownerWindow->show();
        QCOMPARE(ownerWindow->findChild<QListView*>("userListView")->model()->rowCount(), 2);

        click(*ownerWindow, "startButton");
        // The refusal comes from the service, so it takes a turn of the event loop, and the stored
        // room must stay unstarted.
        QTRY_COMPARE(toasts(column(*ownerWindow)), QStringList{"2:开始拼字失败，还有成员未准备"});
        QVERIFY(!PkUtil::pkRoom().isStart());

        asMember();
        {
            // A window of its own for the member, destroyed at the end of the block before the
            // owner acts again. The owner's window stays alive meanwhile on the same session.
            PkRoomChatWindow memberWindow(PkUtil::session());
            memberWindow.show();
            QVERIFY(shown(memberWindow, "readyButton"));
            click(memberWindow, "readyButton");
            // value() gives an empty string for index -1, so polling is fine while there is no
            // line yet; constLast() needs a list that is not empty.
            QTRY_COMPARE(chatLines().value(chatLines().size() - 1), QStringLiteral("-3:您已准备"));
            QCOMPARE(lastForm(service, "pk/action/prepare").value("isReady"), QStringLiteral("true"));
            QVERIFY(!shown(memberWindow, "readyButton"));
            QVERIFY(shown(memberWindow, "cancelReadyButton"));
            QCOMPARE(toasts(column(memberWindow)), QStringList());
        }
        asOwner();

        QSignalSpy started(PkUtil::session(), &PkSession::started);
        click(*ownerWindow, "startButton");
        QTRY_VERIFY(PkUtil::pkRoom().isStart());
        // Exactly one signal: a second one would announce the same start twice.
        QCOMPARE(started.size(), 1);
        QCOMPARE(chatLines().constLast(), QStringLiteral("-3:拼字已开始"));
        QVERIFY(!shown(*ownerWindow, "startButton"));
        QVERIFY(!ownerWindow->findChild<QWidget*>("editButton")->isEnabled());
        QVERIFY(shown(*ownerWindow, "startTimeLabel"));
        // The start note is up without holding the click.
        QTRY_VERIFY(ownerWindow->findChild<BaseDialog*>());
        QVERIFY(ownerWindow->findChild<BaseDialog*>()->isVisible());

        contestRan(service, roomId, 60);
        asMember();
        // 300 of the target of 500, so the contest goes on and only the order changes.
        QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(300, statusInto(out)); }).ok);
        asOwner();
        syncRoom(roomId);
        // The member with 300 now stands before the owner with 0, in the stored room and in the
        // list's first row.
        QCOMPARE(memberIds(PkUtil::pkRoom()), (QList<qint64>{member, owner}));
        const QModelIndex first = ownerWindow->findChild<QListView*>("userListView")->model()->index(0, 0);
        QCOMPARE(first.data(PkRoomUserListModel::UserRole).value<PkUser>().count(), qint64(300));

        asMember();
        // Brings the member to 600, past the target of 500, which ends the contest on the service.
        // The owner learns of it through syncRoom().
        QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::addPkUserCount(300, statusInto(out)); }).ok);
        asOwner();
        syncRoom(roomId);
        QVERIFY(!PkUtil::pkRoom().isStart());
        QVERIFY(!shown(*ownerWindow, "startTimeLabel"));
        // After the end the room can be started again, so the button returns.
        QVERIFY(shown(*ownerWindow, "startButton"));
    }

    void readyFailure()
    {
        // The fault answers in place of the service, so the room needs to exist only in the local
        // store.
        service.addFault("pk/action/prepare", Fault::answer(DoubleReply::failure(QStringLiteral("拼字已开始"), 400)));
        asMember();
        PkUtil::setPkRoom(room(owner, {{owner, "房主"}, {member, "成员"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        click(window, "readyButton");
        QTRY_COMPARE(toasts(column(window)), QStringList{"2:准备失败，拼字已开始"});
        // The button changes to its opposite only on success, and no line claims that the user is
        // ready.
        QVERIFY(shown(window, "readyButton"));
        QVERIFY(chatLines().isEmpty());
    }

    void kick()
    {
        const qint64 roomId = createRoom(500);
        asMember();
        QCOMPARE(enter(roomId, QString()).code, 200);
        asOwner();
        syncRoom(roomId);
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        // Row 1 is the member, as the owner who made the room stands in row 0.
        const QModelIndex memberRow = window.findChild<QListView*>("userListView")->model()->index(1, 0);
        // Calls the slot directly with the button's number; memberButtonsOnHover() covers the way
        // from a real click to the signal.
        window.innerButtonClicked(memberRow, 1);
        QTRY_COMPARE(chatLines(), QStringList{"-3:您已将用户【成员】踢出房间"});
        QCOMPARE(lastForm(service, "pk/action/kickPkUser").value("kickUserId"), QString::number(member));
        // No syncRoom() here: the successful reply alone must take the member out of the stored
        // room, its count and the list.
        QCOMPARE(memberIds(PkUtil::pkRoom()), QList<qint64>{owner});
        QCOMPARE(PkUtil::pkRoom().nowLen(), 1);
        QCOMPARE(window.findChild<QListView*>("userListView")->model()->rowCount(), 1);
        QCOMPARE(toasts(column(window)), QStringList());

        // A removal the service refuses changes nothing.
        window.innerButtonClicked(window.findChild<QListView*>("userListView")->model()->index(0, 0), 1);
        // Row 0 is the owner, the only one left. The service turns this down, and the list must
        // not have been shortened in advance.
        QTRY_COMPARE(toasts(column(window)), QStringList{"2:踢出用户失败，该用户不在房间中"});
        QCOMPARE(memberIds(PkUtil::pkRoom()), QList<qint64>{owner});
    }

    // The own line shows first; without a PK connection "发送失败" follows it; the input is
    // cleared either way. With one, the other member receives the line.
    void chat()
    {
        const qint64 roomId = createRoom(500);
        asMember();
        QCOMPARE(enter(roomId, QString()).code, 200);
        // Made while the member is signed in. The test waits further down until each of the two
        // users has one connection.
        PkWebSocketClient memberClient;
        QList<PkNotice> received;
        connect(&memberClient, &PkWebSocketClient::onNoticeReceive, this,
                [&received](const PkNotice& notice) { received << notice; });
        asOwner();
        syncRoom(roomId);
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        auto* edit = window.findChild<ChatInputWidget*>("inputWidget")->findChild<QPlainTextEdit*>();
        edit->setPlainText(QStringLiteral("大家好"));
        window.findChild<ChatInputWidget*>("inputWidget")->sendChat();
        // Both lines are there without waiting, since with no connection the failure is known at
        // once.
        QCOMPARE(chatLines(), (QStringList{"0:大家好", "-3:发送失败"}));
        QCOMPARE(PkUtil::getChatContents().at(1)->userId(), owner);
        QVERIFY(edit->toPlainText().isEmpty());
        // One row more than chatLines() returns: the list also holds the time divider, which that
        // helper leaves out.
        QCOMPARE(window.findChild<QListView*>("chatListView")->model()->rowCount(), 3);

        PkUtil::connectNoticeWebsocket();
        // Both ends must be connected before the line is sent, or the member's notice would have
        // nobody to go to.
        QTRY_COMPARE(service.pk().connections(owner), 1);
        QTRY_COMPARE(service.pk().connections(member), 1);
        // sendChat() returns an empty string when the line went out.
        QCOMPARE(window.sendChat(QStringLiteral("开写")), QString());
        // Other notices may arrive first, so the last one is checked until it is a chat line. The
        // isEmpty() test comes first because constLast() needs an element.
        QTRY_VERIFY(!received.isEmpty() && received.constLast().type() == 206);
        QCOMPARE(received.constLast().msg(), QStringLiteral("开写"));
        QCOMPARE(received.constLast().fromUserId(), owner);
        QCOMPARE(chatLines().constLast(), QStringLiteral("0:开写"));
    }

    // Past 200 lines the room chat drops its oldest 50: the list shows the new lines and
    // stands at the bottom.
    void trimmedChat()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.resize(800, 600);
        window.show();
        auto* list = window.findChild<QListView*>("chatListView");
        // 199 lines and the time divider before them make 200 rows, just at the limit, so nothing
        // is dropped yet.
        for (int i = 0; i < 199; ++i) {
            PkUtil::appendChat(OneChat::Toast, 0, QStringLiteral("第%1行").arg(i));
        }
        QCOMPARE(list->model()->rowCount(), 200);
        PkUtil::appendChat(OneChat::Toast, 0, QStringLiteral("最后一行"));
        // The 201st row sets off the drop: 201 - 50 = 151, and the newest line is at index 150.
        QCOMPARE(list->model()->rowCount(), 151);
        QCOMPARE(list->model()->index(150, 0).data(Qt::UserRole).value<QSharedPointer<ChatContent>>()->content(),
                 QStringLiteral("最后一行"));
        // A list that loses rows at the top could be left at an old offset, so the scroll position
        // is compared with the new maximum.
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

        // A count changes no line: the chat stays where it stands.
        const int bottom = list->verticalScrollBar()->value();
        // The notice's msg is itself JSON in a string, here user 1 with a count of 40.
        PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{{"type", 208}, {"msg", R"({"id":1,"count":40})"}}));
        QApplication::processEvents();
        QCOMPARE(PkUtil::pkRoom().userList().first().count(), qint64(40));
        QCOMPARE(list->verticalScrollBar()->value(), bottom);
    }

    // A flood of room chat is laid out once per turn of the event loop, not once per line:
    // the list then shows the newest lines, none missing, and stands at the bottom.
    void chatFlood()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}, {2, "成员"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.resize(800, 600);
        window.show();
        auto* list = window.findChild<QListView*>("chatListView");
        // Watches how often the model tells the view to lay out again, by a reset or by an
        // insertion.
        QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(list->model(), &QAbstractItemModel::rowsInserted);
        const int lines = 1000;
        // The loop never returns to the event loop, so all 1000 lines fall into one turn.
        for (int i = 0; i < lines; ++i) {
            PkUtil::session()->onNoticeReceive(
                PkNotice(QJsonObject{{"type", 206}, {"msg", QStringLiteral("第%1句").arg(i)}, {"fromUserId", 2}}));
        }
        // Gives an empty string for a row without a line, also for row -1 of an empty list, so the
        // wait below may ask at any time.
        auto content = [list](int row) {
            const auto line = list->model()->index(row, 0).data(Qt::UserRole).value<QSharedPointer<ChatContent>>();
            return line ? line->content() : QString();
        };
        QTRY_COMPARE(content(list->model()->rowCount() - 1), QStringLiteral("第%1句").arg(lines - 1));
        // At most two updates for 1000 lines. One update per line would give about a thousand.
        QVERIFY2(resets.size() + inserts.size() <= 2,
                 qPrintable(QStringLiteral("%1 resets, %2 insertions").arg(resets.size()).arg(inserts.size())));
        const int rows = list->model()->rowCount();
        // A drop happens just past the limit, so more rows than limit less drop must remain, for
        // example 201 - 50 = 151 with the figures of trimmedChat().
        QVERIFY(rows > PkUtil::CHAT_LIMIT - PkUtil::CHAT_DROP);
        for (int row = 0; row < rows; ++row) {
            QCOMPARE(content(row), QStringLiteral("第%1句").arg(lines - rows + row));
        }
        QCOMPARE(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    }

    // The profile and the start note do not block; a notice deleting the window (owner
    // change, removal) while they are open takes them along.
    void dialogsOpenWhileWindowGoes()
    {
        PkUtil::setPkRoom(room(owner, {{owner, "房主"}, {member, "成员"}}, false));
        // On the heap, because the test ends it with deleteLater() as a notice would.
        auto* window = new PkRoomChatWindow(PkUtil::session());
        window->show();
        window->showUserDetail(1);
        // A QPointer turns null when its object is deleted, which is how the test sees the dialogs
        // go.
        const QPointer<UserDetailDialog> profile = window->findChild<UserDetailDialog*>();
        QVERIFY(profile && profile->isVisible());
        window->showStartNote();
        const QPointer<BaseDialog> note = window->findChild<BaseDialog*>();
        QVERIFY(note && note->isVisible());

        // A copy is altered and then stored as a whole, so the window gets the new owner and the
        // shorter list in one change. The viewer no longer owns the room and loses the start
        // button.
        PkRoom changed = PkUtil::pkRoom();
        changed.setUserId(member);
        changed.userList().removeFirst();
        PkUtil::setPkRoom(changed);
        QVERIFY(!shown(*window, "startButton"));
        window->close();
        window->deleteLater();
        // deleteLater() takes effect in the event loop, which the waiting macro runs. The dialogs
        // are children of the window and are deleted with it.
        QTRY_VERIFY(!profile && !note);
    }

    // The same through the connection panel's notices: the owner leaves (the viewer owns
    // the room now) while a profile is open, then the viewer is removed, which closes and
    // deletes the window.
    void noticesWhileProfileOpen()
    {
        PkConnectionWidget panel;
        // The other account owns this room, so the signed-in viewer begins as a plain member
        // without a start button.
        PkUtil::setPkRoom(room(member, {{member, "成员"}, {owner, "房主"}}, false));
        panel.openPkRoomChatWindow();
        const QPointer<PkRoomChatWindow> window = panel.chatWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY(!shown(*window, "startButton"));
        // Row 0 is the user who is about to leave, so the profile outlives the row it was opened
        // from.
        window->showUserDetail(0);
        const QPointer<UserDetailDialog> profile = window->findChild<UserDetailDialog*>();
        QVERIFY(profile && profile->isVisible());

        // msg carries the id of the new owner and fromUserId that of the one who left. Afterwards
        // only the viewer is in the list, and the start button is his.
        PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{{"type", 202}, {"msg", QString::number(owner)}, {"fromUserId", member}}));
        QCOMPARE(memberIds(PkUtil::pkRoom()), QList<qint64>{owner});
        QVERIFY(window && shown(*window, "startButton"));
        QVERIFY(profile);

        // This time msg is the viewer's own id, so he is the one removed: the room is gone from
        // the store, and the window and its profile are deleted.
        PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{{"type", 209}, {"msg", QString::number(owner)}}));
        QTRY_VERIFY(!window && !profile);
        QVERIFY(!PkUtil::isStayingRoom());
    }

    // Room lines scroll the chat but leave the keyboard focus where the user writes.
    void newLinesKeepFocus()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}, {2, "成员"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        // A second top-level window stands in for the one the user writes in. It is activated
        // after the room window, so it would lose the focus if a line raised that one.
        QWidget writing;
        writing.show();
        writing.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &writing);
        PkUtil::appendChat(OneChat::Text, 2, QStringLiteral("我先写了"));
        PkUtil::appendChat(OneChat::Toast, 0, QStringLiteral("用户【成员】已准备"));
        // Lets delayed work on the new lines run first, as it could also take the focus.
        QApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &writing);
        QCOMPARE(window.findChild<QListView*>("chatListView")->model()->rowCount(), 3);
    }

    // Hovering a member's row draws its buttons, where a click then acts; the viewer's own
    // row has none.
    void memberButtonsOnHover()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}, {2, "成员"}}, false));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        // Hovering needs a window that is really on screen and has its final layout, or the
        // rectangles below would not fit.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* view = window.findChild<QListView*>("userListView");
        auto* delegate = qobject_cast<PkRoomUserListDelegate*>(view->itemDelegate());
        QVERIFY(delegate);
        // The row's buttons are painted by the delegate and are no widgets, so the test records
        // the texts drawn into the viewport instead of searching for children.
        const auto painted = [view] { return TextRecorder::strings(TextRecorder::record(view->viewport())); };
        QVERIFY(painted().contains(QStringLiteral("成员")));
        QVERIFY(!painted().contains(QStringLiteral("查看资料")));

        const QModelIndex memberRow = view->model()->index(1, 0);
        QTest::mouseMove(view->viewport(), view->visualRect(memberRow).center());
        QTRY_VERIFY(painted().contains(QStringLiteral("踢出")));
        QVERIFY(painted().contains(QStringLiteral("查看资料")));

        // The delegate works out a button's place from a style option, so one is built with the
        // row's rectangle and the hover state the view would pass.
        QStyleOptionViewItem option;
        option.rect = view->visualRect(memberRow);
        option.state |= QStyle::State_MouseOver;
        const QRect kick = delegate->computeRealRect(
            option, delegate->buttonProperties(PkRoomUserListDelegate::TickButton, option, memberRow));
        QSignalSpy clicked(delegate, &PkRoomUserListDelegate::onInnerButtonClicked);
        // The mouse moves onto the button before it clicks, as it would for a user, so the
        // delegate sees the pointer there.
        QTest::mouseMove(view->viewport(), kick.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, kick.center());
        QCOMPARE(clicked.size(), 1);
        // The signal's second argument names the button, which shows that the click did not land
        // on its neighbour.
        QCOMPARE(clicked.first().at(1).toLongLong(), qint64(PkRoomUserListDelegate::TickButton));

        // Moving to row 0, the viewer's own, must clear the other row's buttons and draw none
        // here.
        QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(0, 0)).center());
        QTRY_VERIFY(!painted().contains(QStringLiteral("查看资料")));
    }

    // The end of a contest brings the room window with the result up, but the keyboard
    // stays where the user writes.
    void finishKeepsFocus()
    {
        signInLocal(1);
        // Kept as a copy, so the finish notice can carry the same room with only the started flag
        // changed.
        PkRoom running = room(1, {{1, "房主"}, {2, "成员"}}, true);
        PkConnectionWidget panel;
        PkUtil::setPkRoom(running);
        panel.openPkRoomChatWindow();
        const QPointer<PkRoomChatWindow> window = panel.chatWindow();
        QLineEdit writing;
        writing.show();
        writing.activateWindow();
        writing.setFocus();
        QTRY_COMPARE(QApplication::activeWindow(), &writing);
        // Begins to record only now, so that events posted while the room was set up are not
        // counted.
        EventLog events({EVENT_USER_DATA_REFRESH});

        PkRoom finished = running;
        finished.setIsStart(false);
        // The whole room travels as compact JSON inside the msg string, and the session compares
        // it with the running one it holds.
        PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{
            {"type", 204}, {"msg", QString::fromUtf8(QJsonDocument(finished.getJson()).toJson(QJsonDocument::Compact))}}));
        QApplication::processEvents();
        QVERIFY(window && window->isVisible());
        // A line of type 100 is the result card, so the finish has been handled before the focus
        // is checked.
        QCOMPARE(chatLines().constLast().left(4), QStringLiteral("100:"));
        // Visible and active are separate: the room window is up, but the line edit's window stays
        // the active one and the edit keeps the keyboard.
        QCOMPARE(QApplication::activeWindow(), &writing);
        QCOMPARE(QApplication::focusWidget(), &writing);
        // The rewards: the home page is asked for the user's record again.
        QCOMPARE(events.posted, QList<int>{EVENT_USER_DATA_REFRESH});
    }

    // The owner's start is announced once in the room chat, with one note, whether its
    // reply or the start notice comes first; the user's record, less the start's tickets,
    // is fetched again once.
    void ownerStartAnnouncedOnce_data()
    {
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("reply first") << false;
        QTest::newRow("notice first") << true;
    }
    void ownerStartAnnouncedOnce()
    {
        QFETCH(bool, noticeFirst);
        const qint64 roomId = createRoom(500);
        PkConnectionWidget panel;
        // The notices are handed over here, in the order of the row, to the room the panel's
        // new connection emptied.
        PkUtil::closeNoticeWebsocket();
        // Puts the room back into the store that the new connection emptied, before the window is
        // opened on it.
        syncRoom(roomId);
        panel.openPkRoomChatWindow();
        PkRoomChatWindow* window = panel.chatWindow();
        QSignalSpy started(PkUtil::session(), &PkSession::started);
        EventLog events({EVENT_USER_DATA_REFRESH});
        // Reads the double's room when it is called, not when it is defined. It must run after the
        // service has started the room, or the notice would carry one that is not started.
        const auto startNotice = [this, roomId] {
            const QJsonObject started = service.state().pkRooms.value(roomId);
            PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{
                {"type", 203}, {"msg", QString::fromUtf8(QJsonDocument(started).toJson(QJsonDocument::Compact))}}));
        };
        if (noticeFirst) {
            // Holds the reply back, so the room is already started on the service while the window
            // still waits for its answer.
            service.addFault("pk/action/startPkRoom", Fault::delay(300));
        }
        click(*window, "startButton");
        // The pointer shows when the reply has been handled: the loading note is there right after
        // the click and is deleted with the answer.
        const QPointer<LoadingDialog> waiting = window->findChild<LoadingDialog*>();
        QVERIFY(waiting);
        if (noticeFirst) {
            // Waits for the service's state, as the window has not yet been told anything.
            QTRY_VERIFY(service.state().pkRooms.value(roomId).value("isStart").toBool());
            startNotice();
            // The notice alone must not close the loading note, which belongs to the pending
            // reply.
            QVERIFY(waiting);
        }
        // The reply closes the loading note.
        QTRY_VERIFY(!waiting);
        // In the other order the reply has been handled by now, and the notice repeats a start
        // already known.
        if (!noticeFirst) {
            startNotice();
        }
        // Whichever came second must find the contest running and add no line, signal, refresh or
        // note of its own.
        QCOMPARE(chatLines().count(QStringLiteral("-3:拼字已开始")), 1);
        QCOMPARE(started.size(), 1);
        QCOMPARE(events.posted, QList<int>{EVENT_USER_DATA_REFRESH});
        int notes = 0;
        for (const BaseDialog* note : window->findChildren<BaseDialog*>()) {
            // Counts only the dialogs on screen, so one that is closed but not yet deleted does
            // not add to the sum.
            notes += note->isVisible() ? 1 : 0;
        }
        QCOMPARE(notes, 1);
        QVERIFY(PkUtil::pkRoom().isStart());
        QVERIFY(PkUtil::session()->isUploadTimerRunning());
    }

    // The start note closes and frees itself: when the user closes it, and when the contest
    // it tells of ends (the window stays, with the result card).
    void startNoteCloses_data()
    {
        QTest::addColumn<bool>("contestEnds");
        QTest::newRow("closed by the user") << false;
        QTest::newRow("the contest ends") << true;
    }
    void startNoteCloses()
    {
        QFETCH(bool, contestEnds);
        signInLocal(1);
        // The contest runs from the outset, so the note is opened by a direct call and no start
        // has to go through the service.
        PkUtil::setPkRoom(room(1, {{1, "房主"}}, true));
        PkRoomChatWindow window(PkUtil::session());
        window.show();
        window.showStartNote();
        const QPointer<BaseDialog> note = window.findChild<BaseDialog*>();
        QVERIFY(note && note->isVisible());
        if (contestEnds) {
            // The same room no longer started, which the session takes as the end of the contest
            // and answers with a result line.
            const PkRoom finished = room(1, {{1, "房主"}}, false);
            PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{
                {"type", 204}, {"msg", QString::fromUtf8(QJsonDocument(finished.getJson()).toJson(QJsonDocument::Compact))}}));
            QCOMPARE(chatLines().constLast().left(4), QStringLiteral("100:"));
        } else {
            QTest::mouseClick(note->findChild<QPushButton*>("sure"), Qt::LeftButton);
        }
        // The note must be deleted, not just hidden, or each contest would leave one more dialog
        // under the window.
        QTRY_VERIFY(!note);
        QVERIFY(window.isVisible());
    }

    void geometrySaved()
    {
        signInLocal(1);
        PkUtil::setPkRoom(room(1, {{1, "房主"}}, false));
        {
            // The block ends the first window before the second is made, so the size can pass from
            // one to the other only through the settings.
            PkRoomChatWindow window(PkUtil::session());
            window.show();
            window.resize(900, 700);
            window.close();
        }
        QVERIFY(!GvSettings::getAppSetting("PkRoomChatWindow", "windowGeometry").toByteArray().isEmpty());
        PkRoomChatWindow window(PkUtil::session());
        // Compared without show(): the saved geometry must be restored while the window is being
        // built.
        QCOMPARE(window.size(), QSize(900, 700));
    }

private:
    // Sets only the token and the profile, as the double holds it now. The stored room stays as it
    // was, so a test that needs a fresh one calls syncRoom() as well.
    void asOwner() { CloudUtil::setToken(ownerToken, service.state().users.value(owner).profile); }
    void asMember() { CloudUtil::setToken(memberToken, service.state().users.value(member).profile); }

    // The owner's new word room with that target, stored as the room the user is in.
    qint64 createRoom(int target)
    {
        asOwner();
        PkRoom settings = dialogRoom(false);
        settings.setPkCount(target);
        // Waits for the service's reply and stores the room from it, so the id is the one the
        // double knows and further requests can refer to it.
        const PkRoom created = pkCall([&](const PkOutcomePtr& out) { CloudUtil::createPkRoom(settings, roomInto(out)); }).room;
        PkUtil::setPkRoom(created);
        return created.id();
    }

    // The stored room as the double holds it (what the notices would have brought).
    void syncRoom(qint64 roomId) { PkUtil::setPkRoom(PkRoom(service.state().pkRooms.value(roomId))); }

    ServiceDouble service;
    // Set anew by init() for every test, so the rooms and expected lists must use these and not
    // fixed numbers, unless the test signs in locally.
    qint64 owner = 0;
    qint64 member = 0;
    QString ownerToken;
    QString memberToken;
};

// Makes a full application object, which the widgets, the focus checks and the event loop behind
// the waiting macros need.
QTEST_MAIN(TestPkRoomChatWindow)
#include "tst_pkroomchatwindow.moc"
