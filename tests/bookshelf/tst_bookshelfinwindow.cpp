// The bookshelf in the program's main window at the window's default size (1200 x 800), on
// a screen that holds it: what the window shows over the shelf leaves the shelf usable.
#include "bookshelf/booklistwidget.h"
#include "bookshelf/bookshelfpage.h"
#include "core/bus.h"
#include "core/utils.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/toastdialog.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/widescreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

using namespace ShelfTest;

class TestBookshelfInWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        useTestKey();
        ShellTest::useFixedFont();
        PanelTest::signIn(USER, true);
        registerBookshelf();
    }

    // While an end asked from outside the program waits for a book's TXT import, the window
    // says so, and the refusal of 云端同步 pressed meanwhile stands beside that notice. Neither
    // lies over a button of the shelf: a click on 云端同步 reaches it, and with the pointer
    // resting there both notices go by their own countdown. Once the import is done the end
    // comes.
    void heldEndNoticesLeaveTheShelfFree()
    {
        QVERIFY(!makeBook(QStringLiteral("a0"), QStringLiteral("长夜"), QString(), 30, 1).isEmpty());
        const QPointer<MainWindow> window = new MainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->size(), QSize(1200, 800));
        BookListWidget* shelf = nullptr;
        QTRY_VERIFY((shelf = window->findChild<BookListWidget*>()) && !shelf->findChild<LoadingDialog*>()
                    && !shelf->getGroups().isEmpty() && !shelf->getGroups().constFirst().books.isEmpty());
        const QSharedPointer<OneBook> book = shelf->getGroups().constFirst().books.constFirst();
        book->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("导入TXT");
        });

        CloseCheck::endUnasked();
        QVERIFY(window->isVisible());
        QCOMPARE(toastTexts(*window, ToastDialog::Info), QStringList{"书籍《长夜》正在导入TXT，完成后程序将自动退出"});
        const QPointer<ToastDialog> notice = window->findChild<ToastDialog*>();
        // Faded in: from now on a pointer resting on it would hold its countdown.
        QTRY_VERIFY(notice->findChild<QVariantAnimation*>()->state() == QAbstractAnimation::Stopped);

        auto* cloudSync = shelf->findChild<QPushButton*>(QStringLiteral("cloudSync"));
        const QPoint centre = cloudSync->mapTo(window.data(), cloudSync->rect().center());
        const QSignalSpy clicked(cloudSync, &QPushButton::clicked);
        QTest::mouseMove(window->windowHandle(), centre);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(toastTexts(*window, ToastDialog::Error), QStringList{"当前任务完成后程序将自动退出，不再开始云端同步"});
        QList<QPointer<ToastDialog>> notices;
        for (ToastDialog* toast : window->findChildren<ToastDialog*>()) {
            notices << toast;
        }
        QCOMPARE(notices.size(), 2);

        // In their places (they glide there otherwise), clear of every button of the shelf.
        ToastDialog::moveToast(true, window);
        for (const QAbstractButton* button : shelf->findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) {
                continue;
            }
            const QRect place(button->mapTo(window.data(), QPoint(0, 0)), button->size());
            for (const QPointer<ToastDialog>& toast : std::as_const(notices)) {
                QVERIFY2(!toast->geometry().intersects(place), qPrintable(button->text()));
            }
        }

        // The pointer stays on 云端同步: each notice closes itself when its time is up.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(notices.cbegin(), notices.cend(),
                                             [](const QPointer<ToastDialog>& toast) { return toast.isNull(); }),
                                 30000);

        book->updateItemData([](BookItemData& data) { data.busy = false; });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        QTRY_VERIFY(!window);
        Utils::clearAppCloseFlag();
    }
};

// The main window takes its default size only on a screen that holds it: a larger screen
// than the platform's own.
int main(int argc, char* argv[])
{
    QTemporaryDir dir;
    if (!useWideOffscreenScreen(dir)) {
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestBookshelfInWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bookshelfinwindow.moc"
