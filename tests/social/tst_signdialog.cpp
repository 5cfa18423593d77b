// The daily sign-in dialog against the service double: the state shown for the last
// sign-in, signing in, failures, the task list; the day slots and their experience.
#include "socialtest.h"

#include "service/userrecords.h"
#include "social/signdayview.h"
#include "social/signdialog.h"
#include "social/tasklistdelegate.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/service/servicetest.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Noon in local time keeps the timestamp on the intended calendar day whatever hour the test runs
// at; daysAgo(1) is yesterday at 12:00.
qint64 daysAgo(int days)
{
    return QDateTime(QDate::currentDate().addDays(-days), QTime(12, 0)).toMSecsSinceEpoch();
}

} // namespace

class TestSignDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Installed first, so that messages from starting the service already pass through it.
        qInstallMessageHandler(customMessageHandler);
        QVERIFY(startService(service));
        user = service.state().addUser("writer@gavro.test", "pw", QJsonObject{{"name", "作者"}});
        // The double issues the token and the client is handed it directly, so no test has to go
        // through a login before it opens the dialog.
        CloudUtil::setToken(service.state().issueToken(user), service.state().users.value(user).profile);
        host.reset(ShellTest::newHost(QSize(800, 600)));
        // Parent of the dialogs and the widget that receives the success toast. The host owns it.
        opener = new QPushButton("签到", host.get());
        opener->show();
    }

    void cleanup()
    {
        // A fault left behind would hit the next test's requests. Toasts are deleted for the same
        // reason: signInShowsRewardsOnTheOpener expects exactly one on the opener.
        service.clearFaults();
        for (ToastDialog* toast : host->findChildren<ToastDialog*>()) {
            delete toast;
        }
    }

    void addExpr_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("experience");
        // The reward grows by 5 a day up to 20 on day 4, then by 10 a day up to 50 on day 7, and
        // stays there. Days below 1 give nothing.
        const QList<QPair<int, int>> table{{-1, 0}, {0, 0},  {1, 5},  {2, 10}, {3, 15}, {4, 20},
                                           {5, 30}, {6, 40}, {7, 50}, {8, 50}, {30, 50}};
        for (const auto& [day, experience] : table) {
            QTest::addRow("day %d", day) << day << experience;
        }
    }
    void addExpr()
    {
        QFETCH(int, day);
        QFETCH(int, experience);
        QCOMPARE(SignDayView::getAddExpr(day), experience);
    }

    // The expected values follow max(1, streak - 5): a streak of 6 still starts at day 1, 7 starts
    // at day 2 and 9 at day 4.
    void slotWindow_data()
    {
        QTest::addColumn<int>("streak");
        QTest::addColumn<int>("first");
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("three") << 3 << 1;
        QTest::newRow("six") << 6 << 1;
        QTest::newRow("seven") << 7 << 2;
        QTest::newRow("nine") << 9 << 4;
    }
    void slotWindow()
    {
        QFETCH(int, streak);
        QFETCH(int, first);
        QCOMPARE(SignDayView::firstShownDay(streak), first);
    }

    // A streak survives only if the last sign-in was today or yesterday: 12 days last extended two
    // days ago count as 0. A lastDaysAgo of -1 stands for a record without a date.
    void stateOfRecord_data()
    {
        QTest::addColumn<int>("lastDaysAgo");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("signedToday");
        QTest::newRow("day before yesterday") << 2 << 12 << 0 << false;
        QTest::newRow("yesterday") << 1 << 3 << 3 << false;
        QTest::newRow("today") << 0 << 7 << 7 << true;
        QTest::newRow("never") << -1 << 0 << 0 << false;
    }
    void stateOfRecord()
    {
        QFETCH(int, lastDaysAgo);
        QFETCH(int, count);
        QFETCH(int, days);
        QFETCH(bool, signedToday);
        SignIn record;
        record.setSignInDayCount(count);
        // For the "never" row the date stays unset, which has to read as no streak and not signed
        // today.
        if (lastDaysAgo >= 0) {
            record.setUpdatedAt(QDateTime::fromMSecsSinceEpoch(daysAgo(lastDaysAgo)));
        }
        const SignDialog::SignState state = SignDialog::stateOf(record, QDate::currentDate());
        QCOMPARE(state.days, days);
        QCOMPARE(state.signedToday, signedToday);
    }

    // The result column is the dialog's result code while it is still open: 1 when today's sign-in
    // is already on record, else 0.
    void stateFromService_data()
    {
        QTest::addColumn<int>("lastDaysAgo");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("broken streak") << 2 << 12 << "已签到 0 天" << "点击签到" << 0;
        QTest::newRow("yesterday") << 1 << 3 << "已签到 3 天" << "点击签到" << 0;
        QTest::newRow("today") << 0 << 7 << "已签到 7 天" << "今日已签到" << 1;
    }
    void stateFromService()
    {
        QFETCH(int, lastDaysAgo);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(int, result);
        // The record has to be in the double before the dialog opens and asks for it.
        seed(lastDaysAgo, count);
        const QPointer<SignDialog> dialog = open();
        auto* signButton = dialog->findChild<QPushButton*>("signButton");
        // The reply arrives asynchronously, hence the polling. The title is polled as well,
        // because the "today" button text is also what the dialog shows without a loaded state, as
        // stateFailureKeepsButtonOff finds.
        QTRY_COMPARE(signButton->text(), button);
        QTRY_COMPARE(dialog->findChild<QLabel*>("titleLabel")->text(), title);
        QCOMPARE(signButton->isEnabled(), result == 0);
        QCOMPARE(dialog->result(), result);
        // In the broken streak row the service still holds 12, but the day view must get the 0
        // from the title.
        QCOMPARE(dialog->signDayView()->getSignDay(), title == "已签到 0 天" ? 0 : count);
        delete dialog;
    }

    // The seeded record would allow signing in, so a disabled button can only come from the failed
    // request.
    void stateFailureKeepsButtonOff()
    {
        seed(1, 3);
        service.addFault("user/action/signInDayCount",
                         Fault::answer(DoubleReply::failure(QStringLiteral("服务繁忙"), 500)));
        const QPointer<SignDialog> dialog = open();
        QTRY_VERIFY(toastTexts(*dialog, ToastDialog::Error).size() == 1);
        auto* signButton = dialog->findChild<QPushButton*>("signButton");
        QVERIFY(!signButton->isEnabled());
        QCOMPARE(signButton->text(), QString("今日已签到"));
        delete dialog;
    }

    // The rewards land on the user's record: the home page is asked to fetch it again.
    void signInShowsRewardsOnTheOpener()
    {
        seed(1, 3);
        SocialTest::EventCounter events({EVENT_USER_DATA_REFRESH});
        const QPointer<SignDialog> dialog = open();
        auto* signButton = dialog->findChild<QPushButton*>("signButton");
        // A click on a disabled button does nothing, so the test waits for the state to load
        // first.
        QTRY_VERIFY(signButton->isEnabled());
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        QTest::mouseClick(signButton, Qt::LeftButton);
        // Checked without polling: the button goes off within the click itself, which rules out a
        // second request while the first is pending.
        QVERIFY(!signButton->isEnabled());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
        // The dialog has closed by now, so the success toast is looked for on the opener.
        const QStringList toasts = toastTexts(*opener, ToastDialog::Success);
        QCOMPARE(toasts.size(), 1);
        // Three seeded days plus today make 4. Only the start is compared, leaving the amount of
        // experience open.
        QVERIFY2(toasts.first().startsWith("签到\n签到成功，已连续签到4天\n经验 +"), qPrintable(toasts.first()));
        QCOMPARE(service.state().social.signIns.value(user).days, qint64(4));
        QCOMPARE(events.count.value(EVENT_USER_DATA_REFRESH), 1);
        delete dialog;
    }

    void signInFailureEnablesTheButton()
    {
        seed(1, 3);
        SocialTest::EventCounter events({EVENT_USER_DATA_REFRESH});
        const QPointer<SignDialog> dialog = open();
        auto* signButton = dialog->findChild<QPushButton*>("signButton");
        QTRY_VERIFY(signButton->isEnabled());
        // Added once the state has loaded, so just the sign-in itself fails. The tags in the
        // message must reach the toast unchanged.
        service.addFault("user/action/signInDay", Fault::answer(DoubleReply::failure(QStringLiteral("<b>稍后</b>"), 400)));
        QTest::mouseClick(signButton, Qt::LeftButton);
        QTRY_COMPARE(toastTexts(*dialog, ToastDialog::Error), QStringList{"签到失败\n<b>稍后</b>"});
        // Nothing was earned, so no refresh is asked for, and the dialog stays open with the
        // button on for another try.
        QCOMPARE(events.count.value(EVENT_USER_DATA_REFRESH), 0);
        QVERIFY(signButton->isEnabled());
        QVERIFY(!dialog->isHidden());
        delete dialog;
    }

    void taskList()
    {
        seed(1, 3);
        // Both tasks have a finish time, but only the first one is from today. isDone goes by the
        // date, so yesterday's writing task counts as open again.
        service.state().social.taskFinished[user] = {{DoubleSocial::SIGN_IN_TASK, daysAgo(0)},
                                                     {DoubleSocial::WRITING_TASK, daysAgo(1)}};
        const QPointer<SignDialog> dialog = open();
        // Attached before the rows are awaited, so that it can watch the model being filled; a
        // broken model rule then fails the test.
        QAbstractItemModelTester tester(dialog->taskModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(dialog->taskModel()->rowCount(), 2);
        const QDate today = QDate::currentDate();
        const QModelIndex first = dialog->taskModel()->index(0);
        // The task itself travels in Qt::UserRole. There is no display text, so a view without the
        // delegate would have nothing to draw.
        QCOMPARE(first.data(Qt::UserRole + 1).toInt(), -1);
        QVERIFY(!first.data(Qt::DisplayRole).isValid());
        QVERIFY(TaskListDelegate::isDone(first.data(Qt::UserRole).value<TaskMsg>(), today));
        QVERIFY(!TaskListDelegate::isDone(dialog->taskModel()->index(1).data(Qt::UserRole).value<TaskMsg>(), today));
        delete dialog;

        // A second dialog is needed because the first has already loaded its tasks. The failed
        // request must leave the list empty.
        service.addFault("user/action/taskList", Fault::answer(DoubleReply::failure(QStringLiteral("无任务"), 500)));
        const QPointer<SignDialog> failed = open();
        QTRY_COMPARE(toastTexts(*failed, ToastDialog::Error), QStringList{"获取任务失败，无任务"});
        QCOMPARE(failed->taskModel()->rowCount(), 0);
        delete failed;
    }

private:
    // Replaces whatever an earlier test left for the user. The middle time is fixed at thirty days
    // back, so just the count and the last sign-in vary.
    void seed(int lastDaysAgo, int count)
    {
        service.state().social.signIns[user] = {count, daysAgo(30), daysAgo(lastDaysAgo)};
    }

    // Shows the dialog without blocking, so the test can go on driving it. The caller deletes it,
    // since the opener lives on through the whole class.
    SignDialog* open()
    {
        auto* dialog = new SignDialog(opener);
        dialog->show();
        return dialog;
    }

    // Declared before the host: members are destroyed in reverse order, so the widgets go before
    // the service they talk to.
    ServiceDouble service;
    qint64 user = 0;
    std::unique_ptr<QWidget> host;
    QPushButton* opener = nullptr;
};

QTEST_MAIN(TestSignDialog)
#include "tst_signdialog.moc"
