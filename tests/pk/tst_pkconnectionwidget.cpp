// The PK connection panel, a view of the PK session, over the double's PK socket, with
// three users of one room (the panel's user and two others driven through the service):
// one scripted contest from entry to removal, then room closure, a dropped socket,
// leaving, the exit check, the count upload's edge cases and the panel's destruction.
#include "pktest.h"

#include "pk/pkconnectionwidget.h"
#include "pk/pkroomchatwindow.h"
#include "pksession/pkutil.h"
#include "service/httpclient.h"
#include "service/pkwebsocketclient.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "store/chat/chatcontent.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QJsonDocument>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>

using namespace PkTest;

namespace {

// The room chat's lines of a type, as text.
QStringList lines(int type = -3)
{
    QStringList texts;
    for (const QSharedPointer<ChatContent>& line : PkUtil::getChatContents()) {
        if (line->type() == type) {
            texts << line->content();
        }
    }
    return texts;
}

QJsonObject pkNotice(int type, const QString& msg, qint64 fromUserId = 0)
{
    return {{"type", type}, {"msg", msg}, {"fromUserId", fromUserId}, {"time", QDateTime::currentMSecsSinceEpoch()}};
}

// Counts the raises of a window made while the platform shows it (a raise asked before
// then is lost under a window manager).
class RaiseWatch : public QObject
{
public:
    explicit RaiseWatch(QWidget* window)
        : window(window)
    {
        window->installEventFilter(this);
    }

    int shownRaises = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange && window->windowHandle() && window->windowHandle()->isExposed()) {
            ++shownRaises;
        }
        return false;
    }

private:
    QWidget* window;
};

} // namespace

class TestPkConnectionWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        ShellTest::useFixedFont();
        // An upload whose answer was lost may still land until a request's time-out after its
        // send: a short one keeps the waits for it short.
        qputenv("GAVRO_SERVICE_TIMEOUT_MS", QByteArray::number(TIMEOUT_MS));
        QVERIFY(startService(service));
        pkPort = service.pk().port();
        for (const char* name : {"房主", "三号"}) {
            const qint64 id = service.state().addUser(QString(name) + "@gavro.test", "pw", QJsonObject{{"name", name}});
            others.insert(name, {id, service.state().issueToken(id)});
        }
        me = signInAs(service, "作者");
        myToken = CloudUtil::getToken();
        // The same user signed in on another computer.
        others.insert("另一台电脑", {me, service.state().issueToken(me)});
        // Every contest start takes tickets: enough for all of this test's contests.
        for (DoubleUser& user : service.state().users) {
            user.profile.insert("pkTicketCount", 1000);
        }
        host.reset(ShellTest::newHost(QSize(900, 600)));
    }

    void init()
    {
        service.requests.clear();
        panel = new PkConnectionWidget(host.get());
        QCOMPARE(status(), "● 连接中");
        panel->show();
        QTRY_COMPARE(status(), "● 已连接");
        QCOMPARE(panel->findChild<QLabel*>("connectStatusLabel")->property("type").toInt(), 1);
        QCOMPARE(session()->connectionState(), PkConnectionState::Connected);
        QVERIFY(!panel->findChild<SvgToolButton*>("refreshConnect")->isEnabled());
    }

    void cleanup()
    {
        delete panel;
        panel = nullptr;
        if (service.pk().port() == 0) {
            // A test that closed the PK socket's server and failed before it listened again.
            QVERIFY(service.pk().listen(pkPort));
        }
        service.clearFaults();
        // Requests a failed test held back never run.
        service.dropHeld();
        service.state().pkRooms.clear();
        // This computer's mark of a room goes with the rooms: the next test begins out of any.
        PkRoomMark().clear(me);
        qDeleteAll(host->findChildren<ToastDialog*>());
    }

    void contest()
    {
        QSignalSpy joined(session(), &PkSession::memberJoined);
        QSignalSpy left(session(), &PkSession::memberLeft);
        QSignalSpy started(session(), &PkSession::started);
        QSignalSpy finished(session(), &PkSession::finished);
        QSignalSpy opened(&service.pk(), &DoubleChannel::opened);
        PkRoom settings = dialogRoom(false);
        settings.setPkCount(500);
        const qint64 roomId = enterRoom(settings);
        // A new connection for the room; the double's room refresh on connecting opens nothing more.
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first().at(0).toLongLong(), me);
        QTRY_COMPARE(status(), "● 已连接");
        QCOMPARE(service.pk().connections(me), 1);
        QCOMPARE(currentPage(), "pkRoomMessagePage");
        QCOMPARE(text("roomTitleLabel"), "房主的拼字房间");
        QCOMPARE(text("roomNoLabel"), QStringLiteral("房间号：%1").arg(roomId));
        QCOMPARE(text("roomTypeLabel"), "字数房");
        QCOMPARE(text("userCountLabel"), "2/10");
        QCOMPARE(text("roomTargetLabel"), "目标500字");
        QCOMPARE(text("roomStatusLabel"), "等待中");
        QVERIFY(panel->chatWindow() && panel->messageWindow());

        QVERIFY(as("三号", "pk/action/enterPkRoom", {{"pkRoomId", roomId}}).value("success").toBool());
        QTRY_COMPARE(joined.size(), 1);
        QCOMPARE(text("userCountLabel"), "3/10");
        QCOMPARE(lines().last(), "用户【三号】加入房间");

        as("三号", "pk/action/prepare", {{"isReady", "true"}});
        QTRY_COMPARE(lines().last(), "用户【三号】已准备");
        QVERIFY(member(id("三号")).isReady());
        as("三号", "pk/action/prepare", {{"isReady", "false"}});
        QTRY_COMPARE(lines().last(), "用户【三号】取消准备");

        // Room chat both ways.
        QVERIFY(PkUtil::sendChat(0, "大家好"));
        QTRY_COMPARE(service.pk().received.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(service.pk().received.first().second.toUtf8()).object(),
                 (QJsonObject{{"type", 0}, {"msg", "大家好"}}));
        service.pk().send(me, pkNotice(206, "开始吧", id("房主")));
        QTRY_COMPARE(lines(0), QStringList{"开始吧"});

        settings.setPkMsg("换个口号");
        QVERIFY(as("房主", "pk/action/updatePkRoom", settingsForm(settings)).value("success").toBool());
        QTRY_COMPARE(lines().last(), "房主变更房间信息");

        // The start: the chat window is up, so it shows the start note.
        ready(true);
        as("三号", "pk/action/prepare", {{"isReady", "true"}});
        QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
        QTRY_VERIFY(session()->isUploadTimerRunning());
        contestRan(service, roomId, 60);
        QCOMPARE(started.size(), 1);
        QVERIFY(!toasts(host.get()).contains("1:拼字房间\n拼字已经开始，赶快去码字吧！"));
        QCOMPARE(lines().last(), "拼字已开始");
        QCOMPARE(text("roomStatusLabel"), "拼字中");

        // Uploads: the accumulated count, given back on failure and sent with the next one.
        PkUtil::addPkCount(7);
        PkUtil::addPkCount(5);
        session()->uploadPkCount();
        QCOMPARE(PkUtil::pkCount(), 0);
        // The next upload waits for this one's answer, which may come after the pushed count.
        QTRY_VERIFY(!session()->isUploadWaiting());
        QTRY_COMPARE(countOf(me), 12);
        Fault failure = Fault::answer(DoubleReply::failure("服务器维护中", 500));
        failure.times = 1;
        service.addFault("pk/action/addPkUserCount", failure);
        PkUtil::addPkCount(4);
        session()->uploadPkCount();
        QTRY_VERIFY(!session()->isUploadWaiting());
        QVERIFY(toasts(host.get()).contains("2:上传拼字字数失败，服务器维护中"));
        QCOMPARE(PkUtil::pkCount(), 4);
        PkUtil::addPkCount(2);
        session()->uploadPkCount();
        QTRY_VERIFY(!session()->isUploadWaiting());
        QTRY_COMPARE(countOf(me), 18);
        QCOMPARE(addCounts(), (QStringList{"12", "4", "6"}));
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        QTRY_COMPARE(countOf(me), 21);

        // The owner leaves: the room passes to the panel's user.
        QVERIFY(as("房主", "pk/action/leavePkRoom").value("success").toBool());
        QTRY_COMPARE(left.size(), 1);
        QCOMPARE(lines().mid(lines().size() - 3),
                 (QStringList{"用户【房主】离开房间", "房主已转移给【作者】", "您已成为拼字房间的房主"}));
        QCOMPARE(toasts(panel).mid(0, 2), (QStringList{"0:用户【房主】离开房间", "1:房主已转移给【作者】"}));
        QCOMPARE(PkUtil::pkRoom().userId(), me);
        QCOMPARE(text("roomTitleLabel"), "作者的拼字房间");
        QCOMPARE(text("userCountLabel"), "2/10");

        // Reaching the target ends the contest: the result line, the chat window (closed by the
        // author, who writes in the main window meanwhile) in front without the keyboard.
        panel->chatWindow()->close();
        host->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), host.get());
        RaiseWatch raises(panel->chatWindow());
        PkUtil::addPkCount(482);
        session()->uploadPkCount();
        QTRY_COMPARE(finished.size(), 1);
        QTRY_COMPARE(raises.shownRaises, 1);
        // (The offscreen platform activates every window it shows; the others do not.)
        QVERIFY(panel->chatWindow()->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(!session()->isUploadTimerRunning());
        QCOMPARE(lines(100).size(), 1);
        const QJsonObject result = QJsonDocument::fromJson(lines(100).first().toUtf8()).object();
        QCOMPARE(result.value("id").toInteger(), roomId);
        QCOMPARE(text("roomStatusLabel"), "等待中");
        QVERIFY(panel->chatWindow() && panel->chatWindow()->isVisible());

        // The new owner removes the third member, then is removed.
        kick(id("三号"));
        QTRY_COMPARE(lines().last(), "用户【三号】被房主踢出");
        QCOMPARE(text("userCountLabel"), "1/10");
        service.pk().send(me, pkNotice(209, QString::number(me)));
        QTRY_COMPARE(currentPage(), "noPkRoomPage");
        QVERIFY(!PkUtil::isStayingRoom());
        QVERIFY(!panel->chatWindow() && !panel->messageWindow());
        QCOMPARE(status(), "● 已断开");
        QVERIFY(panel->findChild<SvgToolButton*>("refreshConnect")->isEnabled());
        QTRY_COMPARE(service.pk().connections(me), 0);
        QVERIFY(toasts(host.get()).contains("2:拼字房间\n非常抱歉，您已被房主请出房间！"));
    }

    void roomClosed_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("with reason") << "房主解散了房间" << QStringList{"2:房间关闭\n房主解散了房间"};
        QTest::newRow("markup stays text") << "<b>维护</b>" << QStringList{"2:房间关闭\n<b>维护</b>"};
        QTest::newRow("no reason") << "" << QStringList();
    }
    void roomClosed()
    {
        QFETCH(QString, reason);
        QFETCH(QStringList, shown);
        enterRoom();
        service.pk().send(me, pkNotice(210, reason));
        QTRY_VERIFY(!PkUtil::isStayingRoom());
        QCOMPARE(currentPage(), "noPkRoomPage");
        QVERIFY(!panel->chatWindow() && !panel->messageWindow());
        QCOMPARE(toasts(host.get()), shown);
    }

    // The start of a contest: a visible chat window shows its note, otherwise a sticky toast
    // tells it; never both.
    void startShown_data()
    {
        QTest::addColumn<bool>("chatShown");
        QTest::newRow("chat window shown") << true;
        QTest::newRow("no chat window") << false;
    }
    void startShown()
    {
        QFETCH(bool, chatShown);
        PkRoom running = room(id("房主"), {{id("房主"), "房主"}, {me, "作者"}}, false);
        PkUtil::setPkRoom(running);
        if (chatShown) {
            panel->openPkRoomChatWindow();
        }
        running.setIsStart(true);
        session()->onNoticeReceive(
            PkNotice(pkNotice(203, QString::fromUtf8(QJsonDocument(running.getJson()).toJson(QJsonDocument::Compact)))));
        const QStringList sticky{"1:拼字房间\n拼字已经开始，赶快去码字吧！"};
        QCOMPARE(toasts(host.get()), chatShown ? QStringList() : sticky);
        QCOMPARE(bool(panel->chatWindow() && panel->chatWindow()->findChild<BaseDialog*>()), chatShown);
    }

    // A socket dropped during a contest reconnects by itself; the room and the uploads go on.
    void dropAndReconnect()
    {
        const qint64 roomId = startContest();
        service.pk().dropUser(me);
        QTRY_COMPARE(status(), "● 已断开");
        QVERIFY(panel->findChild<SvgToolButton*>("refreshConnect")->isEnabled());
        QCOMPARE(PkUtil::pkRoom().id(), roomId);
        PkUtil::addPkCount(9);
        QTRY_COMPARE_WITH_TIMEOUT(status(), "● 已连接", 5000);
        QCOMPARE(PkUtil::pkRoom().id(), roomId);
        QVERIFY(PkUtil::pkRoom().isStart());
        QVERIFY(session()->isUploadTimerRunning());
        QCOMPARE(currentPage(), "pkRoomMessagePage");
        session()->uploadPkCount();
        QTRY_COMPARE(countOf(me), 9);
    }

    // "重新连接" keeps the words typed since the last upload: they go with the next one.
    void reconnectKeepsTypedCount()
    {
        const qint64 roomId = startContest();
        PkUtil::addPkCount(9);
        service.pk().dropUser(me);
        QTRY_COMPARE(status(), "● 已断开");
        auto* refresh = panel->findChild<SvgToolButton*>("refreshConnect");
        QVERIFY(refresh->isEnabled());
        QTest::mouseClick(refresh, Qt::LeftButton);
        QCOMPARE(PkUtil::pkCount(), 9);
        QTRY_COMPARE(status(), "● 已连接");
        QTRY_COMPARE(PkUtil::pkRoom().id(), roomId);
        QTRY_VERIFY(session()->isUploadTimerRunning());
        session()->uploadPkCount();
        QTRY_COMPARE(countOf(me), 9);
        QCOMPARE(addCounts(), QStringList{"9"});
    }

    // "重新连接" with the room chat window open: the window goes on showing the room, its
    // chat and one of "准备" and "取消准备" until the service sends the room again.
    void reconnectKeepsChatWindow()
    {
        const qint64 roomId = enterRoom();
        service.pk().send(me, pkNotice(206, "开始吧", id("房主")));
        QTRY_COMPARE(lines(0), QStringList{"开始吧"});
        const QPointer<PkRoomChatWindow> window = panel->chatWindow();
        QVERIFY(window);
        const auto chatRows = [&window] { return window->findChild<QListView*>("chatListView")->model()->rowCount(); };
        const auto memberRows = [&window] { return window->findChild<QListView*>("userListView")->model()->rowCount(); };
        const auto buttons = [&window] {
            return QStringList{window->findChild<QWidget*>("readyButton")->isHidden() ? "" : "准备",
                               window->findChild<QWidget*>("cancelReadyButton")->isHidden() ? "" : "取消准备"};
        };
        const int shownLines = chatRows();
        QCOMPARE(buttons(), (QStringList{"准备", ""}));
        service.pk().dropUser(me);
        QTRY_COMPARE(status(), "● 已断开");

        QTest::mouseClick(panel->findChild<SvgToolButton*>("refreshConnect"), Qt::LeftButton);
        QVERIFY(!PkUtil::isStayingRoom());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), "房主的拼字房间");
        QCOMPARE(window->findChild<QLabel*>("titleLabel")->text(), "房主的拼字房间");
        QCOMPARE(memberRows(), 2);
        QCOMPARE(chatRows(), shownLines);
        QCOMPARE(buttons(), (QStringList{"准备", ""}));

        QTRY_COMPARE(PkUtil::pkRoom().id(), roomId);
        QCOMPARE(window->windowTitle(), "房主的拼字房间");
        QCOMPARE(memberRows(), 2);
        QCOMPARE(lines(0), QStringList{"开始吧"});
        QCOMPARE(chatRows(), shownLines);
        QCOMPARE(buttons(), (QStringList{"准备", ""}));
    }

    // A leave the room list cannot tell about (no members listed, the room not listed) is
    // sent; refused as the user is in no room (left on another device), it ends the room here.
    void leave_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("toast");
        // How the room list shows the rooms: as the service keeps them, "no members" or
        // "not listed" (this room).
        QTest::addColumn<QString>("listing");
        QTest::addColumn<bool>("leftElsewhere");
        QTest::newRow("left") << true << false << "1:已离开房间" << "" << false;
        QTest::newRow("refused") << true << true << "2:离开房间失败，服务器维护中" << "" << false;
        QTest::newRow("cancelled") << false << false << "" << "" << false;
        QTest::newRow("left, rooms listed without members") << true << false << "1:已离开房间" << "no members" << false;
        QTest::newRow("left, the room not listed") << true << false << "1:已离开房间" << "not listed" << false;
        QTest::newRow("left on another device, rooms listed without members")
            << true << false << "1:已离开房间" << "no members" << true;
    }
    void leave()
    {
        QFETCH(bool, confirmed);
        QFETCH(bool, fails);
        QFETCH(QString, toast);
        QFETCH(QString, listing);
        QFETCH(bool, leftElsewhere);
        QSignalSpy closed(session(), &PkSession::closed);
        const qint64 roomId = enterRoom();
        if (fails) {
            service.addFault("pk/action/leavePkRoom", Fault::answer(DoubleReply::failure("服务器维护中", 500)));
        }
        if (listing == "no members") {
            service.addFault("pk/action/getPkRooms", listEdited([](QJsonArray& rooms) {
                for (QJsonValueRef listed : rooms) {
                    QJsonObject room = listed.toObject();
                    room.remove("userList");
                    listed = room;
                }
            }));
        } else if (listing == "not listed") {
            service.addFault("pk/action/getPkRooms", withoutRoom(roomId));
        }
        if (leftElsewhere) {
            QVERIFY(as("另一台电脑", "pk/action/leavePkRoom").value("success").toBool());
        }
        QStringList asked;
        answerDialogs(this, host.get(), {confirmed ? QStringLiteral("") : QString()}, &asked);
        QTest::mouseClick(panel->findChild<QPushButton*>("leaveRoomButton"), Qt::LeftButton);
        QCOMPARE(asked, QStringList{"您是否确定要离开拼字房间吗？"});
        QTRY_VERIFY(!host->findChild<LoadingDialog*>());
        QTRY_COMPARE(toasts(panel), toast.isEmpty() ? QStringList() : QStringList{toast});
        const bool left = confirmed && !fails;
        QCOMPARE(closed.size(), left ? 1 : 0);
        QCOMPARE(PkUtil::isStayingRoom(), !left);
        QCOMPARE(currentPage(), left ? "noPkRoomPage" : "pkRoomMessagePage");
        QCOMPARE(bool(panel->chatWindow()), !left);
        QCOMPARE(leavesSentHere(), confirmed ? 1 : 0);
        QCOMPARE(servedRoom(), left ? 0 : roomId);
    }

    void exitCheck_data()
    {
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("logout");
        // The end asked from outside the program (a signal): no question.
        QTest::addColumn<bool>("unasked");
        QTest::newRow("no room") << false << false << true << false << false;
        QTest::newRow("in room, confirmed") << true << true << true << false << false;
        QTest::newRow("in room, cancelled") << true << false << false << false << false;
        QTest::newRow("in room, logging out") << true << true << true << true << false;
        QTest::newRow("in room, ended from outside") << true << false << true << false << true;
    }
    void exitCheck()
    {
        QFETCH(bool, inRoom);
        QFETCH(bool, accept);
        QFETCH(bool, answer);
        QFETCH(bool, logout);
        QFETCH(bool, unasked);
        if (inRoom) {
            enterRoom();
        }
        QStringList asked;
        // Answers a question that comes during this check only.
        QObject answering;
        answerDialogs(&answering, host.get(), inRoom ? QStringList{accept ? QStringLiteral("") : QString()} : QStringList(),
                      &asked);
        std::optional<CloseCheck::Logout> loggingOut;
        if (logout) {
            loggingOut.emplace();
        }
        std::optional<CloseCheck::Unasked> fromOutside;
        if (unasked) {
            fromOutside.emplace();
        }
        QCOMPARE(panel->requireClose(), answer);
        const QString question = logout ? "当前正处于拼字状态，是否确认退出登录？\n【注】退出登录不会退出拼字房间。"
                                        : "当前正处于拼字状态，是否确认退出程序？\n【注】退出程序不会退出拼字房间。";
        QCOMPARE(asked, inRoom && !unasked ? QStringList{question} : QStringList());
        QCOMPARE(PkUtil::isStayingRoom(), inRoom);
        QVERIFY(requestsOf(service, "pk/action/leavePkRoom").isEmpty());
    }

    // An upload whose answer was lost: the service's own figures for the user tell whether
    // its words counted. Every word counts once: given back only when the service shows it
    // did not count them once they could no longer land (or shows no figure then), or when
    // nothing of it was written. The words typed meanwhile go up as usual.
    void lostCountAnswer_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("givenBack");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("kept connection reset before the count was read")
            << "reset" << "" << true << QStringList{"5", "3", "5"};
        QTest::newRow("counted, then the answer dropped") << "ranThenDropped" << "" << false << QStringList{"5", "3", "2"};
        QTest::newRow("a gateway's time-out, never counted") << "gateway" << "" << true << QStringList{"5", "3", "5"};
        // A gateway's status is no answer of the service's, whatever words come with it.
        QTest::newRow("counted, then a content network's 524") << "ran524" << "" << false << QStringList{"5", "3", "2"};
        QTest::newRow("a proxy's 503 with a message, never counted") << "proxy503" << "" << true << QStringList{"5", "3", "5"};
        // The answer breaks off after its head: the service ran the upload all the same.
        QTest::newRow("counted, then the answer cut after its head")
            << "cutBody" << "" << false << QStringList{"5", "3", "2"};
        QTest::newRow("counted, then the answer stalled after its head")
            << "stalledBody" << "" << false << QStringList{"5", "3", "2"};
        QTest::newRow("nothing written") << "unwritten" << "" << true << QStringList{"5", "5"};
        QTest::newRow("cut at once, counted 2 s later") << "runLater" << "" << false << QStringList{"5", "3", "2"};
        QTest::newRow("the answer before came while the PK socket was down")
            << "dropped" << "socketDown" << true << QStringList{"5", "3", "5"};
        QTest::newRow("the room behind many newer rooms")
            << "dropped" << "newerRooms" << true << QStringList{"5", "3", "2", "3"};
        // Read at the upload timer's pace, a tick's pages at a time: newer rooms that close
        // between two ticks move the room into a page read already.
        QTest::newRow("the room moving up into a page read already, the PK socket down")
            << "ranThenDropped" << "movesUp" << false << QStringList{"5", "3", "2"};
        QTest::newRow("a list without member counts") << "dropped" << "noCounts" << true << QStringList{"5", "3", "5"};
        QTest::newRow("the room not listed") << "dropped" << "notListed" << true << QStringList{"5", "3", "5"};
    }
    void lostCountAnswer()
    {
        QFETCH(QString, loss);
        QFETCH(QString, setup);
        QFETCH(bool, givenBack);
        QFETCH(QStringList, sent);
        const qint64 roomId = startContest();
        const bool socketDown = setup == "socketDown" || setup == "movesUp";
        if (socketDown) {
            // The service's count notices for the next uploads reach nobody.
            service.pk().close();
            QTRY_COMPARE(status(), "● 已断开");
        }
        if (setup == "newerRooms" || setup == "movesUp") {
            // Past the pages of one tick, for the room that moves up.
            const int newer = setup == "newerRooms" ? NEWER_ROOMS : PAGES_PER_TICK * PAGE + PAGE;
            const qint64 passer = service.state().addUser("路人@gavro.test", "pw", QJsonObject{{"name", "路人"}});
            for (int i = 0; i < newer; ++i) {
                addRoom(service, passer, true);
            }
        } else if (setup == "noCounts") {
            service.addFault("pk/action/getPkRooms", listEdited([](QJsonArray& rooms) {
                for (QJsonValueRef listed : rooms) {
                    QJsonObject room = listed.toObject();
                    QJsonArray members = room.value("userList").toArray();
                    for (QJsonValueRef member : members) {
                        QJsonObject user = member.toObject();
                        user.remove("count");
                        member = user;
                    }
                    room.insert("userList", members);
                    listed = room;
                }
            }));
        } else if (setup == "notListed") {
            service.addFault("pk/action/getPkRooms", withoutRoom(roomId));
        }
        PkUtil::addPkCount(5);
        session()->uploadPkCount();
        QTRY_VERIFY(!session()->isUploadWaiting());
        QTRY_COMPARE(servedCount(roomId), 5);
        QTRY_COMPARE(countOf(me), socketDown ? 0 : 5);

        const QHash<QString, Fault> faults{
            {"reset", Fault::resetKeptConnection()},
            {"ranThenDropped", Fault::dropAfterRunning()},
            {"gateway", Fault::answer(DoubleReply::raw(504, "<html>Gateway Time-out</html>", "text/html"))},
            {"runLater", Fault::dropThenRunLater(2000)},
            {"dropped", Fault::dropConnection()},
            {"ran524", Fault::answerAfterRunning(
                           DoubleReply::raw(524, R"({"message":"A timeout occurred"})", "application/json"))},
            {"proxy503", Fault::answer(DoubleReply::raw(503, R"({"message":"Service Unavailable"})", "application/json"))},
            {"cutBody", Fault::cutBody()},
            {"stalledBody", Fault::holdBody(0)},
        };
        if (loss == "unwritten") {
            // The connection the last upload took is dropped after a while; the next one's
            // handshake is cut.
            QTest::qWait(int(HttpClient::KEPT_IDLE_MS) + 300);
            service.cutHandshakes = 1;
        } else {
            Fault fault = faults.value(loss);
            fault.times = 1;
            service.addFault("pk/action/addPkUserCount", fault);
        }
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        const bool meanwhile = setup == "newerRooms";
        if (meanwhile) {
            PkUtil::addPkCount(2);
            QVERIFY(QTest::qWaitFor([this] {
                session()->uploadPkCount();
                return addCounts().size() == 3;
            }));
            QTRY_COMPARE(servedCount(roomId), 7);
        } else if (setup == "movesUp") {
            QTRY_COMPARE(addCounts().size(), 2);
            // One tick, once the upload can no longer land, reads its pages; the next waits.
            QVERIFY(QTest::qWaitFor([this] {
                session()->uploadPkCount();
                return QTest::qWaitFor([this] { return requestCount(service, "pk/action/getPkRooms") > 0; }, 2000);
            }, TIMEOUT_MS + SETTLING_MARGIN_MS));
            QTRY_VERIFY_WITH_TIMEOUT(requestCount(service, "pk/action/getPkRooms") >= PAGES_PER_TICK,
                                     SETTLING_MARGIN_MS);
            for (int i = 0; i < 2 * PAGE; ++i) {
                service.state().pkRooms.remove(service.state().pkRooms.lastKey());
            }
        }
        QVERIFY(settled());
        QCOMPARE(PkUtil::pkCount(), givenBack ? 3 : 0);
        QCOMPARE(toasts(host.get()).contains("2:上传拼字字数失败，无法连接到服务器，或服务器维护中"), givenBack);
        if (socketDown) {
            QVERIFY(service.pk().listen(pkPort));
            QTRY_COMPARE_WITH_TIMEOUT(status(), "● 已连接", 5000);
            QTRY_COMPARE(countOf(me), servedCount(roomId));
        } else if (setup == "newerRooms") {
            // The room list was paged once, to the room.
            QCOMPARE(requestCount(service, "pk/action/getPkRooms"), NEWER_ROOMS / PkSession::ROOM_READ_PAGE + 1);
        }

        PkUtil::addPkCount(meanwhile ? 0 : 2);
        session()->uploadPkCount();
        QVERIFY(settled());
        QTRY_COMPARE(servedCount(roomId), 10);
        QTRY_COMPARE(countOf(me), 10);
        QCOMPARE(addCounts(), sent);
    }

    // A contest that ends takes no more words: its final counts tell at once that a lost
    // upload did not count in it. Until the request's time-out after its send the service
    // may still be passed it, and run it in the next contest when the owner starts that at
    // once: its words are given back only once it can no longer land and the service's
    // counts show it did not, so that every word typed counts once.
    void lostAnswerAtContestEnd_data()
    {
        // Each lost upload: "late", run by the service once the next contest began; "never",
        // never run; "counted", run before its answer was lost.
        QTest::addColumn<QStringList>("lost");
        // The words of each.
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<bool>("nextContest");
        QTest::newRow("no next contest") << QStringList{"never"} << QList<int>{3} << false;
        QTest::newRow("landing in the next contest") << QStringList{"late"} << QList<int>{3} << true;
        QTest::newRow("one landing in the next contest, one never")
            << QStringList{"late", "never"} << QList<int>{3, 4} << true;
        // The final counts show one of the two counted, not which: the one not counted may
        // still land, until it cannot.
        QTest::newRow("of two alike one counted, no next contest")
            << QStringList{"never", "counted"} << QList<int>{3, 3} << false;
    }
    void lostAnswerAtContestEnd()
    {
        QFETCH(QStringList, lost);
        QFETCH(QList<int>, words);
        QFETCH(bool, nextContest);
        const QString failed = "2:上传拼字字数失败，无法连接到服务器，或服务器维护中";
        const qint64 roomId = startContest();
        PkUtil::addPkCount(5);
        session()->uploadPkCount();
        QTRY_COMPARE(servedCount(roomId), 5);
        QTRY_VERIFY(!session()->isUploadWaiting());
        int lostWords = 0;
        int countedWords = 0;
        for (qsizetype i = 0; i < lost.size(); ++i) {
            const QString& fate = lost.at(i);
            Fault fault = fate == "late"      ? Fault::dropThenRunOnRelease()
                          : fate == "counted" ? Fault::dropAfterRunning()
                                              : Fault::dropConnection();
            fault.times = 1;
            service.addFault("pk/action/addPkUserCount", fault);
            (fate == "counted" ? countedWords : lostWords) += words.at(i);
            PkUtil::addPkCount(words.at(i));
            // The one run late lands within its bound however slow this machine is.
            uploadWithin(fate == "late" ? LATE_LANDING_MS : TIMEOUT_MS);
            QTRY_VERIFY(!session()->isUploadInFlight());
        }
        QCOMPARE(addCounts().size(), 1 + lost.size());
        // The owner reaches the target.
        contestRan(service, roomId, 60);
        QVERIFY(as("房主", "pk/action/addPkUserCount", {{"addCount", 2000}}).value("success").toBool());
        QTRY_VERIFY(!session()->isUploadTimerRunning());
        QCOMPARE(servedCount(roomId), 5 + countedWords);
        if (!nextContest) {
            // Given back once it can no longer land, the room's counts those of the contest over.
            QVERIFY2(QTest::qWaitFor([] { return !session()->isUploadWaiting(); }, TIMEOUT_MS + SETTLING_MARGIN_MS),
                     "the lost upload was never settled");
            QCOMPARE(PkUtil::pkCount(), lostWords);
            QVERIFY(toasts(host.get()).contains(failed));
            QCOMPARE(servedCount(roomId), 5 + countedWords);
            return;
        }

        // The owner starts the next contest at once; then the service runs the late request.
        ready(true);
        QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
        QTRY_VERIFY(session()->isUploadTimerRunning());
        contestRan(service, roomId, 60);
        QCOMPARE(service.releaseHeld(), 1);
        QTRY_COMPARE(countOf(me), 3);
        QVERIFY2(settled(), "the lost uploads were never settled");
        PkUtil::addPkCount(2);
        session()->uploadPkCount();
        QVERIFY(settled());
        QTRY_COMPARE(servedCount(roomId), lostWords + 2);
        QTRY_COMPARE(countOf(me), lostWords + 2);
        QCOMPARE(PkUtil::pkCount(), 0);
        QCOMPARE(toasts(host.get()).contains(failed), lost.contains("never"));
    }

    // An upload of one contest answered once the next began: counted in the contest it was
    // sent in, it is no count of the next, whether its answer came or was lost. The next
    // contest's upload whose answer is lost after it counted stays counted: the contest
    // counts the words typed in it.
    void answerAfterNextContestBegan_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered late") << true;
        QTest::newRow("its answer lost late") << false;
    }
    void answerAfterNextContestBegan()
    {
        QFETCH(bool, answered);
        const qint64 roomId = startContest();
        Fault held = Fault::hold();
        held.times = 1;
        service.addFault("pk/action/addPkUserCount", held);
        PkUtil::addPkCount(5);
        session()->uploadPkCount();
        QTRY_COMPARE(service.heldCount(), 1);
        QCOMPARE(servedCount(roomId), 5);
        // The owner reaches the target, and starts the next contest.
        contestRan(service, roomId, 60);
        QVERIFY(as("房主", "pk/action/addPkUserCount", {{"addCount", 2000}}).value("success").toBool());
        QTRY_VERIFY(!session()->isUploadTimerRunning());
        ready(true);
        QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
        QTRY_VERIFY(session()->isUploadTimerRunning());
        contestRan(service, roomId, 60);
        // (Held past the request's time-out on a slow machine, the answer was lost meanwhile.)
        if (answered) {
            service.releaseHeld();
        } else {
            service.dropHeld();
        }
        QVERIFY(QTest::qWaitFor([] { return !session()->isUploadWaiting(); }, TIMEOUT_MS + SETTLING_MARGIN_MS));

        Fault lost = Fault::dropAfterRunning();
        lost.times = 1;
        service.addFault("pk/action/addPkUserCount", lost);
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        QTRY_COMPARE(addCounts().size(), 3);
        QVERIFY(settled());
        PkUtil::addPkCount(2);
        session()->uploadPkCount();
        QVERIFY(settled());
        QTRY_COMPARE(servedCount(roomId), 5);
        QTRY_COMPARE(countOf(me), 5);
        QCOMPARE(PkUtil::pkCount(), 0);
        // (The owner's upload among them.)
        QCOMPARE(addCounts(), (QStringList{"5", "2000", "3", "2"}));
        QVERIFY(!toasts(host.get()).contains("2:上传拼字字数失败，无法连接到服务器，或服务器维护中"));
    }

    // An upload's answer lost after the room was left settles nothing afterwards: the next
    // room's uploads do not wait for it, and its words go nowhere.
    void lostAnswerAfterLeaving()
    {
        startContest();
        service.addFault("pk/action/addPkUserCount", Fault::dropConnection());
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        session()->closePkWebsocket();
        QTRY_COMPARE(addCounts(), QStringList{"3"});
        QTRY_VERIFY(!session()->isUploadWaiting());
        QCOMPARE(PkUtil::pkCount(), 0);
    }

    // The user signs out while an upload's answer is lost, signs in again and is back in the
    // room: the old upload's words went with the sign-out, but it may still land. An upload
    // of the new visit lost too is judged with it in mind: it is given back when the
    // service did not count it, whether the old one landed meanwhile or not.
    void lostAnswerThenBackInRoom_data()
    {
        QTest::addColumn<QString>("oldLoss");
        QTest::addColumn<int>("served");
        QTest::newRow("the old one lands late") << "runLater" << 10;
        QTest::newRow("the old one never landed") << "dropped" << 7;
        QTest::newRow("the old one counted") << "ranThenDropped" << 10;
    }
    void lostAnswerThenBackInRoom()
    {
        QFETCH(QString, oldLoss);
        QFETCH(int, served);
        const qint64 roomId = startContest();
        PkUtil::addPkCount(5);
        session()->uploadPkCount();
        QTRY_VERIFY(!session()->isUploadWaiting());
        QTRY_COMPARE(servedCount(roomId), 5);
        Fault old = oldLoss == "runLater"  ? Fault::dropThenRunLater(2000)
                    : oldLoss == "dropped" ? Fault::dropConnection()
                                           : Fault::dropAfterRunning();
        old.times = 1;
        service.addFault("pk/action/addPkUserCount", old);
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        QTRY_COMPARE(addCounts().size(), 2);
        if (oldLoss == "ranThenDropped") {
            QTRY_COMPARE(servedCount(roomId), 8);
        }

        // Signed out (the panel goes) and in again: the room entered again.
        delete panel;
        panel = new PkConnectionWidget(host.get());
        panel->show();
        session()->enter(enter(roomId, QString()).room);
        QTRY_VERIFY(service.pk().connections(me) == 1 && status() == "● 已连接");
        QTRY_VERIFY(session()->isUploadTimerRunning());
        QCOMPARE(PkUtil::pkCount(), 0);

        Fault lost = Fault::dropConnection();
        lost.times = 1;
        service.addFault("pk/action/addPkUserCount", lost);
        PkUtil::addPkCount(2);
        session()->uploadPkCount();
        QTRY_COMPARE(addCounts().size(), 3);
        QVERIFY(settled());
        QCOMPARE(PkUtil::pkCount(), 2);
        session()->uploadPkCount();
        QVERIFY(settled());
        QTRY_COMPARE(servedCount(roomId), served);
        QTRY_COMPARE(countOf(me), served);
    }

    // The user, signed in on another computer too, enters a room there and competes, and is
    // removed: this copy, which the service tells the room's news as well, opens nothing of
    // the room (no room page, window, result or toast) and keeps its socket, and fetches the
    // user's record at the start and at the end all the same (the start took tickets, the
    // end gave rewards).
    void roomOfAnotherComputer()
    {
        EventLog refreshes({EVENT_USER_DATA_REFRESH});
        QList<int> told;
        QObject listener;
        connect(PkUtil::getPkClient(), &PkWebSocketClient::onNoticeReceive, &listener,
                [&told](const PkNotice& notice) { told << notice.type(); });
        const auto nothingOpened = [this] {
            QCOMPARE(currentPage(), "noPkRoomPage");
            QVERIFY(!PkUtil::isStayingRoom());
            QVERIFY(!panel->chatWindow() && !panel->messageWindow());
            QVERIFY(PkUtil::getChatContents().isEmpty());
            QVERIFY(!session()->isUploadTimerRunning());
            QCOMPARE(toasts(host.get()), QStringList());
            QCOMPARE(status(), "● 已连接");
        };
        const qint64 roomId =
            as("房主", "pk/action/createPkRoom", settingsForm(dialogRoom(false))).value("data").toObject().value("id").toInteger();
        QVERIFY(as("另一台电脑", "pk/action/enterPkRoom", {{"pkRoomId", roomId}}).value("success").toBool());
        QVERIFY(as("另一台电脑", "pk/action/prepare", {{"isReady", "true"}}).value("success").toBool());
        QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
        QTRY_VERIFY2(told.contains(203), "the start never came");
        nothingOpened();
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(refreshes.posted, QList<int>{EVENT_USER_DATA_REFRESH});

        // Long enough for the owner to type the target.
        contestRan(service, roomId, 120);
        QVERIFY(as("另一台电脑", "pk/action/addPkUserCount", {{"addCount", 30}}).value("success").toBool());
        QVERIFY(as("房主", "pk/action/addPkUserCount", {{"addCount", 2000}}).value("success").toBool());
        QTRY_VERIFY2(told.contains(204), "the end never came");
        QVERIFY(told.contains(208));
        nothingOpened();
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(refreshes.posted, (QList<int>{EVENT_USER_DATA_REFRESH, EVENT_USER_DATA_REFRESH}));

        QVERIFY(as("房主", "pk/action/kickPkUser", {{"kickUserId", me}}).value("success").toBool());
        QTRY_VERIFY2(told.contains(209), "the removal never came");
        nothingOpened();
    }

    // One account on two computers, the room entered on this one only: the service sends the
    // room to the user's every connection as it opens. The other computer's copy (a session
    // with that computer's marks) opens nothing of it, from its first connection on, only
    // fetching the user's record at a start and an end; this copy is in the room again
    // however the connections come back: dropped, the service's PK socket restarted, or both
    // copies restarted while the contest ended (the result then comes as this copy connects).
    // Left here, nothing of the room is left on either.
    void onlyTheEnteringCopyIsInTheRoom_data()
    {
        QTest::addColumn<QString>("comeBack");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("connections dropped") << "dropped" << 4;
        QTest::newRow("the service's PK socket restarted") << "service restarted" << 4;
        // The result reached neither copy: the service gives it to the one connecting first.
        QTest::newRow("both copies restarted, the contest ended meanwhile") << "copies restarted" << 3;
    }
    void onlyTheEnteringCopyIsInTheRoom()
    {
        QFETCH(QString, comeBack);
        QFETCH(int, refreshes);
        EventLog posted({EVENT_USER_DATA_REFRESH});
        const qint64 roomId = enterRoom();
        std::unique_ptr<PkSession> other = otherCopy(2);
        const auto nothingThere = [&other] {
            QVERIFY(!other->isStayingRoom());
            QVERIFY(other->getChatContents().isEmpty());
            QVERIFY(!other->isUploadTimerRunning());
            QCOMPARE(PkRoomMark(OTHER_COMPUTER).room(CloudUtil::getUserId()), qint64(0));
        };
        nothingThere();
        ready(true);
        QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
        QTRY_VERIFY(session()->isUploadTimerRunning());
        allRead(2);
        nothingThere();
        QCOMPARE(posted.posted.size(), 2);
        if (QTest::currentTestFailed()) {
            return;
        }

        const auto finish = [this, roomId] {
            contestRan(service, roomId, 120);
            QVERIFY(as("房主", "pk/action/addPkUserCount", {{"addCount", 2000}}).value("success").toBool());
        };
        QSignalSpy opened(&service.pk(), &DoubleChannel::opened);
        if (comeBack == "copies restarted") {
            delete panel;
            delete session();
            other.reset();
            QTRY_COMPARE(service.pk().connections(me), 0);
            finish();
            panel = new PkConnectionWidget(host.get());
            panel->show();
            QTRY_COMPARE(status(), "● 已连接");
            allRead(1);
            other = otherCopy(2);
        } else {
            if (comeBack == "dropped") {
                service.pk().dropUser(me);
            } else {
                service.pk().close();
                QVERIFY(service.pk().listen(pkPort));
            }
            QTRY_COMPARE(opened.size(), 2);
            QTRY_VERIFY(status() == "● 已连接" && other->connectionState() == PkConnectionState::Connected);
            allRead(2);
        }
        QCOMPARE(PkUtil::pkRoom().id(), roomId);
        QCOMPARE(currentPage(), "pkRoomMessagePage");
        QVERIFY(panel->messageWindow());
        nothingThere();
        if (comeBack != "copies restarted") {
            QVERIFY(session()->isUploadTimerRunning());
            finish();
            QTRY_COMPARE(lines(100).size(), 1);
            allRead(2);
        }
        QCOMPARE(lines(100).size(), 1);
        QVERIFY(panel->chatWindow() && panel->chatWindow()->isVisible());
        QVERIFY(!session()->isUploadTimerRunning());
        nothingThere();
        QCOMPARE(posted.posted.size(), refreshes);

        auto left = std::make_shared<PkOutcome>();
        session()->leaveRoom(panel, statusInto(left));
        QTRY_VERIFY(left->done);
        QVERIFY(left->ok);
        QVERIFY(!PkUtil::isStayingRoom());
        QCOMPARE(PkRoomMark().room(me), qint64(0));
        nothingThere();
    }

    // Out of the room on this copy (left here, left on another device so that the service
    // refuses the leave here, or an entry whose answer was cut), with the user in the room
    // through another device: this copy's reconnect opens nothing of it.
    void outOfTheRoomStaysOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("left here") << "left";
        QTest::newRow("left on another device, refused here") << "refused";
        QTest::newRow("the entry's answer cut") << "cut";
    }
    void outOfTheRoomStaysOut()
    {
        QFETCH(QString, way);
        QSignalSpy closed(session(), &PkSession::closed);
        qint64 roomId = 0;
        if (way == "cut") {
            roomId = ownersRoom(dialogRoom(false));
            Fault cut = Fault::cutBody();
            cut.times = 1;
            service.addFault("pk/action/enterPkRoom", cut);
            int code = -1;
            session()->enterRoom(roomId, QString(), panel, [&code](int answered, const QString&) { code = answered; });
            QTRY_VERIFY(code != -1);
            QVERIFY(code != 200);
            QVERIFY(!PkUtil::isStayingRoom());
        } else {
            roomId = enterRoom();
            if (way == "refused") {
                QVERIFY(as("另一台电脑", "pk/action/leavePkRoom").value("success").toBool());
            }
            answerDialogs(this, host.get(), {QStringLiteral("")});
            QTest::mouseClick(panel->findChild<QPushButton*>("leaveRoomButton"), Qt::LeftButton);
            QTRY_COMPARE(toasts(panel), QStringList{"1:已离开房间"});
            QCOMPARE(closed.size(), 1);
            QVERIFY(!PkUtil::isStayingRoom());
            QCOMPARE(currentPage(), "noPkRoomPage");
            QVERIFY(!panel->chatWindow() && !panel->messageWindow());
            QVERIFY(as("另一台电脑", "pk/action/enterPkRoom", {{"pkRoomId", roomId}}).value("success").toBool());
        }
        QVERIFY(PkRoomMark().room(me) != roomId);

        session()->reconnect();
        QTRY_COMPARE(status(), "● 已连接");
        allRead(1);
        QVERIFY(!PkUtil::isStayingRoom());
        QCOMPARE(currentPage(), "noPkRoomPage");
        QVERIFY(!panel->chatWindow() && !panel->messageWindow());
    }

    // This copy in a room; away from it (its PK connection down, or the program not running)
    // the owner removes the user, who joins another room on another computer. The service's
    // refresh naming that room, as this copy connects again or starts again, ends this
    // copy's room and takes nothing of the other; a leave pressed meanwhile ends the room
    // here alone, as does one pressed online after the user left on another device, which
    // tells this copy nothing. So does the other room's news reaching this copy while it
    // stays connected (its settings changed, its contest started), and this copy's own start
    // answered with the other room, which the user owns by then. A leave while the connection
    // is down and the user still in the room leaves it on the service. Once out, this copy
    // stays out of the first room, even with the user back in it through the other computer.
    void movedOutWhileAway_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("moved");
        QTest::newRow("connection back, in another room") << "reconnect" << true;
        QTest::newRow("program restarted, in another room") << "restart" << true;
        QTest::newRow("left while down, in another room") << "leave" << true;
        QTest::newRow("left online, left elsewhere and in another room") << "leave online" << true;
        QTest::newRow("left while down, still in the room") << "leave" << false;
        QTest::newRow("connected, the other room's settings changed") << "settings" << true;
        QTest::newRow("connected, the other room started") << "start" << true;
        QTest::newRow("started while down, the other room answered") << "start reply" << true;
    }
    void movedOutWhileAway()
    {
        QFETCH(QString, way);
        QFETCH(bool, moved);
        const qint64 first = enterRoom();
        const qint64 second = addRoom(service, id("三号"));
        const bool online = way == "leave online" || way == "settings" || way == "start";
        if (way == "restart") {
            delete panel;
            panel = nullptr;
            delete session();
            QTRY_COMPARE(service.pk().connections(me), 0);
        } else if (!online) {
            service.pk().close();
            QTRY_COMPARE(status(), "● 已断开");
        }
        if (moved) {
            // Online, a removal would reach this copy: the user leaves on the other computer.
            const QJsonObject out = online ? as("另一台电脑", "pk/action/leavePkRoom")
                                           : as("房主", "pk/action/kickPkUser", {{"kickUserId", me}});
            QVERIFY(out.value("success").toBool());
            QVERIFY(as("另一台电脑", "pk/action/enterPkRoom", {{"pkRoomId", second}}).value("success").toBool());
        }
        if (way.startsWith("leave")) {
            answerDialogs(this, host.get(), {QStringLiteral("")});
            QTest::mouseClick(panel->findChild<QPushButton*>("leaveRoomButton"), Qt::LeftButton);
            QTRY_COMPARE(toasts(panel), QStringList{"1:已离开房间"});
            QVERIFY(service.pk().port() != 0 || service.pk().listen(pkPort));
        } else if (way == "settings" || way == "start") {
            QSignalSpy closed(session(), &PkSession::closed);
            if (way == "settings") {
                PkRoom changed = dialogRoom(false);
                changed.setPkMsg("换个口号");
                QVERIFY(as("三号", "pk/action/updatePkRoom", settingsForm(changed)).value("success").toBool());
            } else {
                QVERIFY(as("另一台电脑", "pk/action/prepare", {{"isReady", "true"}}).value("success").toBool());
                QVERIFY(as("三号", "pk/action/startPkRoom").value("success").toBool());
            }
            QTRY_COMPARE(closed.size(), 1);
        } else if (way == "start reply") {
            // The other room's owner leaves it to the user, who starts it from here.
            QVERIFY(as("三号", "pk/action/leavePkRoom").value("success").toBool());
            QSignalSpy closed(session(), &PkSession::closed);
            auto started = std::make_shared<PkOutcome>();
            session()->startRoom(panel, statusInto(started));
            QTRY_VERIFY(started->done);
            QCOMPARE(closed.size(), 1);
            QVERIFY(service.pk().listen(pkPort));
        } else {
            if (way == "restart") {
                panel = new PkConnectionWidget(host.get());
                panel->show();
            } else {
                QVERIFY(service.pk().listen(pkPort));
            }
            QSignalSpy closed(session(), &PkSession::closed);
            QTRY_COMPARE(closed.size(), 1);
        }
        QVERIFY(!PkUtil::isStayingRoom());
        QCOMPARE(currentPage(), "noPkRoomPage");
        QVERIFY(!panel->chatWindow() && !panel->messageWindow());
        QVERIFY(!session()->isUploadTimerRunning());
        QCOMPARE(servedRoom(), moved ? second : 0);
        if (!moved) {
            return;
        }

        QVERIFY(as("另一台电脑", "pk/action/leavePkRoom").value("success").toBool());
        QVERIFY(as("另一台电脑", "pk/action/enterPkRoom", {{"pkRoomId", first}}).value("success").toBool());
        session()->reconnect();
        QTRY_COMPARE(status(), "● 已连接");
        allRead(1);
        QVERIFY(!PkUtil::isStayingRoom());
        QCOMPARE(currentPage(), "noPkRoomPage");
    }

    // A leave reads the room list before it is sent, with the token of whoever is signed in
    // then: another user signed in before the list came sends no leave, so that user stays
    // in their own room and this user in this one.
    void leaveAfterAnotherUserSignedIn()
    {
        enterRoom();
        const qint64 theirs = addRoom(service, id("三号"));
        Fault held = Fault::hold();
        held.times = 1;
        service.addFault("pk/action/getPkRooms", held);
        answerDialogs(this, host.get(), {QStringLiteral("")});
        QTest::mouseClick(panel->findChild<QPushButton*>("leaveRoomButton"), Qt::LeftButton);
        QTRY_COMPARE(service.heldCount(), 1);
        CloudUtil::setToken(others.value("三号").token, service.state().users.value(id("三号")).profile);
        service.releaseHeld();
        QTRY_COMPARE(toasts(panel), QStringList{"2:离开房间失败，账号已退出，未离开房间"});
        CloudUtil::setToken(myToken, service.state().users.value(me).profile);
        QCOMPARE(requestsOf(service, "pk/action/leavePkRoom").size(), 0);
        PkRoom served(service.state().pkRooms.value(theirs));
        QCOMPARE(memberIds(served), QList<qint64>{id("三号")});
        QVERIFY(PkUtil::isStayingRoom());
    }

    // No count: nothing sent. A tick while an upload waits: nothing sent, the count kept.
    void uploadEdges()
    {
        enterRoom();
        QVERIFY(as("三号", "pk/action/enterPkRoom", {{"pkRoomId", PkUtil::pkRoom().id()}}).value("success").toBool());
        session()->uploadPkCount();
        service.addFault("pk/action/addPkUserCount", Fault::delay(300));
        PkUtil::addPkCount(3);
        session()->uploadPkCount();
        PkUtil::addPkCount(2);
        session()->uploadPkCount();
        QTRY_COMPARE(addCounts().size(), 1);
        QCOMPARE(addCounts(), QStringList{"3"});
        QCOMPARE(PkUtil::pkCount(), 2);
        QTRY_VERIFY(toasts(host.get()).contains("2:上传拼字字数失败，拼字未开始"));
        QCOMPARE(PkUtil::pkCount(), 5);
    }

    // The panel's end closes the socket and both windows; the service keeps the room.
    void destruction()
    {
        enterRoom();
        QPointer<PkRoomChatWindow> chat(panel->chatWindow());
        QVERIFY(chat);
        delete panel;
        panel = nullptr;
        QVERIFY(!PkUtil::getPkClient());
        QVERIFY(!PkUtil::isStayingRoom());
        QTRY_VERIFY(!chat);
        QTRY_COMPARE(service.pk().connections(me), 0);
        QCOMPARE(service.state().pkRooms.size(), 1);
    }

    // A program whose panel is still there when the PK session goes exits cleanly.
    void exitWithPanelAlive()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--exit-with-panel")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

