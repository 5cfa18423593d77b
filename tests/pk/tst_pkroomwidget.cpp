// The PK page against the service double: the page size, the grid, paging without
// duplicates (one request at a time), refresh, the empty state and failures, and the join
// flows with their prompts and refusals.
#include "pktest.h"

#include "pk/createpkroomdialog.h"
#include "pk/pkroomlistmodel.h"
#include "pk/pkroompage.h"
#include "pk/pkroomwidget.h"
#include "pksession/pkutil.h"
#include "shell/emptydialog.h"
#include "shell/mainpage.h"
#include "store/cache/cachemanager.h"
#include "shell/loadingdialog.h"
#include "widgets/svgtoolbutton.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QScrollBar>

using namespace PkTest;

// The service and the host window live for the whole run, while the page is made by showPage()
// inside a test and deleted in cleanup(). Whatever a test leaves in the service, in PkUtil or on
// the host would be seen by the next row, so cleanup() resets all three.
class TestPkRoomWidget : public QObject
{
    Q_OBJECT

private slots:
    // The service has to be running before an account can sign in to it. The owner is a second
    // account, so the rooms that the tests add belong to someone other than the signed-in user.
    void initTestCase()
    {
        qInstallMessageHandler(customMessageHandler);
        ShellTest::useFixedFont();
        QVERIFY(startService(service));
        owner = service.state().addUser("owner@gavro.test", "pw", QJsonObject{{"name", "房主"}});
        user = signInAs(service, "作者");
        host.reset(ShellTest::newHost(QSize(1000, 700)));
    }

    // Request counts are compared exactly, so what the sign-in or an earlier row sent must not be
    // in the list.
    void init() { service.requests.clear(); }

    // Runs after each data row, also after a failed one. The page goes first, so that it is no
    // longer there to react when the session's room is reset. It may be null for tests that show
    // no page, which delete accepts. Toasts sitting on the shared host are removed because later
    // rows compare the exact list of them.
    void cleanup()
    {
        delete page;
        page = nullptr;
        service.clearFaults();
        service.state().pkRooms.clear();
        PkUtil::resetPkRoom();
        qDeleteAll(host->findChildren<ToastDialog*>());
    }

