// Renders the bookshelf in both skins to PNG files for a person to look at: a shelf of
// tiles (long name, cloud states, a busy upload), the page with its group buttons, the
// book recycle bin (a hovered row, emptied with a failure toast, empty), the notice after a
// hand upload of a half-pulled book, and the main window's notices while the program's end
// waits for a book.
#include "tests/shots/shots.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/service/servicetest.h"

#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "bookshelf/booklistdelegate.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/bookrecycledialog.h"
#include "bookshelf/bookshelfpage.h"
#include "core/bus.h"
#include "core/gvsettings.h"
#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "service/cloudmanager.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/mainwindow.h"

#include <QDir>
#include <QFrame>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ShelfTest;

class BookshelfShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tiles();
    void page();
    void recycleBin();
    void halfPulledUpload();
    // Last: the program's end it lets come (QCoreApplication::exit outside any event loop)
    // makes every later nested event loop return at once.
    void heldEnd();
};

void BookshelfShots::initTestCase()
{
    useTestKey();
    ShellTest::useFixedFont();
    PanelTest::signIn(USER, true);
}

// A shelf as the bookshelf page shows it.
void BookshelfShots::tiles()
{
    const QDir folder(Shots::folder());
    FreshBookFile files;
    QList<QSharedPointer<OneBook>> books{
        files.open(),
        makeBook(files, QStringLiteral("一部名字很长很长很长的长篇小说"), 1234567),
        makeBook(files, QStringLiteral("云端之书"), 35000),
        makeBook(files, QStringLiteral("同步中的书"), 88000),
        makeBook(files, QStringLiteral("失败的书"), 500),
    };
    books.at(2)->setYunId(12);
    books.at(2)->setCloudStatus(CloudFlag::InStep | CloudFlag::LocalNewer);
    books.at(3)->setYunId(4567);
    books.at(3)->setCloudStatus(CloudFlag::InStep);
    makeBusy(books.at(3), 0.3f,
             QStringLiteral("正在上传第二百三十一章 风起于青萍之末，浪成于微澜之间，一路向北直到世界尽头的那座城"));
    books.at(4)->setYunId(99);
    books.at(4)->setCloudStatus(CloudFlag::Failed);
    books.at(4)->setProgress(QString());

    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        QFrame host;
        host.setObjectName(QStringLiteral("shelfHost"));
        auto* view = new QListView(&host);
        view->setObjectName(QStringLiteral("bookListView"));
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setWrapping(true);
        view->setResizeMode(QListView::Adjust);
        view->setSpacing(5);
        (new QVBoxLayout(&host))->addWidget(view);
        BookListModel model(&books);
        BookListDelegate delegate;
        view->setModel(&model);
        view->setItemDelegate(&delegate);
        // The page's own background (its sheet styles the page class).
        Utils::SetWidgetStyleSheet(&host, {QStringLiteral(":/res/skin/main.qss"),
                                           QStringLiteral(":/res/skin/mainwindow/page/main/booklist.qss")});
        host.setStyleSheet(host.styleSheet()
                           + (skin.isEmpty() ? QStringLiteral("#shelfHost{background-color:rgb(252,253,255);}")
                                             : QStringLiteral("#shelfHost{background-color:rgb(40,41,45);}")));
        host.resize(560, 520);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        view->setCurrentIndex(model.index(1));
        QTest::qWait(50);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host.grab().save(folder.filePath(QStringLiteral("bookshelf-tiles-%1.png").arg(name))));
    }
    SkinManager::ChangeSkin(QString());
}

// The page as the home page shows it, its first group of two books selected.
void BookshelfShots::page()
{
    QVERIFY(!makeBook("a0", "甲", "", 30, 1).isEmpty());
    QVERIFY(!makeBook("a1", "乙", "A", 10, 4).isEmpty());
    QVERIFY(!makeBook("a2", "丙", "B", 20, 3).isEmpty());
    QVERIFY(!makeBook("a3", "丁", "A", 40, 2).isEmpty());
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(PanelTest::newHost(QSize(900, 700)));
        Utils::SetWidgetStyleSheet(host.get(), QStringLiteral(":/res/skin/main.qss"));
        GvSettings::setAppSetting(QStringLiteral("BookListView"), QStringLiteral("selectBookGroup"), QStringLiteral("A"));
        auto* page = new BookListWidget(host.get());
        page->resize(host->size());
        page->show();
        QTRY_VERIFY(!page->findChild<LoadingDialog*>() && !page->getGroups().isEmpty());
        const QSharedPointer<OneBook> book = page->getGroups().at(1).books.constFirst();
        book->setYunId(31);
        book->setCloudStatus(CloudFlag::InStep | CloudFlag::LocalNewer);
        page->updateBookGroup();
        QTest::qWait(50);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("bookshelf-page-%1.png").arg(name))));
    }
    SkinManager::ChangeSkin(QString());
}

