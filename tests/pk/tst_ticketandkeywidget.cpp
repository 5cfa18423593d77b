// The tickets and keys panel against the service double: the counts of the stored user,
// the refused inputs (nothing sent), a gift and a conversion with the refreshed counts
// that follow, and a refusal of the service.
#include "pktest.h"

#include "pk/ticketandkeywidget.h"
#include "shell/loadingdialog.h"
#include "widgets/svgpushbutton.h"

#include <QLabel>

using namespace PkTest;

namespace {

// What the home page does on EVENT_USER_DATA_REFRESH: a token sign-in storing the user
// again, then EVENT_USER_MSG_CHANGED.
class HomeStandIn : public QObject
{
    Q_OBJECT
public:
    HomeStandIn() { EventBus::getDefault()->subscribe(this, {EVENT_USER_DATA_REFRESH}); }
    ~HomeStandIn() override { EventBus::getDefault()->unsubscribe(this, {}); }

public slots:
    void onEventBus(int, void*)
    {
        // The result is ignored: the event is posted whether the sign-in succeeded or not.
        CloudUtil::loginByToken([](bool, const QString&) { Bus::post<EVENT_USER_MSG_CHANGED>(); });
    }
};

} // namespace

// One double, one signed-in user and one host window serve every test, while init builds a new
// panel for each. setCounts gives the double and the client the same numbers, so panel and service
// start out agreeing. After a successful action the labels change by way of events:
// EVENT_USER_DATA_REFRESH goes out, HomeStandIn signs in again and then posts
// EVENT_USER_MSG_CHANGED.
class TestTicketAndKeyWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        ShellTest::useFixedFont();
        QVERIFY(startService(service));
        friendId = service.state().addUser("friend@gavro.test", "pw", QJsonObject{{"name", "好友"}, {"pkTicketCount", 0}});
        user = signInAs(service, "作者");
        host.reset(ShellTest::newHost(QSize(600, 400)));
    }

    void init()
    {
        // Set before the panel is built, so that it starts from these counts whatever the last
        // test left behind.
        setCounts(60, 3, 25);
        panel = new TicketAndKeyWidget(host.get());
        panel->show();
        // Drops the sign-in and earlier traffic: the tests read requests.first() or expect the
        // list to be empty.
        service.requests.clear();
    }

    void cleanup()
    {
        // replyAfterPanelGone deletes the panel itself and leaves null here, which delete accepts.
        delete panel;
        service.clearFaults();
    }

    void showsStoredCounts()
    {
        QCOMPARE(label("ticketCountLabel")->text(), "60");
        QCOMPARE(label("ticketCountLabel")->toolTip(), "拼字房票60张，代券3张");
        QCOMPARE(label("tokenTicketCountLabel")->text(), "3代券");
        QCOMPARE(label("keyCountLabel")->text(), "25");
    }

    void refusedInput_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tickets");
        QTest::addColumn<int>("keys");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("toast");
        const QString none;
        // 49 is one below the 50 needed, so the refusal comes before any dialog: the row lists no
        // answers and none may be asked for.
        QTest::newRow("49 tickets") << "giveButton" << 49 << 25 << QStringList() << "拼字房票不足 50 张";
        QTest::newRow("id 000000") << "giveButton" << 50 << 25 << QStringList{"000000"} << "请输入正确的用户ID";
        QTest::newRow("id abcdef") << "giveButton" << 50 << 25 << QStringList{"abcdef"} << "请输入正确的用户ID";
        QTest::newRow("id cancelled") << "giveButton" << 50 << 25 << QStringList{none} << "";
        // 0 and 21 lie just outside the range 1 to 20; the id has already been accepted by then.
        QTest::newRow("count 0") << "giveButton" << 50 << 25 << QStringList{"000002", "0"} << "请输入正确的范围";
        QTest::newRow("count 21") << "giveButton" << 50 << 25 << QStringList{"000002", "21"} << "请输入正确的范围";
        QTest::newRow("count cancelled") << "giveButton" << 50 << 25 << QStringList{"000002", none} << "";
        QTest::newRow("9 keys") << "transformButton" << 60 << 9 << QStringList() << "锁定钥匙不足 10 张";
        // 10 keys are just enough to open the dialog, so here the typed number is what gets
        // refused.
        QTest::newRow("convert 0") << "transformButton" << 60 << 10 << QStringList{"0"} << "转换数量必须大于0";
        QTest::newRow("convert ab") << "transformButton" << 60 << 10 << QStringList{"ab"} << "转换数量必须大于0";
        QTest::newRow("convert cancelled") << "transformButton" << 60 << 10 << QStringList{none} << "";
    }
    void refusedInput()
    {
        QFETCH(QString, button);
        QFETCH(int, tickets);
        QFETCH(int, keys);
        QFETCH(QStringList, answers);
        QFETCH(QString, toast);
        // The panel already exists, built with 60 tickets and 25 keys, so the click must be judged
        // by the counts stored now.
        setCounts(tickets, 0, keys);
        QStringList asked;
        answerDialogs(this, host.get(), answers, &asked);
        QTest::mouseClick(panel->findChild<SvgPushButton*>(button), Qt::LeftButton);
        // Equal sizes show that the dialogs went exactly as far as the row expects: an id of
        // 000000 ends before the count is asked.
        QCOMPARE(asked.size(), answers.size());
        QCOMPARE(toasts(panel), toast.isEmpty() ? QStringList() : QStringList{"2:" + toast});
        QVERIFY(service.requests.isEmpty());
        QVERIFY(!host->findChild<BaseDialog*>());
    }

    void giveTickets()
    {
        HomeStandIn home;
        EventLog events({EVENT_USER_DATA_REFRESH, EVENT_USER_MSG_CHANGED});
        QStringList asked;
        // Pads the id to six digits, so 2 becomes 000002; the next question shows it without the
        // zeros.
        answerDialogs(this, host.get(), {QStringLiteral("%1").arg(friendId, 6, 10, QLatin1Char('0')), "20"}, &asked);
        QTest::mouseClick(panel->findChild<SvgPushButton*>("giveButton"), Qt::LeftButton);
        QCOMPARE(asked, (QStringList{"请输入你要赠送用户的ID号",
                                     QStringLiteral("赠送给用户ID【%1】，请输入你要赠送的数量(1-20)").arg(friendId)}));
        // This event is the last link of the chain, after the gift's reply and the token sign-in,
        // so the checks below need no further waiting.
        QTRY_COMPARE(events.posted.count(EVENT_USER_MSG_CHANGED), 1);
        QCOMPARE(events.posted.count(EVENT_USER_DATA_REFRESH), 1);
        QCOMPARE(service.requests.first().path, "user/action/giveTickTo");
        QCOMPARE(service.requests.first().form(),
                 (QMap<QString, QString>{{"toUserId", QString::number(friendId)}, {"count", "20"}}));
        QCOMPARE(toasts(panel), QStringList{"1:赠送成功"});
        // 60 less the 20 given; the friend's profile on the double rises from 0 to 20.
        QCOMPARE(label("ticketCountLabel")->text(), "40");
        QCOMPARE(service.state().users.value(friendId).profile.value("pkTicketCount").toInt(), 20);
        QVERIFY(!panel->findChild<LoadingDialog*>());
    }

    void convertKeys()
    {
        HomeStandIn home;
        answerDialogs(this, host.get(), {"2"});
        QTest::mouseClick(panel->findChild<SvgPushButton*>("transformButton"), Qt::LeftButton);
        // Two conversions at 10 keys each: 25 - 20 = 5 keys left, and 3 + 2 = 5 token tickets.
        QTRY_COMPARE(label("keyCountLabel")->text(), "5");
        QCOMPARE(service.requests.first().path, "user/action/changeKeyToTick");
        QCOMPARE(service.requests.first().form(), (QMap<QString, QString>{{"count", "2"}}));
        QCOMPARE(label("tokenTicketCountLabel")->text(), "5代券");
        QCOMPARE(toasts(panel), QStringList{"1:转换成功"});
    }

    // The panel does not compare the count with the keys owned: the service refuses.
    void serviceRefuses()
    {
        EventLog events({EVENT_USER_DATA_REFRESH});
        // 3 would need 30 keys and the user has 25.
        answerDialogs(this, host.get(), {"3"});
        QTest::mouseClick(panel->findChild<SvgPushButton*>("transformButton"), Qt::LeftButton);
        QTRY_COMPARE(toasts(panel), QStringList{"2:转换失败，锁定钥匙不足"});
        QVERIFY(!panel->findChild<LoadingDialog*>());
        QCOMPARE(events.posted.count(EVENT_USER_DATA_REFRESH), 0);
        QCOMPARE(label("keyCountLabel")->text(), "25");
    }

    // A reply arriving after the panel went changes nothing and posts nothing.
    void replyAfterPanelGone()
    {
        EventLog events({EVENT_USER_DATA_REFRESH});
        // The delay keeps the reply out long enough to delete the panel first; cleanup removes the
        // fault.
        service.addFault("user/action/changeKeyToTick", Fault::delay(300));
        answerDialogs(this, host.get(), {"1"});
        QTest::mouseClick(panel->findChild<SvgPushButton*>("transformButton"), Qt::LeftButton);
        // Without this wait the panel could go before the double has the request, and no late
        // reply would be tested.
        QTRY_VERIFY(!service.requests.isEmpty());
        delete panel;
        panel = nullptr;
        // Longer than the 300 ms delay, so the reply has time to arrive while the panel is gone.
        QTest::qWait(500);
        QCOMPARE(events.posted.count(EVENT_USER_DATA_REFRESH), 0);
    }

private:
    QLabel* label(const char* name) const { return panel->findChild<QLabel*>(name); }
    void setCounts(int tickets, int tokens, int keys)
    {
        QJsonObject& profile = service.state().users[user].profile;
        profile.insert("pkTicketCount", tickets);
        profile.insert("tokenTicketCount", tokens);
        profile.insert("lockCancelCount", keys);
        CloudUtil::setToken(CloudUtil::getToken(), profile);
    }

    ServiceDouble service;
    qint64 user = 0;
    qint64 friendId = 0;
    std::unique_ptr<QWidget> host;
    TicketAndKeyWidget* panel = nullptr;
};

QTEST_MAIN(TestTicketAndKeyWidget)
#include "tst_ticketandkeywidget.moc"
