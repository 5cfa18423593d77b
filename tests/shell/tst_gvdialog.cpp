/*
 * Checks how GvDialog shows, places, ends and deletes itself, both inside a host window under a
 * MaskWidget and as a window of its own. Qt Test calls init() and cleanup() around each test
 * function and each of its data rows, so every run gets a fresh 600 x 400 host, and deleting that
 * host takes along the dialogs still in it. The expected positions follow from that size and the
 * 200 x 100 default of SizedDialog. Calls that block, exec() and runDialog(), need the step that
 * ends the dialog queued on a timer beforehand.
 */
#include "shelltest.h"

#include "core/gvsettings.h"
#include "shell/gvdialog.h"
#include "shell/loadingdialog.h"
#include "shell/maskwidget.h"
#include "shell/titlebar.h"

#include <QFile>
#include <QLineEdit>
#include <QScopedPointer>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// With these flags and a parent, a dialog lies inside the parent's window under a shade. Without a
// parent, or with Qt::CustomizeWindowHint added, it becomes a window of its own (see
// windowMode()).
const Qt::WindowFlags IN_WINDOW = Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowCloseButtonHint;

// A dialog of known, fixed size, so that expected positions can be worked out by hand; it counts
// the calls of init() to show that a later show does not repeat it.
class SizedDialog : public GvDialog
{
public:
    SizedDialog(QWidget* parent, Qt::WindowFlags flags, const QSize& size = QSize(200, 100))
        : GvDialog(parent, flags)
    {
        setFixedSize(size);
    }
    int inits = 0;

protected:
    void init() override { ++inits; }
};

// The shade is the dialog's direct parent. The result is null for a dialog without a parent or
// with a parent of another type, which is how windowMode() tells that there is no shade. Ask while
// the dialog lives, and keep the result in a QPointer if the shade may go.
MaskWidget* maskOf(GvDialog* dialog)
{
    return qobject_cast<MaskWidget*>(dialog->parentWidget());
}

} // namespace

class TestGvDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void shadeCoversTheWindow();
    void results_data();
    void results();
    void pressOnTheDialogIsNotAPressOnTheShade();
    void waitIsOneShot();
    void keyboardFocusGoesToTheDialogAndBack();
    void placement_data();
    void placement();
    void pulledBackInside();
    void windowMode();
    void windowShrinksToTheScreen();
    void geometryRoundTrip();
    void shadeGoesWithTheDialog_data();
    void shadeGoesWithTheDialog();
    void runDialogReadsAnAcceptedDialog_data();
    void runDialogReadsAnAcceptedDialog();

private:
    // Made by init() and deleted by cleanup() for each run; the tests' in-window dialogs belong to
    // it through their shades, so most need no delete of their own.
    QWidget* window = nullptr;
    // A child of window covering (100, 100) to (300, 300), smaller than the host so that a shade
    // sized to it would be noticed.
    QWidget* page = nullptr;
};

void TestGvDialog::initTestCase()
{
    ShellTest::useFixedFont();
}

void TestGvDialog::init()
{
    window = ShellTest::newHost(QSize(600, 400));
    page = new QWidget(window);
    page->setGeometry(100, 100, 200, 200);
    page->show();
}

void TestGvDialog::cleanup()
{
    delete window;
}

// The shade lies over the whole window, even for a dialog asked for by a small page.
void TestGvDialog::shadeCoversTheWindow()
{
    // The parent given is page, yet the checks below expect the shade to be a child of window and
    // to have its full size.
    auto* dialog = new SizedDialog(page, IN_WINDOW);
    MaskWidget* mask = maskOf(dialog);
    QVERIFY(mask);
    QVERIFY(!dialog->isWindow());
    QVERIFY(!dialog->isModal());
    QCOMPARE(mask->parentWidget(), window);
    QCOMPARE(dialog->parentNotMask(), window);
    QCOMPARE(mask->geometry(), window->rect());
    QVERIFY(mask->styleSheet().contains(QStringLiteral("rgba(0,0,0,100)")));
    // Without its colour the shade still works: the checks after show() run in this state and find
    // it visible and on top.
    dialog->setIsShowMaskColor(false);
    QVERIFY(mask->styleSheet().contains(QStringLiteral("none")));

    // The centred dialog covers (200, 150) to (400, 250), so the point (150, 150) probed below
    // lies beside it but on page; childAt() would name page if the shade were beneath it.
    dialog->show();
    QVERIFY(mask->isVisible());
    QVERIFY(dialog->isVisible());
    // The shade is painted over the window's own widgets.
    QCOMPARE(window->childAt(QPoint(150, 150)), mask);
    dialog->accept();
    QVERIFY(!mask->isVisible());
    QVERIFY(!dialog->isVisible());
}