// The bin over a main-window-like host: two books, one with a long name, words and a
// reading place, one without a name.
void BookshelfShots::recycleBin()
{
    const QDir folder(Shots::folder());
    const auto binBooks = [] {
        const QSharedPointer<OneBook> named = BookManager::createOneBook(
            QStringLiteral("一本名字很长很长很长的书"), USER, QImage(), QString(), false, 0, QString(), QString());
        QVERIFY(named);
        const QSharedPointer<OneChapter> chapter = named->getCacheSubs(false).at(1)->getCacheChapters(false).at(0);
        QVERIFY(chapter->setText(QStringLiteral("字").repeated(3456), QVariant(), QDateTime()));
        QVERIFY(named->setBookMsg(QStringLiteral("progress"), QStringLiteral("序章")));
        QVERIFY(named->deleteBook());
        const QSharedPointer<OneBook> nameless =
            BookManager::createOneBook(QStringLiteral("书二"), USER, QImage(), QString(), false, 0, QString(), QString());
        QVERIFY(nameless);
        QVERIFY(nameless->setBookName(QString()));
        QVERIFY(nameless->deleteBook());
    };
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        binBooks();
        QVERIFY(SkinManager::ChangeSkin(skin));
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QWidget window;
        window.setObjectName(QStringLiteral("MainWindow"));
        Utils::SetWidgetStyleSheet(&window, QStringLiteral(":/res/skin/main.qss"));
        window.resize(640, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* dialog = new BookRecycleDialog(&window);
        dialog->show();
        QListView* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QTRY_VERIFY(view->model() && view->model()->rowCount() == 2);
        const QRect item = view->visualRect(view->model()->index(0, 0));
        const QPoint hovered(item.right() - 9 - 40, item.top() + 24);
        QCursor::setPos(view->viewport()->mapToGlobal(hovered));
        QTest::mouseMove(view->viewport(), hovered - QPoint(1, 1));
        QTest::mouseMove(view->viewport(), hovered);
        QTest::qWait(50);
        QVERIFY(window.grab().save(folder.filePath(QStringLiteral("bookrecycle-%1.png").arg(name))));
        // Emptied while the second removal fails, with its toast; then opened again on the
        // empty bin.
        BookRecycleDialog::removeFile = [calls = 0](const QString& path) mutable {
            return ++calls == 2 ? QStringLiteral("设备忙") : BookRecycleDialog::removeWithQFile(path);
        };
        dialog->deleteAll();
        QTest::qWait(500);
        QVERIFY(window.grab().save(folder.filePath(QStringLiteral("bookrecycle-emptied-%1.png").arg(name))));
        BookRecycleDialog::removeFile = &BookRecycleDialog::removeWithQFile;
        dialog->deleteAll();
        dialog->close();
        delete dialog;
        dialog = new BookRecycleDialog(&window);
        dialog->show();
        QTRY_VERIFY(dialog->isListed());
        QTest::qWait(50);
        QVERIFY(window.grab().save(folder.filePath(QStringLiteral("bookrecycle-empty-%1.png").arg(name))));
        dialog->close();
        delete dialog;
    }
    SkinManager::ChangeSkin(QString());
}

