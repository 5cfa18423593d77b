// The room form and the room creation dialog: the record a new form holds, the target's
// range per room type, loading a room, and creating rooms against the service double
// (refusals before sending, the fields sent, the events after a success, a failure).
#include "pkroomtest.h"
#include "tests/service/pktest.h"

#include "core/constants.h"
#include "pk/createpkroomdialog.h"
#include "pk/pkroommsgmodifywidget.h"
#include "shell/loadingdialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace PkTest;

// The tests share one service double and one host widget. init() gives every test and data row a
// new user and an empty request list, so the counts and forms checked belong to that run alone.
// Dialogs are driven through their widgets by object name, and the outcome is read from toasts,
// posted events and the requests the double received.
class TestCreatePkRoomDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        // A failure here ends the run before the first test, as nothing below works without the
        // double.
        QVERIFY(startService(service));
        host.reset(ShellTest::newHost(QSize(800, 600)));
    }

    void init()
    {
        // The counter makes each name, and the address signInAs() derives from it, unique: 房主1,
        // 房主2 and so on. A room created by one test therefore never belongs to the user of the
        // next.
        signInAs(service, QStringLiteral("房主%1").arg(++users));
        service.requests.clear();
    }

    // Runs after a failed test too, so the refusal set up by failureKeepsForm() cannot reach a
    // later creation.
    void cleanup() { service.clearFaults(); }

    void newFormRecord()
    {
        PkRoomMsgModifyWidget form(host.get());
        const QJsonObject record = form.getPkRoom().getJson();
        const QStringList keys = record.keys();
        // Compared as sets, so the order of the keys does not matter but a missing or additional
        // one fails. A new form carries settings only, with no room id or owner.
        QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()),
                 (QSet<QString>{"pkType", "pkCount", "equipmentLimit", "maxLen", "pkMsg", "canChat", "isLock", "password"}));
        QCOMPARE(record.value("pkType").toInt(), 0);
        QCOMPARE(record.value("pkCount").toInt(), 2000);
        QCOMPARE(record.value("equipmentLimit").toInt(), 0);
        QCOMPARE(record.value("maxLen").toInt(), 10);
        // The start message is one of a list, so only membership can be checked, not a fixed text.
        QVERIFY(Constants::STRING_LIST_INNER_PK_MSG.contains(record.value("pkMsg").toString()));
        QCOMPARE(record.value("canChat").toBool(), true);
        QCOMPARE(record.value("isLock").toBool(), false);
        QCOMPARE(record.value("password").toString(), QString());

        // The first show puts the record on the widgets.
        form.show();
        QCOMPARE(form.findChild<QLineEdit*>("msgLineEdit")->text(), record.value("pkMsg").toString());
        // text() includes the suffix, so this checks the unit together with the number.
        QCOMPARE(form.findChild<QSpinBox*>("targetSpinBox")->text(), QStringLiteral("2000 字"));
        QVERIFY(form.findChild<QAbstractButton*>("maxUserCount10Button")->isChecked());
        QVERIFY(form.findChild<QWidget*>("passwordWidget")->isHidden());
        // Both locked types are disabled for the user in a new form, though loadRoom() shows that
        // a loaded room can still select one.
        QVERIFY(!form.findChild<QAbstractButton*>("roomTypeLockWordButton")->isEnabled());
        QVERIFY(!form.findChild<QAbstractButton*>("roomTypeLockTimeButton")->isEnabled());
    }

    // Clicks walk the target between words and minutes, clamped into each range.
    void targetFollowsType()
    {
        PkRoomMsgModifyWidget form(host.get());
        form.show();
        auto* spin = form.findChild<QSpinBox*>("targetSpinBox");
        QTest::mouseClick(form.findChild<QAbstractButton*>("roomTypeTimeButton"), Qt::LeftButton);
        // The 2000 words of a new form lie above the range for minutes and are cut to its upper
        // end, 120.
        QCOMPARE(spin->text(), QStringLiteral("120 分钟"));
        QCOMPARE(form.getPkRoom().pkType(), 1);
        QCOMPARE(form.getPkRoom().pkCount(), 120);
        QTest::mouseClick(form.findChild<QAbstractButton*>("roomTypeWordButton"), Qt::LeftButton);
        // Going back does not restore 2000: the 120 now held lies below the range for words and is
        // raised to its lower end, 500.
        QCOMPARE(spin->text(), QStringLiteral("500 字"));
        QCOMPARE(form.getPkRoom().pkType(), 0);
        QCOMPARE(form.getPkRoom().pkCount(), 500);
    }

    void loadRoom_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("typeButton");
        QTest::addColumn<bool>("passwordShown");
        const QJsonObject base{{"pkType", 1},  {"pkCount", 30},       {"equipmentLimit", 2}, {"maxLen", 5},
                               {"pkMsg", "慢慢写"}, {"canChat", false}, {"isLock", true},    {"password", "123456"}};
        QTest::newRow("private time room") << base << "30 分钟" << "roomTypeTimeButton" << true;
        // A copy, so the first row keeps its own values. Only the type, target and password fields
        // change; the remaining checks in loadRoom() hold for both rows.
        QJsonObject locked = base;
        locked.insert("pkType", 2);
        locked.insert("pkCount", 3500);
        locked.insert("isLock", false);
        locked.insert("password", "");
        QTest::newRow("locked word room") << locked << "3500 字" << "roomTypeLockWordButton" << false;
    }
    void loadRoom()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, target);
        QFETCH(QString, typeButton);
        QFETCH(bool, passwordShown);
        PkRoomMsgModifyWidget form(host.get());
        form.show();
        // Loaded into a form already shown, so the widgets must follow at once and not wait for
        // the first show, which is the path newFormRecord() covers.
        form.setPkRoom(PkRoom(json));
        QCOMPARE(form.findChild<QSpinBox*>("targetSpinBox")->text(), target);
        QVERIFY(form.findChild<QAbstractButton*>(typeButton)->isChecked());
        QCOMPARE(form.findChild<QWidget*>("passwordWidget")->isVisible(), passwordShown);
        QVERIFY(form.findChild<QAbstractButton*>("maxUserCount5Button")->isChecked());
        QVERIFY(form.findChild<QAbstractButton*>("equipmentOnlyPcButton")->isChecked());
        QVERIFY(form.findChild<QAbstractButton*>("pkAllowChatNoButton")->isChecked());
        // The full round trip: putting a room on the widgets may not change the record through
        // their signals. A target of 30 minutes, for instance, must not come back clamped to the
        // range of the type selected before.
        QCOMPARE(form.getPkRoom().getJson(), json);
    }

    // A member limit without a button selects none and keeps the value.
    void memberLimitWithoutButton()
    {
        PkRoomMsgModifyWidget form(host.get());
        form.show();
        PkRoom room = form.getPkRoom();
        room.setMaxLen(3);
        form.setPkRoom(room);
        // checkedId() is -1 when no button of the group is checked.
        QCOMPARE(form.findChild<QButtonGroup*>("maxUserCountButtonGroup")->checkedId(), -1);
        QCOMPARE(form.getPkRoom().maxLen(), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("privateRoom");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("toast");
        QTest::newRow("no message") << "" << false << "" << "请输入附加信息";
        // One character short of the required six. The password counts only for a private room,
        // which is why the first row can leave it empty.
        QTest::newRow("short password") << "来拼字" << true << "12345" << "请输入6位密码";
        QTest::newRow("no password") << "来拼字" << true << "" << "请输入6位密码";
    }
    void refusals()
    {
        QFETCH(QString, message);
        QFETCH(bool, privateRoom);
        QFETCH(QString, password);
        QFETCH(QString, toast);
        EventLog events({EVENT_USER_DATA_REFRESH});
        auto dialog = shownDialog();
        QLineEdit* msg = dialog->findChild<QLineEdit*>("msgLineEdit");
        // A new form already holds a start message, which has to go before the row's text is set.
        msg->clear();
        msg->setText(message);
        if (privateRoom) {
            QTest::mouseClick(dialog->findChild<QAbstractButton*>("privateRoomButton"), Qt::LeftButton);
            QTest::keyClicks(dialog->findChild<QLineEdit*>("passwrodLineEdit"), password);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        // The list must hold exactly one toast, written as type and text, so a second message
        // would fail as well.
        QCOMPARE(toasts(dialog.get()), QStringList{"2:" + toast});
        QVERIFY(dialog->isVisible());
        // No request at all: the input is refused in the dialog and not by the service.
        QCOMPARE(requestCount(service, "pk/action/createPkRoom"), 0);
        QVERIFY(events.posted.isEmpty());
    }

    // Unchanged, the dialog sends the eight settings with their start values.
    void createsWithStartValues()
    {
        EventLog events({EVENT_USER_DATA_REFRESH});
        auto dialog = shownDialog();
        // Read before sending, since the message differs by form and is needed to check both the
        // request and the room entered.
        const QString slogan = dialog->roomForm()->getPkRoom().pkMsg();
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        // The reply arrives through the event loop, so the result is polled until the dialog
        // accepts.
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        const QMap<QString, QString> form = lastForm(service, "pk/action/createPkRoom");
        // The whole map is compared, so an additional field fails too. Numbers and booleans travel
        // as text, such as 2000 and true.
        QCOMPARE(form, (QMap<QString, QString>{{"pkType", "0"},
                                               {"pkCount", "2000"},
                                               {"equipmentLimit", "0"},
                                               {"maxLen", "10"},
                                               {"pkMsg", slogan},
                                               {"canChat", "true"},
                                               {"isLock", "false"},
                                               {"password", ""}}));
        // One creation enters one room. EventLog copies the room when the session reports it, and
        // the checks below read that copy.
        QCOMPARE(events.entered, 1);
        QCOMPARE(events.posted, QList<int>{EVENT_USER_DATA_REFRESH});
        QVERIFY(events.enteredRoom.id() > 0);
        QCOMPARE(events.enteredRoom.pkMsg(), slogan);
        QVERIFY(!dialog->isVisible());
    }

    // A password typed for a private room is not sent once the room is public again.
    void publicRoomSendsNoPassword()
    {
        auto dialog = shownDialog();
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("privateRoomButton"), Qt::LeftButton);
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passwrodLineEdit"), "abc123");
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("publicRoomButton"), Qt::LeftButton);
        // The form still holds the typed password, so it is left out when the request is built and
        // not when the button is clicked.
        QCOMPARE(dialog->roomForm()->getPkRoom().password(), QStringLiteral("abc123"));
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(lastForm(service, "pk/action/createPkRoom").value("isLock"), QStringLiteral("false"));
        QCOMPARE(lastForm(service, "pk/action/createPkRoom").value("password"), QString());
    }

    void privateTimeRoom()
    {
        auto dialog = shownDialog();
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("roomTypeTimeButton"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("equipmentOnlyPcButton"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("maxUserCount2Button"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("pkAllowChatNoButton"), Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QAbstractButton*>("privateRoomButton"), Qt::LeftButton);
        // Seven characters are typed, but only the first six, abc123, are expected in the request
        // below.
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passwrodLineEdit"), "abc1234");
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        QTRY_COMPARE(dialog->result(), int(QDialog::Accepted));
        const QMap<QString, QString> form = lastForm(service, "pk/action/createPkRoom");
        QCOMPARE(form.value("pkType"), QStringLiteral("1"));
        // The target was not touched: choosing the time type cut the initial 2000 to 120, as in
        // targetFollowsType().
        QCOMPARE(form.value("pkCount"), QStringLiteral("120"));
        QCOMPARE(form.value("equipmentLimit"), QStringLiteral("2"));
        QCOMPARE(form.value("maxLen"), QStringLiteral("2"));
        QCOMPARE(form.value("canChat"), QStringLiteral("false"));
        QCOMPARE(form.value("isLock"), QStringLiteral("true"));
        QCOMPARE(form.value("password"), QStringLiteral("abc123"));
    }

    // The service's refusal shows on the dialog, which stays open with its values.
    void failureKeepsForm()
    {
        // Set before the click, so that the creation is answered with this refusal. The toast
        // expected below puts the dialog's own words in front of the service's reason.
        service.addFault("pk/action/createPkRoom",
                         Fault::answer(DoubleReply::failure(QStringLiteral("拼字房票不足"), 400)));
        EventLog events({EVENT_USER_DATA_REFRESH});
        auto dialog = shownDialog();
        // Taken before sending, to compare with the form after the failure.
        const PkRoom before = dialog->roomForm()->getPkRoom();
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        QTRY_COMPARE(toasts(dialog.get()), QStringList{"2:创建拼字房间失败，拼字房票不足"});
        // Polled as well, because the loading dialog may go a little later than the toast appears.
        QTRY_VERIFY(dialog->findChildren<LoadingDialog*>().isEmpty());
        QVERIFY(dialog->isVisible());
        // 0 is also the value of QDialog::Rejected, so it is the visibility check above that shows
        // the dialog was not closed.
        QCOMPARE(dialog->result(), 0);
        QCOMPARE(dialog->roomForm()->getPkRoom().getJson(), before.getJson());
        QVERIFY(events.posted.isEmpty());
    }

    // A reply after the dialog is gone changes nothing.
    void replyAfterDialogGone()
    {
        EventLog events({EVENT_USER_DATA_REFRESH});
        auto dialog = shownDialog();
        QTest::mouseClick(dialog->findChild<QPushButton*>("createRoomButton"), Qt::LeftButton);
        // Destroys the dialog while its request is still under way; the click has returned without
        // waiting for a reply.
        dialog.reset();
        // The creation was answered before the departure that follows it.
        QVERIFY(pkCall([](const PkOutcomePtr& out) { CloudUtil::leavePkRoom(statusInto(out)); }).ok);
        // Shows that the creation was really sent, without which the empty event list below would
        // prove nothing.
        QCOMPARE(requestCount(service, "pk/action/createPkRoom"), 1);
        QVERIFY(events.posted.isEmpty());
    }

private:
    // Uses show() and not exec(), so the test goes on while the dialog is open. The caller owns
    // the dialog and it is destroyed at the end of the test, before the host that is its parent.
    std::unique_ptr<CreatePkRoomDialog> shownDialog()
    {
        auto dialog = std::make_unique<CreatePkRoomDialog>(host.get());
        dialog->show();
        return dialog;
    }

    // Declared before the host, so it is destroyed after it and outlives the widgets that send
    // requests to it.
    ServiceDouble service;
    std::unique_ptr<QWidget> host;
    int users = 0;
};

QTEST_MAIN(TestCreatePkRoomDialog)
#include "tst_createpkroomdialog.moc"
