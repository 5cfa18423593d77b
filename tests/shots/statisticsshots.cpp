// Renders the home page's writing page (bookshelf, latest book, today's figures and the
// month's curve) and the daily sign-in dialog with its tasks in both skins to PNG files.
#include "tests/shots/shots.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/service/servicetest.h"

#include "bookshelf/mywritewidget.h"
#include "social/signdialog.h"
#include "social/tasklistdelegate.h"
#include "bookshelf/writetrendwidget.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "shell/loadingdialog.h"
#include "store/records/writerecordmanager.h"

#include <QDir>
#include <QPushButton>

using namespace ShelfTest;

// Pictures two widgets that depend on the current date, so their data is laid out relative to
// today. The writing page reads local books and writing records, while the sign-in dialog asks a
// service double that lives only as long as its slot. Each slot seeds its data once and then, for
// each skin, changes the skin, builds a new host, waits for loading to end and saves the host's
// picture. Both return to the default skin at the end.
class StatisticsShots : public QObject
{
    Q_OBJECT
private slots:
    void writingPage();
    void signDialog();
};

// The page over two books and a month of writing records.
void StatisticsShots::writingPage()
{
    useTestKey();
    ShellTest::useFixedFont();
    // The same USER the records below are inserted for.
    PanelTest::signIn(USER, true);
    QVERIFY(!makeBook("a0", "长夜将明", "", 30, 1).isEmpty());
    QVERIFY(!makeBook("a1", "山海旧事", "", 10, 4).isEmpty());
    WriteRecordManager* records = WriteRecordManager::getInstance();
    const QDate today = QDate::currentDate();
    // Goes from today back to the first of the month: on the 12th, day runs from 0 to 11 and
    // reaches the 1st.
    for (int day = 0; day < today.day(); ++day) {
        const QDateTime at(today.addDays(-day), QTime(9, 0));
        // The records' clock is set to nine o'clock of the day in question before each insert, so
        // that the record falls on that day. The time is captured by value, as the clock outlives
        // this pass of the loop.
        records->setClock([at] { return at; });
        // Uneven but repeatable word counts between 800 and 3299: 800, 1533, 2266, 2999, then 1232
        // as 2932 wraps at 2500.
        QVERIFY(records->insert(USER, 800 + (day * 733) % 2500, 1500000 + day * 1000, 0, false));
    }
    // The manager is shared, and its clock now stands at the first of the month; without this the
    // page would take that day for today.
    records->setClock([] { return QDateTime::currentDateTime(); });
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(PanelTest::newHost(QSize(1000, 700)));
        auto* page = new MyWriteWidget(host.get());
        page->resize(host->size());
        page->show();
        QTRY_VERIFY(!page->findChild<LoadingDialog*>());
        // Checked only after loading has ended, so that the month's curve has its data.
        page->findChild<QPushButton*>(QStringLiteral("month"))->setChecked(true);
        QTest::qWait(100);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("mywrite-%1.png").arg(name))));
    }
    SkinManager::ChangeSkin(QString());
}

// The dialog of a user who signed in yesterday for the ninth day in a row; one task done.
void StatisticsShots::signDialog()
{
    ShellTest::useFixedFont();
    ServiceDouble service;
    QVERIFY(startService(service));
    const qint64 user = service.state().addUser("writer@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    CloudUtil::setToken(service.state().issueToken(user), service.state().users.value(user).profile);
    const qint64 yesterday = QDateTime::currentDateTime().addDays(-1).toMSecsSinceEpoch();
    // Nine days in a row, the last of them yesterday; today is still open, which is what enables
    // the sign button awaited below. 86400000 is one day in milliseconds.
    service.state().social.signIns[user] = {9, yesterday - 86400000LL * 9, yesterday};
    // Finished at the present moment, so the task counts as done today.
    service.state().social.taskFinished[user] = {{DoubleSocial::WRITING_TASK, QDateTime::currentMSecsSinceEpoch()}};
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(PanelTest::newHost(QSize(640, 560)));
        auto* opener = new QPushButton(QStringLiteral("签到"), host.get());
        opener->show();
        // A QPointer turns null if the dialog is destroyed early, and the delete below then does
        // nothing.
        QPointer<SignDialog> dialog = new SignDialog(opener);
        dialog->show();
        // Waits for the sign-in state to arrive from the service.
        QTRY_VERIFY(dialog->findChild<QPushButton*>(QStringLiteral("signButton"))->isEnabled());
        // Both tasks must be listed, the finished one and the open one.
        QTRY_COMPARE(dialog->taskModel()->rowCount(), 2);
        QTest::qWait(50);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("signdialog-%1.png").arg(name))));
        delete dialog;
    }
    SkinManager::ChangeSkin(QString());
}

GV_SHOTS(StatisticsShots)
#include "statisticsshots.moc"