    // The expected counts fit four rooms for each full 100 pixels of height: 1080 gives 10 * 4 =
    // 40. The 1199 row pins the rounding down, 11 * 4 = 44, where rounding up would give 48.
    void pageSize_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("count");
        QTest::newRow("900") << 900 << 36;
        QTest::newRow("1080") << 1080 << 40;
        QTest::newRow("1440") << 1440 << 56;
        QTest::newRow("1199") << 1199 << 44;
    }
    void pageSize()
    {
        QFETCH(int, height);
        QFETCH(int, count);
        QCOMPARE(PkRoomWidget::pageSize(height), count);
    }

    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 900 << 1;
        QTest::newRow("two") << 1300 << 2;
    }
    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        // The host is resized before showPage() because the page copies the host's size when it is
        // made.
        host->resize(width, 700);
        showPage();
        QListView* view = list();
        // A column needs 420 pixels of list width and the division drops the rest. The host is
        // wider than the list, so 900 leaves room for one column and 1300 for two.
        QCOMPARE(view->contentsRect().width() / 420, columns);
        QCOMPARE(view->gridSize(), QSize(view->childrenRect().width() / columns - 10, 100));
        // The host is shared, so the size that the other tests expect is put back.
        host->resize(1000, 700);
    }

    // Pages follow each other at offset = rooms listed, one request at a time, with no
    // room twice; a refresh starts again at 0.
    void pagingWithoutDuplicates()
    {
        // The page size depends on the screen the test runs on, so it is computed here instead of
        // written down. Five rooms more than that make a second page that is only partly filled.
        const int perPage = PkRoomWidget::pageSize(QGuiApplication::primaryScreen()->geometry().height());
        for (int i = 0; i < perPage + 5; ++i) {
            addRoom(service, owner);
        }
        showPage();
        QAbstractItemModelTester tester(list()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list()->model()->rowCount(), perPage);
        // The second call arrives while the first is still loading and has to be dropped. Together
        // with the load made by showPage() that leaves two requests, the second at offset perPage.
        page->loadPkRoomList();
        page->loadPkRoomList();
        QTRY_VERIFY(!page->findChild<LoadingDialog*>() && refreshButton()->isEnabled());
        QCOMPARE(list()->model()->rowCount(), perPage + 5);
        const QList<DoubleRequest> asked = requestsOf(service, "pk/action/getPkRooms");
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.at(0).queryItems().value("offset"), "0");
        QCOMPARE(asked.at(0).queryItems().value("count"), QString::number(perPage));
        QCOMPARE(asked.at(1).queryItems().value("offset"), QString::number(perPage));
        // A set drops repeated ids, so a room listed twice would make it smaller than the row
        // count.
        QSet<qint64> ids;
        for (int row = 0; row < list()->model()->rowCount(); ++row) {
            ids.insert(list()->model()->index(row, 0).data(Qt::UserRole).value<PkRoom>().id());
        }
        QCOMPARE(ids.size(), perPage + 5);
        // The owners went to the profile cache, for the tiles' heads.
        QCOMPARE(CacheManager::getInstance()->getUserCache(owner)->name(), "房主");

        // The end of the list asks for more.
        QTRY_VERIFY(list()->verticalScrollBar()->maximum() > 0);
        list()->verticalScrollBar()->setValue(list()->verticalScrollBar()->maximum());
        // The offset is the number of rooms listed, perPage + 5, and not a multiple of the page
        // size. No rooms are left there, so this request adds no rows.
        QTRY_COMPARE(requestsOf(service, "pk/action/getPkRooms").size(), 3);
        QCOMPARE(requestsOf(service, "pk/action/getPkRooms").at(2).queryItems().value("offset"),
                 QString::number(perPage + 5));
        // A disabled button ignores clicks, so the load has to end before the refresh is clicked.
        QTRY_VERIFY(refreshButton()->isEnabled());

        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(requestsOf(service, "pk/action/getPkRooms").size(), 4);
        QCOMPARE(requestsOf(service, "pk/action/getPkRooms").last().queryItems().value("offset"), "0");
        // The refresh replaces the list: one page remains, not the earlier rooms with another page
        // added.
        QTRY_COMPARE(list()->model()->rowCount(), perPage);
    }

    void emptyAndFailure()
    {
        // The page loads as soon as it is shown, so the fault has to be in place before
        // showPage().
        service.addFault("pk/action/getPkRooms", Fault::answer(DoubleReply::failure("服务器维护中", 500)));
        showPage();
        QCOMPARE(toasts(leftWidget()), QStringList{"2:获取房间列表失败，服务器维护中"});
        QVERIFY(emptyState() && emptyState()->isVisible());

        // An ok reply without rooms keeps the empty state; the next load with rooms ends it.
        service.clearFaults();
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(refreshButton()->isEnabled());
        QVERIFY(emptyState() && emptyState()->isVisible());
        addRoom(service, owner);
        QTest::mouseClick(refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(refreshButton()->isEnabled());
        QTRY_VERIFY(!emptyState());
        QCOMPARE(list()->model()->rowCount(), 1);
    }

    // What a click on a tile leads to.
    void clickTile_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("entered");
        // prompts and entered vary independently. A wrong password followed by the right one gives
        // two prompts and one entry, a cancelled prompt gives one prompt and no entry, and a
        // refusal by the service gives neither. The null QString is the answer of the cancelled
        // row.
        QTest::addColumn<QString>("refusal"); // the service's answer to the join, when it refuses
        QTest::addColumn<QStringList>("toasts");
        const QStringList none;
        QTest::newRow("started: nothing") << true << "" << QStringList() << 0 << 0 << "" << none;
        QTest::newRow("open room") << false << "" << QStringList() << 0 << 1 << "" << none;
        QTest::newRow("locked, right password") << false << "abc123" << QStringList{"abc123"} << 1 << 1 << "" << none;
        QTest::newRow("locked, wrong then right")
            << false << "abc123" << QStringList{"abc999", "abc123"} << 2 << 1 << "" << none;
        QTest::newRow("locked, cancelled") << false << "abc123" << QStringList{QString()} << 1 << 0 << "" << none;
        QTest::newRow("refused") << false << "" << QStringList() << 0 << 0 << "拼字房间人数已满"
                                 << QStringList{"2:加入拼字房间失败，拼字房间人数已满"};
    }
    void clickTile()
    {
        QFETCH(bool, started);
        QFETCH(QString, password);
        QFETCH(QStringList, answers);
        QFETCH(int, prompts);
        QFETCH(int, entered);
        QFETCH(QString, refusal);
        QFETCH(QStringList, toasts);
        if (!refusal.isEmpty()) {
            service.addFault("pk/action/enterPkRoom", Fault::answer(DoubleReply::failure(refusal, 400)));
        }
        const qint64 roomId = addRoom(service, owner, started, password);
        showPage();
        EventLog events({});
        QStringList asked;
        // Set up before the click, so that the answers are ready when the password prompt opens.
        // The texts of the prompts are collected in asked.
        answerDialogs(this, host.get(), answers, &asked);
        const QRect tile = list()->visualRect(list()->model()->index(0, 0));
        // Item views take mouse events on their viewport, and visualRect() is in viewport
        // coordinates.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
        QTRY_VERIFY(!host->findChild<LoadingDialog*>());
        QTRY_COMPARE(asked.size(), prompts);
        for (const QString& prompt : asked) {
            QCOMPARE(prompt, QStringLiteral("加入拼字房间(%1)需要密码，请输入").arg(roomId));
        }
        QTRY_COMPARE(events.entered, entered);
        expectToasts(toasts);
        const auto shownRoom = [this] { return list()->model()->index(0, 0).data(Qt::UserRole).value<PkRoom>(); };
        if (entered) {
            QCOMPARE(events.enteredRoom.id(), roomId);
            QVERIFY(PkUtil::isStayingRoom());
            // The tile counts the user in at once, then follows the session's room.
            QCOMPARE(shownRoom().nowLen(), 2);
            PkRoom changed = PkUtil::pkRoom();
            changed.setNowLen(3);
            PkUtil::setPkRoom(changed);
            QCOMPARE(shownRoom().nowLen(), 3);
        } else {
            QCOMPARE(shownRoom().nowLen(), 1);
        }
        // A started room is turned away on the page itself, before a request is sent.
        if (started) {
            QVERIFY(requestsOf(service, "pk/action/enterPkRoom").isEmpty());
        }
    }

    // "加入房间": the number prompt, its refusals, and the refusal while in a room.
    void joinByNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<QString>("toast");
        // All three malformed numbers have six characters, so a length check would let them
        // through: 000000 is numeric but zero, abcdef is no number, and -12345 parses but is
        // negative. 999999 is well formed, so it reaches the service and is refused there.
        QTest::newRow("000000") << "000000" << false << "请输入正确的房间号";
        QTest::newRow("abcdef") << "abcdef" << false << "请输入正确的房间号";
        QTest::newRow("-12345") << "-12345" << false << "请输入正确的房间号";
        QTest::newRow("unknown room") << "999999" << false << "加入拼字房间失败，拼字房间不存在";
        QTest::newRow("in a room") << "" << true << "您已加入拼字房间，不能重复加入";
    }
    void joinByNumber()
    {
        QFETCH(QString, number);
        QFETCH(bool, inRoom);
        QFETCH(QString, toast);
        showPage();
        if (inRoom) {
            PkUtil::setPkRoom(PkRoom(QJsonObject{{"id", 100999}}));
        }
        QStringList asked;
        answerDialogs(this, host.get(), inRoom ? QStringList() : QStringList{number}, &asked);
        QTest::mouseClick(page->findChild<SvgToolButton*>("enterRoomButton"), Qt::LeftButton);
        QTRY_COMPARE(toasts(host.get()), QStringList{"2:" + toast});
        QCOMPARE(asked, inRoom ? QStringList() : QStringList{"请输入房间号"});
        // One request for the well-formed number and none for the others shows that the refusals
        // happen before the service is asked.
        QCOMPARE(requestsOf(service, "pk/action/enterPkRoom").size(), number == "999999" ? 1 : 0);
    }

    // An invitation to a locked room goes to the service with its password, unasked.
    void invitation_data()
    {
        QTest::addColumn<QString>("carried");
        // The value -1 marks the row whose invitation names no room; it makes the test build id 0
        // with no lock. Otherwise this is the number of password prompts: 0 when the carried
        // password is accepted or the room is gone, 1 when the password is stale.
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("closed"); // the room was closed before the join
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("right password") << "abc123" << 0 << false << QStringList();
        QTest::newRow("stale password") << "zzz999" << 1 << false << QStringList();
        QTest::newRow("no room") << "" << -1 << false << QStringList();
        QTest::newRow("room closed") << "abc123" << 0 << true << QStringList{"2:加入拼字房间失败，拼字房间不存在"};
    }
    void invitation()
    {
        QFETCH(QString, carried);
        QFETCH(int, prompts);
        QFETCH(bool, closed);
        QFETCH(QStringList, toasts);
        // The room is created even for the closed row, which then removes it, so that the
        // invitation carries an id that did exist.
        const qint64 roomId = addRoom(service, owner, false, "abc123");
        if (closed) {
            service.state().pkRooms.remove(roomId);
        }
        showPage();
        EventLog events({});
        QStringList asked;
        answerDialogs(this, host.get(), prompts > 0 ? QStringList{"abc123"} : QStringList(), &asked);
        // An invitation whose text named no room carries id 0: nothing happens.
        PkRoom invited(QJsonObject{{"id", prompts < 0 ? 0 : roomId}, {"isLock", prompts >= 0}, {"password", carried}});
        // The event carries a pointer to a local. invited lives until the test function returns,
        // which covers the waiting below.
        Bus::post<EVENT_PK_JOIN_ROOM>(&invited);
        if (prompts < 0) {
            QVERIFY(!host->findChild<BaseDialog*>());
            QVERIFY(requestsOf(service, "pk/action/enterPkRoom").isEmpty());
            return;
        }
        // Having no loading dialog is also true before the join begins, so the request is waited
        // for as well.
        QTRY_VERIFY(!host->findChild<LoadingDialog*>() && !requestsOf(service, "pk/action/enterPkRoom").isEmpty());
        QTRY_COMPARE(events.entered, closed ? 0 : 1);
        expectToasts(toasts);
        QCOMPARE(asked.size(), prompts);
        // The first request carries the invitation's own password even when it is stale. The user
        // is asked after the service has refused it.
        QCOMPARE(requestsOf(service, "pk/action/enterPkRoom").first().form().value("password"), carried);
    }

    // Waiting tiles take the pointing cursor under the mouse; started ones do not.
    void hoverCursor()
    {
        addRoom(service, owner, true);
        addRoom(service, owner, false);
        showPage();
        QListView* view = list();
        // Newest first: the waiting room, then the started one.
        const QPoint waiting = view->visualRect(view->model()->index(0, 0)).center();
        const QPoint started = view->visualRect(view->model()->index(1, 0)).center();
        // The waiting tile comes first. The arrow is the default cursor, so testing the started
        // tile first would pass even if hovering did nothing; in this order the cursor has to be
        // changed and then put back.
        QTest::mouseMove(view->viewport(), waiting);
        QTRY_COMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(view->viewport(), started);
        QTRY_COMPARE(view->cursor().shape(), Qt::ArrowCursor);
    }

    // "创建房间" runs the creation dialog; the created room is entered and the panel shows it.
    void createRoom()
    {
        showPage();
        EventLog events({});
        // The click below returns once the dialog has closed, so the code that operates the dialog
        // is queued beforehand and runs inside the dialog's event loop. It waits until the dialog
        // is visible before creating the room.
        QTimer::singleShot(0, this, [this] {
            QTRY_VERIFY(host->findChild<CreatePkRoomDialog*>() && host->findChild<CreatePkRoomDialog*>()->isVisible());
            host->findChild<CreatePkRoomDialog*>()->createRoom();
        });
        QTest::mouseClick(page->findChild<SvgToolButton*>("createRoomButton"), Qt::LeftButton);
        // The click has returned with the room already entered, so no waiting is needed here.
        QCOMPARE(events.entered, 1);
        QVERIFY(!host->findChild<CreatePkRoomDialog*>());
        QVERIFY(PkUtil::isStayingRoom());
        QCOMPARE(PkUtil::pkRoom().userId(), user);
        QCOMPARE(page->findChild<QLabel*>("roomTitleLabel")->text(), "作者的拼字房间");
    }

    // The home page's "开房拼字" shows the page once it is registered.
    void homePage()
    {
        registerPkRoom();
        MainPage home(host.get());
        QVERIFY(qobject_cast<PkRoomWidget*>(home.page(ShellPages::PkRoom)));
        // The registration outlives this test, so an empty maker takes its place.
        ShellPages::setHomePage(ShellPages::PkRoom, ShellPages::PageMaker());
    }