void TestGvDialog::results_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("accept") << "accept" << 1;
    QTest::newRow("reject") << "reject" << 0;
    QTest::newRow("close") << "close" << 0;
    QTest::newRow("title bar close button") << "closeButton" << 0;
    // A code that is neither accepted (1) nor rejected (0) shows that exec() hands on the number
    // itself.
    QTest::newRow("done with a code") << "done" << 7;
    QTest::newRow("press on a closable shade") << "shade" << 0;
}

// exec() blocks in a nested loop in which other timers go on, and returns the result.
void TestGvDialog::results()
{
    QFETCH(QString, action);
    QFETCH(int, result);
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    // The title bar serves the closeButton row and the closable shade the shade row; the other
    // rows carry both along unused.
    auto* bar = new TitleBar(dialog);
    dialog->setTitleBar(bar, nullptr);
    dialog->setMaskClosable(true);

    int ticks = 0;
    QTimer side;
    connect(&side, &QTimer::timeout, this, [&] { ++ticks; });
    side.start(5);
    const QPointer<SizedDialog> guard(dialog);
    // Runs inside the nested loop of exec(), so the locals it captures by reference are still
    // alive.
    const std::function<void()> act = [&] {
        QTRY_VERIFY(ticks >= 3); // the side timer runs while exec() waits
        if (action == "accept") {
            dialog->accept();
        } else if (action == "reject") {
            dialog->reject();
        } else if (action == "close") {
            dialog->close();
        } else if (action == "closeButton") {
            QTest::mouseClick(bar->findChild<QWidget*>(QStringLiteral("closeButton")), Qt::LeftButton);
        } else if (action == "done") {
            dialog->done(7);
        } else {
            // (3, 3) is far from the centred dialog, which starts at (200, 150), so this press
            // hits the bare shade.
            QTest::mouseClick(maskOf(dialog), Qt::LeftButton, {}, QPoint(3, 3));
        }
    };
    // Queued before exec(), which returns only once the dialog is finished.
    QTimer::singleShot(0, this, act);
    QCOMPARE(dialog->exec(), result);
    // exec() leaves the dialog and its shade alive, merely hidden; deleting them is up to the
    // caller or the host.
    QVERIFY(guard);
    QVERIFY(!dialog->isVisible());
    QVERIFY(!maskOf(dialog)->isVisible());
}

void TestGvDialog::pressOnTheDialogIsNotAPressOnTheShade()
{
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    dialog->show();
    MaskWidget* mask = maskOf(dialog);
    QSignalSpy presses(mask, &MaskWidget::maskPress);
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(50, 50));
    // The dialog's geometry is in the shade's coordinates, as the shade is its parent. This click
    // is sent to the shade itself, so it has to be told apart by its position.
    QTest::mouseClick(mask, Qt::LeftButton, {}, dialog->geometry().center());
    QCOMPARE(presses.count(), 0);
    QTest::mouseClick(mask, Qt::RightButton, {}, QPoint(3, 3));
    QCOMPARE(presses.count(), 0);
    QTest::mouseClick(mask, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(presses.count(), 1);
    // Not closable by default: the dialog stays.
    QVERIFY(dialog->isVisible());
}

// A finished dialog does not block again, nor does one finished before its open().
void TestGvDialog::waitIsOneShot()
{
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    QTimer::singleShot(0, dialog, &GvDialog::accept);
    QCOMPARE(dialog->exec(), 1);
    // Nothing is queued to end the dialog here, so an open() that waited again would hang the
    // test.
    dialog->open();
    QVERIFY(dialog->isVisible());

    auto* early = new SizedDialog(window, IN_WINDOW);
    // Finished before it was ever shown: the open() that follows shows the dialog but must not
    // wait for a second end.
    early->done(0);
    early->open();
    QVERIFY(early->isVisible());
}

// Keys typed while a dialog shows go to the dialog, not to the widgets under the shade;
// a busy note leaves the focus where it is.
void TestGvDialog::keyboardFocusGoesToTheDialogAndBack()
{
    auto* editor = new QLineEdit(window);
    editor->show();
    // QApplication::focusWidget() needs an active window, so the focus checks cannot start
    // earlier.
    QVERIFY(QTest::qWaitForWindowActive(window));
    editor->setFocus();
    QCOMPARE(QApplication::focusWidget(), editor);

    auto* dialog = new SizedDialog(window, IN_WINDOW);
    dialog->show();
    // The dialog holds no widget that could take the focus, so it has to take it itself.
    QCOMPARE(QApplication::focusWidget(), dialog);
    QTest::keyClicks(window, QStringLiteral("abc"));
    QCOMPARE(editor->text(), QString());
    dialog->accept();
    QCOMPARE(QApplication::focusWidget(), editor);

    QPointer<LoadingDialog> loading = LoadingDialog::showLoading(window, QStringLiteral("正在同步"));
    QCOMPARE(QApplication::focusWidget(), editor);
    loading->close();
    QCOMPARE(QApplication::focusWidget(), editor);
}

