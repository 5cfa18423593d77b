/*
 * Drives TitleBar with synthetic mouse events and checks what becomes of the window it is bound
 * to: which buttons show, closing, dragging, maximising and the place of added widgets. The last
 * tests cover how GvWindow takes over a bar and stores its geometry. main() first describes two
 * screens to Qt's offscreen platform, then creates the application; the drag positions are worked
 * out from those screen sizes, and initTestCase ends the run if there are not two. BarWindow is
 * the usual host, and drag() plays a press, two moves and a release.
 */
#include "shelltest.h"

#include "core/ui/skinmanager.h"
#include "shell/gvdialog.h"
#include "shell/gvwindow.h"
#include "shell/titlebar.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopedPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A top-level window with a title bar along its top.
class BarWindow : public QWidget
{
public:
    explicit BarWindow(Qt::WindowFlags flags)
        : QWidget(nullptr, flags)
        , bar(new TitleBar(this))
    {
        auto* layout = new QVBoxLayout(this);
        // Without margins the bar starts at the window's top left corner, and the stretch below
        // keeps it at its own height.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        layout->addStretch();
        // The bar is told which window it acts on; being a child of it is a separate matter.
        bar->setParentWindow(this);
        // The drag table counts with this size: on the 800 x 600 screen a 300 x 200 window can go
        // no further than x 500 and y 400.
        resize(300, 200);
    }
    TitleBar* bar;
};

// Looks a button up by its object name. The result is null for an unknown name, and the callers
// use it without asking.
QWidget* button(TitleBar* bar, const char* name)
{
    return bar->findChild<QWidget*>(QString::fromLatin1(name));
}

// Presses on the bar at local (10, 10) and drags the pointer by delta.
void drag(TitleBar* bar, const QPoint& delta)
{
    const QPoint local(10, 10);
    const QPoint start = bar->mapToGlobal(local);
    ShellTest::sendMouse(bar, QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton);
    // As in a real drag, a move event names no button of its own while the left one is reported as
    // held. The local points are counted from the bar's place at the press, although the window
    // moves under the pointer, so the global points are the ones that follow the pointer's path.
    ShellTest::sendMouse(bar, QEvent::MouseMove, local + delta / 2, start + delta / 2, Qt::NoButton, Qt::LeftButton);
    ShellTest::sendMouse(bar, QEvent::MouseMove, local + delta, start + delta, Qt::NoButton, Qt::LeftButton);
    ShellTest::sendMouse(bar, QEvent::MouseButtonRelease, local + delta, start + delta, Qt::LeftButton, Qt::NoButton);
}

} // namespace

// Keeps the window open when asked to close.
class CloseRefuser : public QObject
{
    Q_OBJECT
public slots:
    bool keepOpen() { return true; }
};

// Each test builds its own windows; the slots ending in _data fill the table for the test of the
// same name.
class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsFollowTheFlags_data();
    void buttonsFollowTheFlags();
    void closeButton();
    void sheetAppliedAgainOnSkinChange();
    void dragKeepsTheWindowOnItsScreen_data();
    void dragKeepsTheWindowOnItsScreen();
    void dragInsideTheShade();
    void notMovable();
    void doubleClickMaximises();
    void titleWidgets();
    void gvWindowHidesItsBar();
    void gvWindowGeometry();
};

void TestTitleBar::initTestCase()
{
    ShellTest::useFixedFont();
    // A failure here stops the remaining tests, whose expected positions would mean nothing with
    // other screens.
    QCOMPARE(QGuiApplication::screens().size(), 2);
}

// The close button is treated unlike the others: without its hint it is disabled, while the
// maximise and minimise buttons are hidden.
void TestTitleBar::buttonsFollowTheFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("closeEnabled");
    QTest::addColumn<bool>("maxShown");
    QTest::addColumn<bool>("minShown");
    QTest::newRow("close only") << int(Qt::Window | Qt::WindowCloseButtonHint) << true << false << false;
    QTest::newRow("all three")
        << int(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)
        << true << true << true;
    QTest::newRow("no close hint") << int(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint)
                                   << false << false << true;
}

void TestTitleBar::buttonsFollowTheFlags()
{
    QFETCH(int, flags);
    QFETCH(bool, closeEnabled);
    QFETCH(bool, maxShown);
    QFETCH(bool, minShown);
    BarWindow window{Qt::WindowFlags(flags)};
    QCOMPARE(button(window.bar, "closeButton")->isEnabled(), closeEnabled);
    // The window is not shown in this test, so isVisible() would be false for each button.
    // isHidden() tells the button's own state.
    QCOMPARE(!button(window.bar, "maxButton")->isHidden(), maxShown);
    QCOMPARE(!button(window.bar, "minButton")->isHidden(), minShown);
    // The list has a fixed order, close, maximise, minimise, and includes buttons that are hidden.
    QCOMPARE(window.bar->getButtons(),
             (QList<QWidget*>{button(window.bar, "closeButton"), button(window.bar, "maxButton"),
                              button(window.bar, "minButton")}));

    // setShowButtons overrides what the flags chose: it shows even the buttons without a hint,
    // then hides the three together.
    window.bar->setShowButtons(true);
    for (QWidget* each : window.bar->getButtons()) {
        QVERIFY(!each->isHidden());
    }
    window.bar->setShowButtons(false);
    for (QWidget* each : window.bar->getButtons()) {
        QVERIFY(each->isHidden());
    }
}

