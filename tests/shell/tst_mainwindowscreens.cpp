// MainWindow on small screens: the offscreen platform runs with four screens, the first
// (where new windows go) 1366 x 768, then 1024 x 700, 1920 x 1080 and another 1366 x 768
// away from the point 0, 0 (where a frame may stand above or left of its screen). Also
// where questions and the PK room chat window open beside the floating room summary window.
#include "core/gvsettings.h"
#include "pk/pkconnectionwidget.h"
#include "pk/pkroomchatwindow.h"
#include "pk/pkroommessagewidget.h"
#include "pksession/pkroommark.h"
#include "pksession/pksession.h"
#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "service/pkrecords.h"
#include "shell/basedialog.h"
#include "shell/gvdialog.h"
#include "shell/gvwindow.h"
#include "shell/mainwindow.h"
#include "shell/visiblearea.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace {

const QList<QRect> SCREENS = {QRect(0, 0, 1366, 768), QRect(1366, 0, 1024, 700), QRect(2390, 0, 1920, 1080),
                               QRect(4310, 100, 1366, 768)};

// The offscreen platform's configuration naming these screens; false when it cannot be written.
bool configureScreens(const QString& path)
{
    QJsonArray screens;
    // The platform orders its screens by name, and the first is the primary one.
    char order = 'a';
    for (const QRect& rect : SCREENS) {
        screens.append(QJsonObject{{"name", QStringLiteral("%1-%2x%3").arg(QChar(order++)).arg(rect.width()).arg(rect.height())},
                                   {"x", rect.x()},
                                   {"y", rect.y()},
                                   {"width", rect.width()},
                                   {"height", rect.height()},
                                   {"logicalDpi", 96},
                                   {"dpr", 1}});
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson()) > 0;
}

// The offscreen platform knows a window's frame from the start (and keeps frames below or
// right of the point 0, 0); a window manager frames a window only once it shows it, keeping
// its inside where it is: the frame grows around it and the program hears of no move. Until
// frame(), the platform takes the window as one without a frame (its platform window made
// frameless; the widget's flags stay as they are).
class LateFrame : public QObject
{
public:
    explicit LateFrame(QWidget* window)
        : window(window)
    {
        window->installEventFilter(this);
    }

    // Frames the window in place, then paints it, as the window manager's expose does.
    void frame()
    {
        setFramed(true);
        window->update();
    }

protected:
    // The platform window is made when the window is shown, before its show event.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            window->removeEventFilter(this);
            setFramed(false);
            // The platform reports where the window stands before the window manager frames
            // it: the widget hears of no frame.
            QWindow* handle = window->windowHandle();
            QMoveEvent report(handle->position(), handle->position());
            QCoreApplication::sendEvent(handle, &report);
        }
        return false;
    }

private:
    void setFramed(bool framed)
    {
        QWindow* handle = window->windowHandle();
        handle->setFlag(Qt::FramelessWindowHint, !framed);
        // The platform takes the frame anew when it is given the window's size.
        handle->resize(handle->size());
    }

    QWidget* window;
};

} // namespace

class TestMainWindowScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsTheFirstScreen();
    void fitScreen_data();
    void fitScreen();
    void signInAgainFramedLate();
    void separateWindowOpensWhole();
    void placedByWindowManagerOpensWhole_data();
    void placedByWindowManagerOpensWhole();
    void summaryWindowGrowsOnScreen_data();
    void summaryWindowGrowsOnScreen();
    void questionClearOfSummaryWindow_data();
    void questionClearOfSummaryWindow();
    void roomChatWindowClearOfSummaryWindow_data();
    void roomChatWindowClearOfSummaryWindow();
    void roomEntryShowsBothWindows_data();
    void roomEntryShowsBothWindows();
    void summaryWindowAtSignInAgain_data();
    void summaryWindowAtSignInAgain();
};

void TestMainWindowScreens::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), SCREENS.size());
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), SCREENS.first());
}