void TestGvDialog::placement_data()
{
    QTest::addColumn<QPoint>("showPos");
    QTest::addColumn<QPoint>("expected");
    // A show position of (0, 0) counts as none: (600 - 200) / 2 = 200 and (400 - 100) / 2 = 150.
    QTest::newRow("centred") << QPoint(0, 0) << QPoint(200, 150);
    QTest::newRow("at the show position") << QPoint(30, 40) << QPoint(30, 40);
    // From (550, 380) the dialog would reach to (750, 480); the last position that fits is (600 -
    // 200, 400 - 100).
    QTest::newRow("show position pulled inside") << QPoint(550, 380) << QPoint(400, 300);
}

void TestGvDialog::placement()
{
    QFETCH(QPoint, showPos);
    QFETCH(QPoint, expected);
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    dialog->setShowPos(showPos);
    dialog->show();
    QCOMPARE(dialog->pos(), expected);
    QCOMPARE(dialog->inits, 1);

    // The show position counts on the first show only.
    dialog->hide();
    dialog->setShowPos(QPoint(10, 10));
    dialog->show();
    QCOMPARE(dialog->pos(), expected);
    QCOMPARE(dialog->inits, 1);
}

// On every show and whenever the shade changes size, a dialog partly outside is pulled
// back to the nearest edge; one larger than the shade stays where it is.
void TestGvDialog::pulledBackInside()
{
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    dialog->show();
    // Out on the left and at the bottom (350 + 100 > 400): the next show brings x to 0 and y to
    // 300.
    dialog->move(-30, 350);
    dialog->hide();
    dialog->show();
    QCOMPARE(dialog->pos(), QPoint(0, 300));

    // Still inside at 600 x 400, as it ends at (580, 380). At 500 x 300 it no longer fits and goes
    // to (500 - 200, 300 - 100).
    dialog->move(380, 280);
    window->resize(500, 300);
    QTRY_COMPARE(maskOf(dialog)->size(), QSize(500, 300)); // on the shade's next repaint
    QCOMPARE(dialog->pos(), QPoint(300, 200));

    // 700 pixels cannot fit into the 500 the window has by now, so even the negative x is kept.
    auto* wide = new SizedDialog(window, IN_WINDOW, QSize(700, 100));
    wide->setShowPos(QPoint(-50, 20));
    wide->show();
    QCOMPARE(wide->pos(), QPoint(-50, 20));
}

void TestGvDialog::windowMode()
{
    // No parent, or the customise hint: a plain window dialog without shade.
    SizedDialog orphan(nullptr, IN_WINDOW);
    QVERIFY(orphan.isWindow());
    QVERIFY(!maskOf(&orphan));
    auto* framed = new SizedDialog(window, IN_WINDOW | Qt::CustomizeWindowHint);
    QVERIFY(framed->isWindow());
    QVERIFY(!framed->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!maskOf(framed));

    // A bare GvDialog, since SizedDialog would fix the height whose limits are compared here.
    auto* dialog = new GvDialog(window, Qt::Dialog);
    dialog->setMinimumHeight(20);
    dialog->setMaximumHeight(500);
    auto* bar = new TitleBar(dialog);
    // Set before setTitleBar(), which takes this height off the dialog's limits as it hides the
    // bar: 500 - 30 gives 470, while 20 - 30 would be negative and ends at 0.
    bar->setFixedHeight(30);
    dialog->setTitleBar(bar, nullptr);
    QVERIFY(bar->isHidden());
    QCOMPARE(dialog->minimumHeight(), 0);
    QCOMPARE(dialog->maximumHeight(), 470);
    QCOMPARE(dialog->parentNotMask(), window);

    // The bar of an in-window dialog stays: it is the dialog's only title bar.
    auto* inWindow = new SizedDialog(window, IN_WINDOW);
    auto* inBar = new TitleBar(inWindow);
    inWindow->setTitleBar(inBar, nullptr);
    QVERIFY(!inBar->isHidden());
}

