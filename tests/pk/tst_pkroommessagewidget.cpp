// The floating room summary window: where it stands (on the screens, first shown, restored),
// what it shows of the stored room as room events arrive, and its chat counter.
#include "pkroomtest.h"

#include "core/gvsettings.h"
#include "pk/pkroommessagewidget.h"
#include "pk/pkroomuserlistmodel.h"
#include "pksession/pkutil.h"
#include "store/chat/onechat.h"
#include "widgets/svgtoolbutton.h"

#include <QGuiApplication>
#include <QListView>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace PkTest;

namespace {

constexpr qint64 ME = 21;

// Finds a label by its object name, giving null when no child has it. Callers use the result at
// once, so the names passed here must stay in step with those the window gives its labels.
QLabel* label(const QWidget& window, const char* name)
{
    return window.findChild<QLabel*>(name);
}

// Reads the ids from the model behind the list view, row by row, so comparing the result checks
// the order of the members as well as who is present.
QList<qint64> shownMembers(const QWidget& window)
{
    QList<qint64> ids;
    const QAbstractItemModel* model = window.findChild<QListView*>("userListView")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        ids << model->index(row, 0).data(Qt::UserRole).value<PkUser>().id();
    }
    return ids;
}

} // namespace

class TestPkRoomMessageWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { signInLocal(ME); }
    // Runs after each test and each data row. The stored room is reached through PkUtil's static
    // functions and outlives any one window, so without the reset the next case would start inside
    // the previous room.
    void cleanup() { PkUtil::resetPkRoom(); }

    // The window is 220 by 300. The upper limits use the last pixel of a screen: on the left one x
    // stops at 1919 - 220 = 1699 and y at 1039 - 300 = 739. With the right screen present x may
    // reach 3199 - 220 = 2979, so 1800 stays as it is, while the point off that screen gets y =
    // 1023 - 300 = 723. The lower limit is 0 on both axes.
    void moveToAllVisible_data()
    {
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("expected");
        const QRect left(0, 0, 1920, 1040);
        const QRect right(1920, 0, 1280, 1024);
        QTest::newRow("inside") << QPoint(100, 100) << QList<QRect>{left} << QPoint(100, 100);
        QTest::newRow("past the right edge") << QPoint(1800, 100) << QList<QRect>{left} << QPoint(1699, 100);
        QTest::newRow("below") << QPoint(100, 900) << QList<QRect>{left} << QPoint(100, 739);
        QTest::newRow("left and above") << QPoint(-50, -20) << QList<QRect>{left} << QPoint(0, 0);
        QTest::newRow("on a screen that is gone") << QPoint(3000, 500) << QList<QRect>{left} << QPoint(1699, 500);
        QTest::newRow("across two screens") << QPoint(1800, 100) << QList<QRect>{left, right} << QPoint(1800, 100);
        QTest::newRow("off the right screen") << QPoint(3100, 900) << QList<QRect>{left, right} << QPoint(2979, 723);
        QTest::newRow("second screen's offset is no lower bound")
            << QPoint(1900, 10) << QList<QRect>{QRect(1920, 0, 1280, 1024)} << QPoint(1900, 10);
    }
    void moveToAllVisible()
    {
        QFETCH(QPoint, p);
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, expected);
        QCOMPARE(PkRoomMessageWidget::moveToAllVisible(p, QSize(220, 300), screens), expected);
    }

    // Without a saved place the window opens at the right edge, vertically centred; its
    // place is saved on closing and comes back, pulled onto the screen, next time.
    void placement()
    {
        // An empty value stands for no saved place, so the first window takes the default position
        // whatever was stored before.
        GvSettings::setAppSetting(QStringLiteral("PkRoomMessageWidget"), QStringLiteral("windowGeometry"), QByteArray());
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        {
            PkRoomMessageWidget window(PkUtil::session());
            window.show();
            // The window's width is taken off the available width, and 150 is half its height of
            // 300.
            QCOMPARE(window.pos(), QPoint(available.width() - 220, available.height() / 2 - 150));
            // Puts the window 500 pixels past the right edge before closing, so the next window
            // has something to correct. The y of 40 is already valid and must come back unchanged,
            // which shows that only the offending axis is moved.
            window.move(available.width() + 500, 40);
            window.close();
        }
        QVERIFY(!GvSettings::getAppSetting(QStringLiteral("PkRoomMessageWidget"), QStringLiteral("windowGeometry"))
                     .toByteArray()
                     .isEmpty());
        PkRoomMessageWidget window(PkUtil::session());
        window.show();
        QVERIFY(available.contains(window.geometry()));
        QCOMPARE(window.y(), 40);
    }

    // A drag anywhere on the window moves it, but never past the screen's edge.
    void drag()
    {
        PkRoomMessageWidget window(PkUtil::session());
        window.show();
        window.move(100, 100);
        QLabel* title = label(window, "titleLabel");
        const QPoint grip = title->rect().center();
        QTest::mousePress(title, Qt::LeftButton, {}, grip);
        QTest::mouseMove(title, grip + QPoint(30, 20));
        // Polls while events are processed, so the check does not rely on the move having been
        // handled when mouseMove returns. The pointer went 30 right and 20 down, taking the window
        // from (100, 100) to (130, 120).
        QTRY_COMPARE(window.pos(), QPoint(130, 120));
        QTest::mouseMove(title, grip + QPoint(-500, -500));
        QTRY_COMPARE(window.pos(), QPoint(0, 0));
        QTest::mouseRelease(title, Qt::LeftButton, {}, grip);
        // With the button released the drag is over, so this pointer movement must leave the
        // window in the corner.
        QTest::mouseMove(title, grip + QPoint(40, 40));
        QCOMPARE(window.pos(), QPoint(0, 0));
    }

    // The room type picks both the name and the unit of the target: 0 and 2 count words, 1 and 3
    // count minutes. Types 2 and 3 are called locked, but that is separate from isLock, which
    // alone decides the lock label; the rows mix the two to keep them apart. An equipment limit of
    // 0 shows both device labels, 1 only the phone and 2 only the computer.
    void roomShown_data()
    {
        QTest::addColumn<int>("pkType");
        QTest::addColumn<int>("equipmentLimit");
        QTest::addColumn<bool>("isLock");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("computer");
        QTest::addColumn<bool>("phone");
        QTest::newRow("words, any device") << 0 << 0 << false << "字数房" << "目标3000字" << true << true;
        QTest::newRow("time, computers, locked") << 1 << 2 << true << "时间房" << "目标3000分钟" << true << false;
        QTest::newRow("locked words, phones") << 2 << 1 << false << "锁定字数房" << "目标3000字" << false << true;
        QTest::newRow("locked time") << 3 << 0 << false << "锁定时间房" << "目标3000分钟" << true << true;
    }
    void roomShown()
    {
        QFETCH(int, pkType);
        QFETCH(int, equipmentLimit);
        QFETCH(bool, isLock);
        QFETCH(QString, type);
        QFETCH(QString, target);
        QFETCH(bool, computer);
        QFETCH(bool, phone);
        // The window is open before any room is stored, so the texts can only come from its
        // reaction to setPkRoom. It also has to be shown, because isVisible is false for every
        // child of a hidden window.
        PkRoomMessageWidget window(PkUtil::session());
        window.show();
        PkRoom entered = room(ME, {{ME, "我"}, {31, "甲"}}, false, pkType);
        entered.setEquipmentLimit(equipmentLimit);
        entered.setIsLock(isLock);
        PkUtil::setPkRoom(entered);
        // The number 1001, the target of 3000 and the ten places are not set in this test; they
        // come with the room that the room() helper builds.
        QCOMPARE(label(window, "roomNoLabel")->text(), QStringLiteral("房间号：1001"));
        QCOMPARE(label(window, "roomTypeLabel")->text(), type);
        QCOMPARE(label(window, "roomTargetLabel")->text(), target);
        QCOMPARE(label(window, "userCountLabel")->text(), QStringLiteral("2/10"));
        QCOMPARE(label(window, "roomStatusLabel")->text(), QStringLiteral("等待中"));
        QCOMPARE(label(window, "computerLabel")->isVisible(), computer);
        QCOMPARE(label(window, "phoneLabel")->isVisible(), phone);
        QCOMPARE(label(window, "lockLabel")->isVisible(), isLock);
        QVERIFY(!label(window, "roomTimeLabel")->isVisible());
        QCOMPARE(shownMembers(window), (QList<qint64>{ME, 31}));
    }

    // A start shows the minutes and orders the members by count; counts reorder them; the
    // finish hides the minutes again.
    void contest()
    {
        PkRoomMessageWidget window(PkUtil::session());
        window.show();
        PkUtil::setPkRoom(room(ME, {{ME, "我"}, {31, "甲"}, {32, "乙"}}, false));
        QCOMPARE(shownMembers(window), (QList<qint64>{ME, 31, 32}));

        PkRoom started = room(ME, {{ME, "我", 10}, {31, "甲", 5}, {32, "乙", 40}}, true);
        // 130 seconds are two full minutes and ten seconds; the text drops the remainder, and 50
        // seconds are left before it would change to 3.
        started.setStartTime(QDateTime::currentDateTime().addSecs(-130));
        PkUtil::setPkRoom(started);
        QCOMPARE(label(window, "roomStatusLabel")->text(), QStringLiteral("拼字中"));
        QVERIFY(label(window, "roomTimeLabel")->isVisible());
        QCOMPARE(label(window, "roomTimeLabel")->text(), QStringLiteral("已进行 2 分钟"));
        // Counts of 40, 10 and 5 put member 32 first, then the user, then 31.
        QCOMPARE(shownMembers(window), (QList<qint64>{32, ME, 31}));

        // The msg field is itself a JSON text, not a nested object. It raises member 31 from 5 to
        // 90, ahead of 40 and 10, so that member moves from last place to first.
        PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{{"type", 208}, {"msg", R"({"id":31,"count":90})"}}));
        QTRY_COMPARE(shownMembers(window), (QList<qint64>{31, 32, ME}));

        // A start time ahead of this clock shows 0 minutes.
        PkUtil::pkRoom().setStartTime(QDateTime::currentDateTime().addSecs(300));
        // The start time was changed directly in the stored room, without going through setPkRoom,
        // so the text is refreshed by an explicit call.
        window.updateStartedTimeText();
        QCOMPARE(label(window, "roomTimeLabel")->text(), QStringLiteral("已进行 0 分钟"));

        // Works on a copy and stores it again, so the end of the contest reaches the window by the
        // same route as its start.
        PkRoom finished = PkUtil::pkRoom();
        finished.setIsStart(false);
        PkUtil::setPkRoom(finished);
        QVERIFY(!label(window, "roomTimeLabel")->isVisible());
        QCOMPARE(label(window, "roomStatusLabel")->text(), QStringLiteral("等待中"));
    }

    void chatCounter()
    {
        // Here the room is stored before the window exists, the reverse of the other room tests.
        PkUtil::setPkRoom(room(ME, {{ME, "我"}, {31, "甲"}}, false));
        PkRoomMessageWidget window(PkUtil::session());
        QSignalSpy wanted(&window, &PkRoomMessageWidget::chatWindowWanted);
        window.show();
        auto* arrow = window.findChild<SvgToolButton*>("openPkRoomWindowButton");
        // The other members' lines count; the user's own and the status lines do not.
        for (int i = 0; i < 3; ++i) {
            PkUtil::session()->onNoticeReceive(PkNotice(QJsonObject{{"type", 206}, {"msg", "写到哪了？"}, {"fromUserId", 31}}));
        }
        // This line carries the user's own id and the next one is a Toast, so the counter must
        // stay at the three received above.
        PkUtil::appendChat(OneChat::Text, ME, QStringLiteral("第三章"));
        PkUtil::appendChat(OneChat::Toast, 0, QStringLiteral("用户【甲】已准备"));
        QCOMPARE(window.unreadChatCount(), 3);
        QVERIFY(arrow->isShowRedPoint());
        // Incoming lines only raise the counter and the red point; asking for the chat window is
        // left to the click.
        QCOMPARE(wanted.size(), 0);
        // One click has to do three things: reset the counter, clear the red point and emit the
        // request exactly once.
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(window.unreadChatCount(), 0);
        QVERIFY(!arrow->isShowRedPoint());
        QCOMPARE(wanted.size(), 1);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a source
// file, not a header.
QTEST_MAIN(TestPkRoomMessageWidget)
#include "tst_pkroommessagewidget.moc"