// The notice after the author's own upload of a book that 云端同步 made for a cloud book
// and could not fill: the texts of its two cloud chapters never came.
void BookshelfShots::halfPulledUpload()
{
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    ServiceDouble service;
    QVERIFY(startService(service));
    const qint64 user = service.state().addUser(QStringLiteral("shelf@gavro.test"), QStringLiteral("pw"));
    service.state().setMembership(user, 3600000);
    PanelTest::signIn(user, true, service.state().issueToken(user));
    // The book as another computer of the user put it in the cloud.
    const QSharedPointer<OneBook> elsewhere =
        BookManager::createOneBook(QStringLiteral("云上之书"), user, QImage(), QString(), true, 0, QString(), QString());
    QVERIFY(elsewhere && elsewhere->setPullUnfinished(false));
    const QSharedPointer<OneSubsection> volume =
        elsewhere->insertSubsectionToNext(0, QStringLiteral("第一卷"), 0, QDateTime());
    QVERIFY(volume);
    for (int i = 0; i < 2; ++i) {
        const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
            i - 1, QStringLiteral("第%1章").arg(i + 1), 0, QString(), QDateTime(), QDateTime());
        QVERIFY(chapter && chapter->setText(QStringLiteral("云端的正文"), QVariant(), QDateTime::currentDateTime()));
    }
    CloudManager::syncCloudBook(elsewhere, false, true, false, CloudManager::SyncCompletion());
    QTRY_VERIFY_WITH_TIMEOUT(!elsewhere->getItemData().busy, 20000);
    QVERIFY(elsewhere->getYunId() > 0);
    const QString elsewherePath = elsewhere->getFile()->fileName();
    BookManager::closeBook(elsewhere);
    DBUtil::removeDatabase(elsewherePath);
    QVERIFY(QFile::remove(elsewherePath));

    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        std::unique_ptr<QWidget> host(PanelTest::newHost(QSize(900, 600)));
        BookListWidget* page = newShelf(host.get());
        QVERIFY(page);
        if (skin.isEmpty()) {
            // 云端同步 makes the book here; every text it asks for is lost on the way.
            service.addFault(QStringLiteral("cloud/action/getUserChapText"), Fault::dropConnection());
            auto* button = page->findChild<QPushButton*>(QStringLiteral("cloudSync"));
            button->click();
            QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 60000);
        }
        QTRY_COMPARE(shownNames(*page), QStringList{QStringLiteral("云上之书")});
        const QSharedPointer<OneBook> book = page->getGroups().constFirst().books.constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(!book->getItemData().busy, 20000);
        service.clearFaults();
        QVERIFY(book->isPullUnfinished());
        qDeleteAll(host->findChildren<ToastDialog*>());
        select(page, 0);
        page->onUploadBookMenu();
        QTest::qWait(700);
        const QString name = skin.isEmpty() ? QStringLiteral("light") : skin;
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("bookshelf-halfpulled-upload-%1.png").arg(name))));
    }
    SkinManager::ChangeSkin(QString());
    qunsetenv("GAVRO_SYNC_PAUSE_MS");
}

// The main window while an end asked from outside the program waits for a book's TXT
// import: the window's notice of it, and the refusal of 云端同步 pressed meanwhile. The
// window takes its default size (1200 x 800) on a screen that holds it (the offscreen
// platform's configfile), else the screen's.
void BookshelfShots::heldEnd()
{
    registerBookshelf();
    PanelTest::signIn(USER, true);
    GvSettings::setAppSetting(QStringLiteral("BookListView"), QStringLiteral("selectBookGroup"), QString());
    QVERIFY(!makeBook(QStringLiteral("held"), QStringLiteral("长夜"), "", 50, 5).isEmpty());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        const QPointer<MainWindow> window = new MainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->fitScreen(nullptr);
        BookListWidget* shelf = nullptr;
        QTRY_VERIFY((shelf = window->findChild<BookListWidget*>()) && !shelf->findChild<LoadingDialog*>()
                    && !shelf->getGroups().isEmpty() && !shelf->getGroups().constFirst().books.isEmpty());
        QSharedPointer<OneBook> book;
        for (const QSharedPointer<OneBook>& shown : shelf->getGroups().constFirst().books) {
            book = shown->getBookName() == QStringLiteral("长夜") ? shown : book;
        }
        QVERIFY(book);
        book->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("导入TXT");
            data.progress = 0.4f;
        });
        shelf->updateBookMsg(book.data());
        CloseCheck::endUnasked();
        QVERIFY(window->isVisible());
        shelf->findChild<QPushButton*>(QStringLiteral("cloudSync"))->click();
        QTest::qWait(700);
        Shots::saveGrab(window, QStringLiteral("heldend-mainwindow"));
        // The import ends, and with it the program's end comes: the window goes.
        book->updateItemData([](BookItemData& data) { data.busy = false; });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(book.data());
        QTRY_VERIFY(!window);
        Utils::clearAppCloseFlag();
    }
    SkinManager::ChangeSkin(QString());
}

GV_SHOTS(BookshelfShots)
#include "bookshelfshots.moc"