// 1200 x 800 is too high for 1366 x 768: the window with its frame takes the screen, and
// may not be made smaller.
void TestMainWindowScreens::fitsTheFirstScreen()
{
    auto* window = new MainWindow();
    // Before the first show the frame is guessed: the window leaves room for it.
    const QSize guessed = SCREENS.first().size().shrunkBy(VisibleArea::frameOf(window));
    QVERIFY(guessed.height() < 768);
    QCOMPARE(window->minimumSize(), guessed);
    QCOMPARE(window->size(), guessed);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_COMPARE(window->frameGeometry(), SCREENS.first());
    QCOMPARE(window->minimumSize(), window->size());
    window->resize(1000, 600);
    QCOMPARE(window->frameGeometry(), SCREENS.first());
    delete window;
}

void TestMainWindowScreens::fitScreen_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("filled");
    QTest::newRow("1366 x 768") << 0 << true;
    QTest::newRow("1024 x 700") << 1 << true;
    QTest::newRow("1920 x 1080 keeps 1200 x 800") << 2 << false;
}

// The window with its frame lies on the screen, its frame's top edge not above the screen's:
// placed before the first show (the frame guessed) and once shown (the frame known).
void TestMainWindowScreens::fitScreen()
{
    QFETCH(int, screen);
    QFETCH(bool, filled);
    const QRect area = SCREENS.at(screen);
    MainWindow window;
    window.fitScreen(QGuiApplication::screens().at(screen));
    const QMargins frame = VisibleArea::frameOf(&window);
    QVERIFY(frame.top() > 0);
    if (filled) {
        // Moving a window places its frame: the frame's top-left corner at the screen's.
        QCOMPARE(window.pos(), area.topLeft());
        QCOMPARE(window.size().grownBy(frame), area.size());
        QCOMPARE(window.minimumSize(), window.size());
    } else {
        QCOMPARE(window.minimumSize(), QSize(1200, 800));
        QCOMPARE(window.size(), QSize(1200, 800));
        window.move(area.topLeft());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.frameGeometry().top(), area.top());
    QVERIFY(area.contains(window.frameGeometry()));
    if (filled) {
        QCOMPARE(window.frameGeometry(), area);
    }
}

// A second sign-in at 1366 x 768 (the window of the first one closed there), framed by the
// window manager only after it is shown: the frame ends whole on the screen.
void TestMainWindowScreens::signInAgainFramedLate()
{
    const QRect area = SCREENS.at(3);
    auto* first = new MainWindow();
    first->move(area.topLeft() + QPoint(100, 100));
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QTRY_COMPARE(first->frameGeometry(), area);
    const QPointer<MainWindow> closed(first);
    QVERIFY(first->close());
    QTRY_VERIFY(!closed);

    MainWindow window;
    // The other tests open the main window as at a first start.
    GvSettings::setAppSetting(QStringLiteral("MainWindow"), QStringLiteral("geometry"), QByteArray());
    LateFrame manager(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    manager.frame();
    QVERIFY(!window.windowHandle()->frameMargins().isNull());
    QTRY_VERIFY2(area.contains(window.windowHandle()->frameGeometry()),
                 qPrintable(QStringLiteral("frame at %1,%2").arg(window.windowHandle()->frameGeometry().x()).arg(window.windowHandle()->frameGeometry().y())));
}

// A separate window taller than its screen opens whole on it, title bar included.
void TestMainWindowScreens::separateWindowOpensWhole()
{
    const QRect area = SCREENS.at(1);
    GvWindow window(nullptr, Qt::Window);
    window.resize(800, 900);
    window.move(area.left() + 400, 495);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(area.contains(window.frameGeometry()));
    QCOMPARE(window.height(), area.height() - (window.frameGeometry().height() - window.height()));
}

void TestMainWindowScreens::placedByWindowManagerOpensWhole_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("screen");
    // Where the window manager puts the frame's top-left corner, from the screen's.
    QTest::addColumn<QPoint>("placedAt");
    QTest::newRow("1366 x 768, the room chat window placed low") << "room" << 0 << QPoint(334, 183);
    QTest::newRow("1366 x 768, a window dialog placed low") << "dialog" << 0 << QPoint(404, 40);
    QTest::newRow("1920 x 1080, the room chat window placed under the pointer") << "room" << 2 << QPoint(560, 495);
}