private:
    // A request's time-out (no data moving), in this test.
    static constexpr int TIMEOUT_MS = 5000;
    // The bound of a request the double runs late, on the test's word.
    static constexpr int LATE_LANDING_MS = 600000;
    static constexpr int NEWER_ROOMS = 1000;
    // Beyond the time-out, for the answers and the pages of the room list read meanwhile.
    static constexpr int SETTLING_MARGIN_MS = 90000;
    static constexpr int PAGE = PkSession::ROOM_READ_PAGE;
    static constexpr int PAGES_PER_TICK = PkSession::ROOM_READ_PAGES_PER_TICK;


    // One upload tick whose request, should its answer be lost, may still land for ms after
    // its send.
    static void uploadWithin(int ms)
    {
        qputenv("GAVRO_SERVICE_TIMEOUT_MS", QByteArray::number(ms));
        session()->uploadPkCount();
        qputenv("GAVRO_SERVICE_TIMEOUT_MS", QByteArray::number(TIMEOUT_MS));
    }

    // Ticks the count upload until every upload's fate is known, and ends as soon as it is:
    // a request's time-out and the room list's pages read one after the other, with room for
    // a slow (sanitized, busy) machine; words given back are not sent meanwhile.
    static bool settled()
    {
        return QTest::qWaitFor([] {
            if (!session()->isUploadWaiting()) {
                return true;
            }
            session()->uploadPkCount();
            return false;
        }, TIMEOUT_MS + SETTLING_MARGIN_MS);
    }

    // The settings group of the marks of the user's other computer.
    static inline const QString OTHER_COMPUTER = QStringLiteral("PkRoomOtherComputer");

    // The user's copy of the program on another computer, connected and done with what the
    // service sent it on connecting; copies: how many connections the user holds then.
    std::unique_ptr<PkSession> otherCopy(int copies)
    {
        auto copy = std::make_unique<PkSession>(nullptr, PkRoomMark(OTHER_COMPUTER));
        copy->connectPkWebsocket();
        [&] {
            QTRY_COMPARE(copy->connectionState(), PkConnectionState::Connected);
            allRead(copies);
        }();
        return copy;
    }
    // Once the user holds that many connections, each of them has read every frame the
    // service sent it before.
    void allRead(int copies)
    {
        QTRY_COMPARE(service.pk().connections(me), copies);
        const int before = service.pk().pongs(me);
        service.pk().ping(me);
        QTRY_COMPARE(service.pk().pongs(me), before + copies);
    }

    struct Other {
        qint64 id;
        QString token;
    };
    qint64 id(const QString& name) const { return others.value(name).id; }
    // A service call of another user (the panel's user stays signed in); the reply's
    // envelope.
    QJsonObject as(const QString& name, const QString& path, const HttpParams& form = HttpParams())
    {
        HttpParams headers = CloudUtil::defaultHeader();
        headers.insert("token", others.value(name).token);
        const CallResult reply = httpCall([&](const HttpCallback& callback) {
            CloudUtil::getDefault()->post(CloudUtil::GavroYunUrl() + path, form, callback, headers);
        });
        return QJsonDocument::fromJson(reply.body).object();
    }
    static HttpParams settingsForm(const PkRoom& room)
    {
        return {{"pkType", room.pkType()},   {"pkCount", room.pkCount()}, {"equipmentLimit", room.equipmentLimit()},
                {"maxLen", room.maxLen()},   {"pkMsg", room.pkMsg()},     {"canChat", room.canChat() ? "true" : "false"},
                {"isLock", room.isLock() ? "true" : "false"}, {"password", room.password()}};
    }
    static void ready(bool isReady)
    {
        QVERIFY(pkCall([isReady](const PkOutcomePtr& out) { CloudUtil::readyPkRoom(isReady, statusInto(out)); }).ok);
    }
    static void kick(qint64 userId)
    {
        QVERIFY(pkCall([userId](const PkOutcomePtr& out) { CloudUtil::kickPkUser(userId, statusInto(out)); }).ok);
    }
    // A new room of the owner's; its id.
    qint64 ownersRoom(const PkRoom& settings)
    {
        return as("房主", "pk/action/createPkRoom", settingsForm(settings)).value("data").toObject().value("id").toInteger();
    }
    // The owner's room, entered by the panel's user as the lobby does; the room's id.
    qint64 enterRoom(const PkRoom& settings = dialogRoom(false))
    {
        const qint64 roomId = ownersRoom(settings);
        session()->enter(enter(roomId, settings.password()).room);
        [&] { QTRY_VERIFY(service.pk().connections(me) == 1 && status() == "● 已连接"); }();
        return roomId;
    }
    // The owner's room entered and its contest started, as if it had run for a minute; the
    // room's id.
    qint64 startContest()
    {
        const qint64 roomId = enterRoom();
        ready(true);
        [&] {
            QVERIFY(as("房主", "pk/action/startPkRoom").value("success").toBool());
            QTRY_VERIFY(session()->isUploadTimerRunning());
        }();
        contestRan(service, roomId, 60);
        return roomId;
    }
    QStringList addCounts() const
    {
        QStringList counts;
        for (const DoubleRequest& request : requestsOf(service, "pk/action/addPkUserCount")) {
            counts << request.form().value("addCount");
        }
        return counts;
    }
    static PkUser member(qint64 userId)
    {
        for (const PkUser& user : PkUtil::pkRoom().userList()) {
            if (user.id() == userId) {
                return user;
            }
        }
        return PkUser();
    }
    static qint64 countOf(qint64 userId) { return member(userId).count(); }
    // The user's count as the service keeps it.
    qint64 servedCount(qint64 roomId)
    {
        for (const QJsonValue& user : service.state().pkRooms.value(roomId).value("userList").toArray()) {
            if (user["id"].toInteger() == me) {
                return user["count"].toInteger();
            }
        }
        return -1;
    }
    // The room list's pages as edit changes their rooms.
    static Fault listEdited(const std::function<void(QJsonArray& rooms)>& edit)
    {
        return Fault::editEnvelope([edit](QJsonObject& envelope) {
            QJsonArray rooms = envelope.value("data").toArray();
            edit(rooms);
            envelope.insert("data", rooms);
        });
    }
    // The room list's pages without the room.
    static Fault withoutRoom(qint64 roomId)
    {
        return listEdited([roomId](QJsonArray& rooms) {
            for (qsizetype i = rooms.size() - 1; i >= 0; --i) {
                if (rooms.at(i)["id"].toInteger() == roomId) {
                    rooms.removeAt(i);
                }
            }
        });
    }
    // The leaves this copy sent (not the other computer's).
    qsizetype leavesSentHere() const
    {
        const QList<DoubleRequest> leaves = requestsOf(service, "pk/action/leavePkRoom");
        return std::count_if(leaves.cbegin(), leaves.cend(),
                             [this](const DoubleRequest& leave) { return leave.header("token") == myToken; });
    }
    // The room the service has the user in; 0 when none.
    qint64 servedRoom()
    {
        const QMap<qint64, QJsonObject>& rooms = service.state().pkRooms;
        for (auto room = rooms.cbegin(); room != rooms.cend(); ++room) {
            for (const QJsonValue& user : room->value("userList").toArray()) {
                if (user["id"].toInteger() == me) {
                    return room.key();
                }
            }
        }
        return 0;
    }
    QString status() const { return text("connectStatusLabel"); }
    static PkSession* session() { return PkUtil::session(); }
    QString text(const char* name) const { return panel->findChild<QLabel*>(name)->text(); }
    QString currentPage() const
    {
        return panel->findChild<QStackedWidget*>("mainStackedWidget")->currentWidget()->objectName();
    }

    ServiceDouble service;
    quint16 pkPort = 0;
    QHash<QString, Other> others;
    qint64 me = 0;
    QString myToken;
    std::unique_ptr<QWidget> host;
    PkConnectionWidget* panel = nullptr;
};

// "--exit-with-panel": a program that ends with the PK panel never deleted, as a walk that
// stopped early leaves it; the PK session goes with the application object after it.
int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--exit-with-panel") == 0) {
        QApplication app(argc, argv);
        auto* panel = new PkConnectionWidget();
        panel->show();
        QCoreApplication::processEvents();
        return 0;
    }
    QApplication app(argc, argv);
    TestPkConnectionWidget test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pkconnectionwidget.moc"