private:
    // The toasts over the page once a join has been answered: none is read at once (a toast
    // closes itself after 4 s), a refusal's is waited for.
    void expectToasts(const QStringList& expected)
    {
        if (expected.isEmpty()) {
            QCOMPARE(PkTest::toasts(host.get()), expected);
        } else {
            QTRY_COMPARE(PkTest::toasts(host.get()), expected);
        }
    }

    // Returns once the refresh button is enabled, which means that the first load has ended. Tests
    // rely on this: they add rooms and faults before calling it and can read the list straight
    // afterwards. The page is a child of the host, but cleanup() deletes it.
    void showPage()
    {
        page = new PkRoomWidget(host.get());
        page->resize(host->size());
        page->show();
        QTRY_VERIFY(refreshButton()->isEnabled());
    }
    QListView* list() const { return page->findChild<QListView*>("roomListView"); }
    QWidget* leftWidget() const { return page->findChild<QWidget*>("leftWidget"); }
    SvgToolButton* refreshButton() const { return page->findChild<SvgToolButton*>("refreshButton"); }
    // Null while there is no empty state, which is why callers test the pointer before asking
    // whether it is visible.
    EmptyDialog* emptyState() const { return leftWidget()->findChild<EmptyDialog*>(); }

    // Members are destroyed in reverse order, so the host and the widgets on it go before the
    // service they talk to.
    ServiceDouble service;
    qint64 owner = 0;
    qint64 user = 0;
    std::unique_ptr<QWidget> host;
    PkRoomWidget* page = nullptr;
};

QTEST_MAIN(TestPkRoomWidget)
#include "tst_pkroomwidget.moc"