// A window manager may place a window itself once the program has shown it (under the
// pointer, or centred), its frame known from the start: the window still opens whole on
// its screen, frame included.
void TestMainWindowScreens::placedByWindowManagerOpensWhole()
{
    QFETCH(QString, kind);
    QFETCH(int, screen);
    QFETCH(QPoint, placedAt);
    const QRect area = SCREENS.at(screen);
    PkSession session;
    std::unique_ptr<QWidget> window;
    if (kind == "room") {
        window = std::make_unique<PkRoomChatWindow>(&session);
    } else {
        window = std::make_unique<GvDialog>();
        window->resize(550, 750);
        window->setMinimumSize(300, 500);
    }
    window->show();
    QVERIFY(!window->windowHandle()->frameMargins().isNull());
    // The window manager's placement comes before the window is on screen.
    window->windowHandle()->setFramePosition(area.topLeft() + placedAt);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTRY_VERIFY2(area.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("frame at %1,%2, %3 high")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().height())));
    QCOMPARE(window->frameGeometry().bottom(), area.bottom());
}

void TestMainWindowScreens::summaryWindowGrowsOnScreen_data()
{
    QTest::addColumn<int>("screen");
    // Where it opens, at the right edge of the first screen.
    QTest::newRow("1366 x 768") << 0;
    // Dragged to the right edge of another screen.
    QTest::newRow("1920 x 1080") << 2;
}

// "拼字信息" at the right edge widens when its room becomes a time room: it stays whole on
// its screen, at the right edge.
void TestMainWindowScreens::summaryWindowGrowsOnScreen()
{
    QFETCH(int, screen);
    const QRect area = SCREENS.at(screen);
    PkSession session;
    QJsonObject room{{"id", 123456}, {"userId", 1}, {"userName", "房主"}, {"maxLen", 10}, {"nowLen", 1}, {"pkType", 0}, {"pkCount", 500}};
    session.setPkRoom(PkRoom(room));
    PkRoomMessageWidget summary(&session);
    summary.show();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    summary.move(area.left() + area.width() - summary.width(), area.top() + 100);
    QCOMPARE(summary.frameGeometry().right(), area.right());
    const int width = summary.width();

    room["pkType"] = 3;
    room["pkCount"] = 120;
    room["isLock"] = true;
    session.setPkRoom(PkRoom(room));
    QTRY_VERIFY(summary.width() > width);
    QVERIFY2(area.contains(summary.frameGeometry()),
             qPrintable(QStringLiteral("%1 wide, right edge at %2").arg(summary.width()).arg(summary.frameGeometry().right())));
    QCOMPARE(summary.frameGeometry().right(), area.right());
}

void TestMainWindowScreens::questionClearOfSummaryWindow_data()
{
    QTest::addColumn<QString>("place");
    // Centred in the main window, clear of it already: it stays there.
    QTest::newRow("in the main window, centred") << "centred";
    // The catalogue's context menus put their questions at the clicked point.
    QTest::newRow("in the main window, asked at a point under it") << "point";
    // The logout question stands in the settings window, which the author may have left there.
    QTest::newRow("in a separate window left under it") << "separate";
}

// At 1366 x 768 the main window fills the screen and the floating "拼字信息" stands at its
// right edge: a question opens where it hides none of its buttons, inside its window.
void TestMainWindowScreens::questionClearOfSummaryWindow()
{
    QFETCH(QString, place);
    const QRect area = SCREENS.first();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.frameGeometry(), area);
    PkSession session;
    PkRoomMessageWidget summary(&session);
    summary.show();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    QCOMPARE(summary.frameGeometry().right(), area.right());
    GvWindow separate(nullptr, Qt::Window);
    QWidget* asking = &window;
    QPoint point;
    if (place == "point") {
        point = window.mapFromGlobal(summary.pos() - QPoint(100, 0));
    } else if (place == "separate") {
        separate.resize(600, 400);
        separate.move(area.right() - 600, summary.y() - 50);
        separate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&separate));
        asking = &separate;
    }
    BaseDialog* question = BaseDialog::showDialog(asking, QStringLiteral("退出"), QStringLiteral("当前正处于拼字状态，是否确认退出登录？"),
                                                  true, true, false, 0, false, QString(), 1, 100);
    question->setShowPos(point);
    question->show();
    QVERIFY(question->isVisible());
    const QRect shown(question->mapToGlobal(QPoint(0, 0)), question->size());
    QVERIFY2(!shown.intersects(summary.frameGeometry()), qPrintable(QStringLiteral("question at %1,%2").arg(shown.x()).arg(shown.y())));
    QVERIFY(QRect(asking->mapToGlobal(QPoint(0, 0)), asking->size()).contains(shown));
    if (place == "centred") {
        QCOMPARE(question->pos(), QPoint((window.width() - question->width()) / 2, (window.height() - question->height()) / 2));
    }
    delete question;
}