void TestTitleBar::closeButton()
{
    BarWindow window{Qt::Window | Qt::WindowCloseButtonHint};
    window.show();
    CloseRefuser refuser;
    // The slot's return value comes back to the bar through the signal, and true keeps the window
    // open. With nothing connected the signal yields false, so the second click closes the window.
    connect(window.bar, &TitleBar::requireClose, &refuser, &CloseRefuser::keepOpen);
    QTest::mouseClick(button(window.bar, "closeButton"), Qt::LeftButton);
    QVERIFY(window.isVisible());

    disconnect(window.bar, &TitleBar::requireClose, &refuser, &CloseRefuser::keepOpen);
    QTest::mouseClick(button(window.bar, "closeButton"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

void TestTitleBar::sheetAppliedAgainOnSkinChange()
{
    TitleBar bar;
    QVERIFY(bar.styleSheet().contains(QStringLiteral("#closeButton")));
    // The sheet is cleared first, so the text found after the skin change must have been set again
    // and cannot be left over from construction.
    bar.setStyleSheet(QString());
    QVERIFY(SkinManager::ChangeSkin(QString()));
    QVERIFY(bar.styleSheet().contains(QStringLiteral("#closeButton")));
}

void TestTitleBar::dragKeepsTheWindowOnItsScreen_data()
{
    // Two screens side by side: 800 x 600 at (0, 0) and 1024 x 768 at (800, 0).
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("inside the first screen") << QPoint(100, 100) << QPoint(50, 30) << QPoint(150, 130);
    // The drag would end at (-200, -200); both coordinates stop at the screen's origin.
    QTest::newRow("past the top left") << QPoint(100, 100) << QPoint(-300, -300) << QPoint(0, 0);
    // The drag would end at y 500, with the lower edge at 700. The first screen is 600 high, so y
    // stops at 600 - 200 = 400.
    QTest::newRow("past the first screen's bottom") << QPoint(100, 300) << QPoint(0, 200) << QPoint(100, 400);
    // Halfway the window would stand at x 525 and overhang the first screen by 25 px. The end must
    // still be 950, so a limit met on the way may not shift the later moves.
    QTest::newRow("onto the second screen") << QPoint(100, 100) << QPoint(850, 100) << QPoint(950, 200);
    QTest::newRow("past the second screen's right edge")
        << QPoint(1000, 100) << QPoint(700, 0) << QPoint(800 + 1024 - 300, 100);
    // The drag would end at y 1000, below both screens, so neither contains the window. The
    // primary one, 600 high, then sets the limit, again y 400.
    QTest::newRow("below every screen: the primary one") << QPoint(100, 100) << QPoint(0, 900) << QPoint(100, 400);
}

void TestTitleBar::dragKeepsTheWindowOnItsScreen()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, delta);
    QFETCH(QPoint, expected);
    BarWindow window{Qt::Window | Qt::WindowCloseButtonHint};
    window.move(from);
    window.show();
    // The screen configuration turns frame margins off, so pos() is the position that was asked
    // for, without a frame added.
    QCOMPARE(window.pos(), from);
    drag(window.bar, delta);
    QCOMPARE(window.pos(), expected);
}

void TestTitleBar::dragInsideTheShade()
{
    const QScopedPointer<QWidget> host(ShellTest::newHost(QSize(600, 400)));
    auto* dialog = new GvDialog(host.data(), Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(dialog);
    auto* bar = new TitleBar(dialog);
    layout->addWidget(bar);
    dialog->setTitleBar(bar, nullptr);
    dialog->setFixedSize(200, 100);
    dialog->show();
    // The dialog opens centred in the host: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150. Its
    // positions are counted within the host, not on the screen.
    QCOMPARE(dialog->pos(), QPoint(200, 150));
    drag(bar, QPoint(-500, -500));
    QCOMPARE(dialog->pos(), QPoint(0, 0));
    drag(bar, QPoint(1000, 1000));
    // The limit is the host's size less the dialog's: 600 - 200 and 400 - 100.
    QCOMPARE(dialog->pos(), QPoint(400, 300));
    // A drag that starts at the limit moves by its full distance, so the overshoot of the drag
    // before is not carried over.
    drag(bar, QPoint(-20, -30));
    QCOMPARE(dialog->pos(), QPoint(380, 270));
}

void TestTitleBar::notMovable()
{
    BarWindow window{Qt::Window | Qt::WindowCloseButtonHint};
    window.move(100, 100);
    window.show();
    window.bar->setMovable(false);
    drag(window.bar, QPoint(50, 50));
    QCOMPARE(window.pos(), QPoint(100, 100));
}

// A double click maximises when the window has the maximise hint and the left button was used. The
// plain window and the right button check the two refusals, and the maximise button then restores
// the window.
void TestTitleBar::doubleClickMaximises()
{
    BarWindow plain{Qt::Window | Qt::WindowCloseButtonHint};
    plain.show();
    QTest::mouseDClick(plain.bar, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!plain.isMaximized());

    BarWindow maximisable{Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint};
    maximisable.show();
    QTest::mouseDClick(maximisable.bar, Qt::RightButton, {}, QPoint(10, 10));
    QVERIFY(!maximisable.isMaximized());
    QTest::mouseDClick(maximisable.bar, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(maximisable.isMaximized());
    QTest::mouseClick(button(maximisable.bar, "maxButton"), Qt::LeftButton);
    QVERIFY(!maximisable.isMaximized());
}

// The title widget takes the free width; added widgets keep their size; menu buttons go
// in front of the minimise button.
void TestTitleBar::titleWidgets()
{
    BarWindow window{Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint};
    window.resize(400, 200);
    auto* title = new QWidget;
    title->setMinimumWidth(10);
    window.bar->setTitleWidget(title);
    auto* extra = new QWidget;
    extra->setFixedWidth(30);
    window.bar->addTitleWidget(extra);
    auto* notice = new QWidget;
    notice->setFixedSize(30, 30);
    window.bar->insertTitleMenuButton(notice);
    window.show();
    // Of the 400 px, the extra widget and the notice take 30 each and the buttons their share; the
    // title must get the rest although its minimum is just 10.
    QVERIFY(title->width() > 150);
    QCOMPARE(extra->x(), title->x() + title->width());
    // QRect's right edge is x + width - 1, hence the + 1 to reach the first pixel after the
    // notice. Both points are mapped to the bar, as the widgets may sit in different containers
    // inside it.
    QCOMPARE(notice->parentWidget()->mapTo(window.bar, notice->geometry().topRight()).x() + 1,
             button(window.bar, "minButton")->mapTo(window.bar, QPoint(0, 0)).x());
}

void TestTitleBar::gvWindowHidesItsBar()
{
    GvWindow window(nullptr, Qt::Window | Qt::WindowCloseButtonHint);
    auto* bar = new TitleBar(&window);
    bar->setFixedHeight(30);
    // setTitleBar has overloads for a widget and for a layout, so a bare nullptr would be
    // ambiguous. The cast picks one, and the second window takes the other.
    window.setTitleBar(bar, static_cast<QWidget*>(nullptr));
    QVERIFY(bar->isHidden());
    QCOMPARE(window.minimumHeight(), 0);
    // The hidden bar's 30 px are taken off the height limits. The minimum stays at 0 and does not
    // turn negative, and for the fixed window both limits become 413 - 30 = 383.
    QCOMPARE(window.maximumHeight(), QWIDGETSIZE_MAX - 30);

    GvWindow fixed(nullptr, Qt::Window);
    fixed.setFixedSize(240, 413);
    auto* fixedBar = new TitleBar(&fixed);
    fixedBar->setFixedHeight(30);
    fixed.setTitleBar(fixedBar, static_cast<QLayout*>(nullptr));
    QCOMPARE(fixed.minimumHeight(), 383);
    QCOMPARE(fixed.maximumHeight(), 383);
}

void TestTitleBar::gvWindowGeometry()
{
    {
        // The inner scope destroys the first window before the second one restores, so the
        // geometry can come from the settings alone. The object name ties the two together.
        GvWindow window(nullptr, Qt::Window);
        window.setObjectName(QStringLiteral("PkRoomChatWindow"));
        window.setGeometry(200, 150, 420, 310);
        window.saveWindowGeometry();
    }
    GvWindow restored(nullptr, Qt::Window);
    restored.setObjectName(QStringLiteral("PkRoomChatWindow"));
    restored.restoreWindowGeometry();
    QCOMPARE(restored.geometry(), QRect(200, 150, 420, 310));

    GvWindow fresh(nullptr, Qt::Window);
    // Nothing is stored under this name, so restoring must leave the geometry as it was set.
    fresh.setObjectName(QStringLiteral("NothingStored"));
    fresh.setGeometry(10, 20, 300, 200);
    fresh.restoreWindowGeometry();
    QCOMPARE(fresh.geometry(), QRect(10, 20, 300, 200));
}

// Two offscreen screens, so the clamp can be checked against the screen under the window.
int main(int argc, char* argv[])
{
    // The directory is deleted with this object, so it is declared first and outlives the
    // application that was started from its file.
    QTemporaryDir dir;
    const QString config = QDir(dir.path()).filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(R"({"windowFrameMargins": false, "screens": [
            {"name": "left", "x": 0, "y": 0, "width": 800, "height": 600, "logicalDpi": 96, "dpr": 1},
            {"name": "right", "x": 800, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "dpr": 1}]})")
               < 0) {
        return 1;
    }
    // Closing writes out what is still buffered, so the platform plugin finds the whole file.
    file.close();
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. This is why the test has its own main() and no QTEST_MAIN.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toLocal8Bit());
    QApplication app(argc, argv);
    TestTitleBar test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_titlebar.moc"