// A window dialog taller than the screen shrinks to it, never below its minimum size.
void TestGvDialog::windowShrinksToTheScreen()
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    GvDialog tall(nullptr, Qt::Dialog);
    tall.setMinimumSize(300, 200);
    // 300 pixels more than the screen offers; the width fits and has to come through unchanged.
    tall.resize(550, area.height() + 300);
    tall.show();
    QVERIFY(tall.height() <= area.height());
    QCOMPARE(tall.width(), 550);
    QVERIFY(area.contains(tall.geometry()));

    GvDialog stubborn(nullptr, Qt::Dialog);
    // Here the minimum itself exceeds the screen by 100, and it wins over the shrinking.
    stubborn.setMinimumSize(300, area.height() + 100);
    stubborn.show();
    QCOMPARE(stubborn.height(), area.height() + 100);
}

void TestGvDialog::geometryRoundTrip()
{
    {
        // The inner scope destroys this dialog before the next one is made, so the geometry can
        // reach it through the settings alone.
        GvDialog dialog(nullptr, Qt::Dialog);
        dialog.setObjectName(QStringLiteral("HistoryDialog"));
        dialog.setGeometry(120, 90, 333, 222);
        dialog.saveDialogGeometry();
    }
    GvDialog restored(nullptr, Qt::Dialog);
    // The object name is the key of the stored geometry; it has to be set before restoring and
    // match the one used for saving.
    restored.setObjectName(QStringLiteral("HistoryDialog"));
    restored.restoreDialogGeometry();
    QCOMPARE(restored.geometry(), QRect(120, 90, 333, 222));
    QVERIFY(!GvSettings::getAppSetting(QStringLiteral("HistoryDialog"), QStringLiteral("windowGeometry"))
                 .toByteArray()
                 .isEmpty());

    GvDialog fresh(nullptr, Qt::Dialog);
    fresh.setObjectName(QStringLiteral("NeverStored"));
    fresh.setGeometry(10, 20, 300, 200);
    // With nothing stored under its name, the dialog keeps the geometry it has.
    fresh.restoreDialogGeometry();
    QCOMPARE(fresh.geometry(), QRect(10, 20, 300, 200));
}

void TestGvDialog::shadeGoesWithTheDialog_data()
{
    // Names the state in which the dialog is deleted, or the shade as the object to delete
    // instead.
    QTest::addColumn<QString>("deleted");
    QTest::newRow("unused dialog") << "unused";
    QTest::newRow("dialog after its wait") << "used";
    QTest::newRow("dialog still showing") << "showing";
    QTest::newRow("the shade, taking the dialog") << "shade";
}

// Deleting a dialog deletes its shade; deleting the shade deletes the dialog once.
void TestGvDialog::shadeGoesWithTheDialog()
{
    QFETCH(QString, deleted);
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    const QPointer<SizedDialog> guard(dialog);
    const QPointer<MaskWidget> mask = maskOf(dialog);
    if (deleted == "used") {
        QTimer::singleShot(0, dialog, &GvDialog::accept);
        QCOMPARE(dialog->exec(), 1);
    } else if (deleted == "showing") {
        dialog->show();
    }
    if (deleted == "shade") {
        // The dialog is a child of the shade and goes within this delete, hence the check without
        // waiting.
        delete mask.data();
        QVERIFY(!guard);
    } else {
        delete dialog;
        // The shade outlives the dialog for a moment, already hidden; its own deletion comes later
        // from the event loop, which is why the next check waits.
        QVERIFY(!mask->isVisible());
    }
    QTRY_VERIFY(!mask);
    QVERIFY(window->findChildren<MaskWidget*>().isEmpty());
}

void TestGvDialog::runDialogReadsAnAcceptedDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("rejected") << false;
}

// The value is read from an accepted dialog before it goes; the dialog and its shade go.
void TestGvDialog::runDialogReadsAnAcceptedDialog()
{
    QFETCH(bool, accept);
    auto* dialog = new SizedDialog(window, IN_WINDOW);
    const QPointer<SizedDialog> guard(dialog);
    const QPointer<MaskWidget> mask = maskOf(dialog);
    // The dialog is the timer's context, so the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, dialog, accept ? &GvDialog::accept : &GvDialog::reject);
    // The reader gets the dialog while it still exists, and its value comes back in an optional
    // that stays empty after a rejection.
    const std::optional<int> inits = runDialog(dialog, [](SizedDialog& shown) { return shown.inits; });
    QCOMPARE(inits.has_value(), accept);
    if (accept) {
        QCOMPARE(*inits, 1);
    }
    // The dialog is gone as soon as runDialog() returns, while its shade may need another turn of
    // the event loop.
    QVERIFY(!guard);
    QTRY_VERIFY(!mask);

    auto* plain = new SizedDialog(window, IN_WINDOW);
    QTimer::singleShot(0, plain, accept ? &GvDialog::accept : &GvDialog::reject);
    // Without a reader, runDialog() tells just whether the dialog was accepted.
    QCOMPARE(runDialog(plain), accept);
}

// Supplies main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestGvDialog)
#include "tst_gvdialog.moc"