void TestMainWindowScreens::roomChatWindowClearOfSummaryWindow_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<bool>("atRightEdge");
    QTest::newRow("1366 x 768, at the right edge: beside it") << 0 << true;
    QTest::newRow("1024 x 700, at the right edge: beside it") << 1 << true;
    // Dragged to the middle of the screen, it leaves no room for 800 x 600 on any side: the
    // chat window stays where it was.
    QTest::newRow("1024 x 700, in the middle: no room") << 1 << false;
}

// The room chat window, last closed at the right edge under the floating window, opens
// beside it when the screen has room, whole on the screen.
void TestMainWindowScreens::roomChatWindowClearOfSummaryWindow()
{
    QFETCH(int, screen);
    QFETCH(bool, atRightEdge);
    const QRect area = SCREENS.at(screen);
    PkSession session;
    PkRoomMessageWidget summary(&session);
    summary.show();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    summary.move(area.left() + (atRightEdge ? area.width() - summary.width() : 400), area.top() + 100);
    PkRoomChatWindow chat(&session);
    const QPoint left(area.right() - 820, area.top() + 60);
    chat.move(left);
    chat.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chat));
    QTRY_VERIFY(area.contains(chat.frameGeometry()));
    if (atRightEdge) {
        QVERIFY(!chat.frameGeometry().intersects(summary.frameGeometry()));
        QCOMPARE(chat.frameGeometry().right(), summary.frameGeometry().left() - 1);
    } else {
        QCOMPARE(chat.pos(), left);
    }
}

void TestMainWindowScreens::roomEntryShowsBothWindows_data()
{
    QTest::addColumn<int>("screen");
    // Where the chat window was last closed, its frame's top-left corner from the screen's;
    // a negative y counts from the screen's bottom edge (the frame's bottom on it).
    QTest::addColumn<QPoint>("closedAt");
    QTest::newRow("1366 x 768, closed at the right edge") << 0 << QPoint(1366 - 820, 60);
    QTest::newRow("1366 x 768, closed at the bottom edge") << 0 << QPoint(100, -1);
    QTest::newRow("1920 x 1080, closed at the bottom edge") << 2 << QPoint(100, -1);
}

// Entering a room opens the chat window where it was last closed, and then the floating
// window, which comes in beside it rather than over it: both whole on their screens,
// frames included.
void TestMainWindowScreens::roomEntryShowsBothWindows()
{
    QFETCH(int, screen);
    QFETCH(QPoint, closedAt);
    const QRect area = SCREENS.at(screen);
    {
        PkSession session;
        PkRoomChatWindow closedBefore(&session);
        closedBefore.show();
        QVERIFY(QTest::qWaitForWindowExposed(&closedBefore));
        const int height = closedBefore.frameGeometry().height();
        closedBefore.move(area.topLeft() + QPoint(closedAt.x(), closedAt.y() < 0 ? area.height() - height : closedAt.y()));
        QTRY_COMPARE(closedBefore.frameGeometry().bottom() == area.bottom(), closedAt.y() < 0);
        closedBefore.close();
    }
    PkConnectionWidget panel;
    PkUtil::session()->enter(PkRoom(QJsonObject{{"id", 7}, {"userId", 1}, {"userName", "房主"}, {"maxLen", 10}, {"nowLen", 1}}));
    QVERIFY(panel.chatWindow() && panel.messageWindow());
    QVERIFY(QTest::qWaitForWindowExposed(panel.chatWindow()));
    QVERIFY(QTest::qWaitForWindowExposed(panel.messageWindow()));
    const QRect primary = SCREENS.first();
    QCOMPARE(panel.messageWindow()->frameGeometry().right(), primary.right());
    QVERIFY(primary.contains(panel.messageWindow()->frameGeometry()));
    QTRY_VERIFY(!panel.chatWindow()->frameGeometry().intersects(panel.messageWindow()->frameGeometry()));
    QVERIFY2(area.contains(panel.chatWindow()->frameGeometry()),
             qPrintable(QStringLiteral("chat window's frame at %1,%2").arg(panel.chatWindow()->frameGeometry().x()).arg(panel.chatWindow()->frameGeometry().y())));
    PkUtil::session()->resetPkRoom();
}

void TestMainWindowScreens::summaryWindowAtSignInAgain_data()
{
    QTest::addColumn<int>("pkType");
    QTest::addColumn<bool>("chatShown");
    // A summary window that was never placed: none; one made and torn down before its first
    // show at each sign-out; the geometry such a window closed with, kept from before.
    QTest::addColumn<int>("unplaced");
    QTest::newRow("word room, member") << 0 << false << 0;
    QTest::newRow("time room, owner with the chat window") << 1 << true << 0;
    QTest::newRow("time room, a window torn down unshown at each sign-out") << 1 << false << 1;
    QTest::newRow("word room, the geometry of a window never shown kept") << 0 << true << 2;
}

// Signing in again while the contest runs: the room comes back with the service's refresh,
// and "拼字信息" opens at the right edge of the primary screen, centred vertically, whole.
void TestMainWindowScreens::summaryWindowAtSignInAgain()
{
    QFETCH(int, pkType);
    QFETCH(bool, chatShown);
    QFETCH(int, unplaced);
    const QRect primary = SCREENS.first();
    const QJsonObject running{{"id", 9}, {"userId", 2}, {"userName", "房主"}, {"maxLen", 2}, {"nowLen", 2}, {"pkType", pkType},
                              {"pkCount", pkType == 1 ? 10 : 500}, {"isStart", true},
                              {"startTime", QDateTime::currentMSecsSinceEpoch() - 65000},
                              {"userList", QJsonArray{QJsonObject{{"id", 2}, {"name", "房主"}, {"count", 3}},
                                                      QJsonObject{{"id", 7}, {"name", "成员"}, {"count", 5}}}}};
    // Opened as at a first start; the later sign-ins find the geometry it closed with.
    GvSettings::setAppSetting(QStringLiteral("PkRoomMessageWidget"), QStringLiteral("windowGeometry"),
                              unplaced == 2 ? PkRoomMessageWidget(PkUtil::session()).saveGeometry() : QByteArray());
    const PkNotice refresh(QJsonObject{{"type", 205}, {"msg", QString::fromUtf8(QJsonDocument(running).toJson(QJsonDocument::Compact))}});
    // The member entered the room on this computer before the first of these sign-ins.
    CloudUtil::setToken(QStringLiteral("local-token"), QJsonObject{{"id", 7}, {"name", QStringLiteral("成员")}});
    PkRoomMark().set(7, 9);
    for (int signIn = 0; signIn < 3; ++signIn) {
        auto* panel = new PkConnectionWidget;
        PkUtil::session()->onNoticeReceive(refresh);
        QVERIFY(panel->messageWindow());
        if (chatShown) {
            panel->openPkRoomChatWindow();
            QVERIFY(QTest::qWaitForWindowExposed(panel->chatWindow()));
        }
        PkRoomMessageWidget* summary = panel->messageWindow();
        QVERIFY(QTest::qWaitForWindowExposed(summary));
        const QRect frame = summary->frameGeometry();
        QVERIFY2(primary.contains(frame), qPrintable(QStringLiteral("sign-in %1: at %2,%3").arg(signIn).arg(frame.x()).arg(frame.y())));
        QCOMPARE(frame.right(), primary.right());
        QCOMPARE(frame.top(), primary.height() / 2 - frame.height() / 2);
        // The logout as the login loop ends a sign-in.
        QApplication::closeAllWindows();
        delete panel;
        if (unplaced == 1) {
            PkRoomMessageWidget unshown(PkUtil::session());
            unshown.close();
            // The place the shown window closed with stays kept.
            QVERIFY(VisibleArea::keptCorner(&unshown) == frame.topLeft());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PkRoomMark().clear(7);
    PkUtil::session()->resetPkRoom();
}

int main(int argc, char* argv[])
{
    QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    if (!folder.isValid() || !configureScreens(config)) {
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestMainWindowScreens test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowscreens.moc"
