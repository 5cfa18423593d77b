// The bookshelf's cloud work against the service double: the decisions of the whole-list
// sync, moving a book to the recycle bin (with and without its cloud copy) and whole-list
// runs over new, changed and deleted cloud books and a failing one. Deleting a book whose
// writing page is open runs a main window with the writing page.
#include "books/onesubsection.h"
#include "books/openbooks.h"
#include "bookshelf/booklistmodel.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/bookrecycledialog.h"
#include "bookshelf/bookshelfpage.h"
#include "bookshelf/bookshelfsyncplan.h"
#include "core/utils.h"
#include "editor/chapteredit.h"
#include "editor/editpage.h"
#include "editor/editwidget.h"
#include "editor/writingpage.h"
#include "service/cloudmanager.h"
#include "shell/basedialog.h"
#include "core/utils.h"
#include "shell/closecheck.h"
#include "shell/loadingdialog.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "shell/tabbarmodel.h"
#include "widgets/initwidget.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"
#include "tests/service/servicetest.h"

#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include <memory>

using namespace ShelfTest;

namespace {

// The texts of the book's volumes (outline left out) as "chapter=text" lines.
QStringList textsOf(const QSharedPointer<OneBook>& book)
{
    QStringList lines;
    for (const QSharedPointer<OneSubsection>& volume : book->getCacheSubs(true)) {
        if (volume->row().subType() == 2) {
            continue;
        }
        for (const QSharedPointer<OneChapter>& chapter : volume->getCacheChapters(true)) {
            lines << chapter->row().name() + QLatin1Char('=') + chapter->getText();
        }
    }
    return lines;
}

// The first chapter of the book's volume "第一卷", or null.
QSharedPointer<OneChapter> firstChapter(const QSharedPointer<OneBook>& book)
{
    for (const QSharedPointer<OneSubsection>& volume : book->getCacheSubs(false)) {
        if (volume->row().name() == QStringLiteral("第一卷")) {
            return volume->getCacheChapters(false).value(0);
        }
    }
    return {};
}

// A writing page that holds its book open and never agrees to close.
class RefusingWritingPage : public InitWidget
{
public:
    RefusingWritingPage(const QSharedPointer<OneBook>& book, QWidget* parent)
        : InitWidget(parent)
    {
        OpenBooks::add(this, book, [] { return true; });
    }
    ~RefusingWritingPage() override { OpenBooks::remove(this); }
    bool requireClose() override { return false; }
};

// The books whose job-end announcement (EVENT_BOOK_CLOUD_MSG read with the book idle) was
// delivered since it was made. The shelf reads a book's status when the announcement comes,
// which may be after the run that waited for the job went on.
class JobEnds : public QObject
{
    Q_OBJECT
public:
    JobEnds() { EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG}); }
    ~JobEnds() override { EventBus::getDefault()->unsubscribe(this, {}); }
    // Waits (bounded) for the book's job-end announcement.
    bool waitFor(const QSharedPointer<OneBook>& book)
    {
        return QTest::qWaitFor([this, &book] { return ended.contains(book.data()); }, 20000);
    }

public slots:
    void onEventBus(int, void* msg)
    {
        const OneBook* book = Bus::payload<EVENT_BOOK_CLOUD_MSG>(msg);
        if (!book->getItemData().busy) {
            ended.insert(book);
        }
    }

private:
    QSet<const OneBook*> ended;
};

int requestsTo(const ServiceDouble& service, const QString& path)
{
    return int(std::count_if(service.requests.cbegin(), service.requests.cend(),
                             [&path](const DoubleRequest& request) { return request.path.endsWith(path); }));
}

} // namespace

class TestBookShelfCloud : public QObject
{
    Q_OBJECT

private:
    ServiceDouble service;
    qint64 user = 0;
    QWidget* host = nullptr;
    // Where the exports go.
    QTemporaryDir exports;

    QString folder() const { return QFileInfo(BookManager::getCanNewBookPath(user)).absolutePath(); }

    // A book of the user with chapters in its first volume, each holding its text; with a
    // cloud id, as pulled whole from that cloud book.
    QSharedPointer<OneBook> newBook(const QString& name, const QStringList& texts, qint64 cloudId = 0)
    {
        const QSharedPointer<OneBook> book =
            BookManager::createOneBook(name, user, QImage(), QString(), true, cloudId, QString(), QString());
        if (!book || !book->setPullUnfinished(false)) {
            return {};
        }
        const QSharedPointer<OneSubsection> volume =
            book->insertSubsectionToNext(0, QStringLiteral("第一卷"), 0, QDateTime());
        for (int i = 0; i < texts.size(); ++i) {
            const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
                i - 1, QStringLiteral("第%1章").arg(i + 1), 0, QString(), QDateTime(), QDateTime());
            if (!chapter || !chapter->setText(texts.at(i), QVariant(), QDateTime::currentDateTime())) {
                return {};
            }
        }
        return book;
    }
    // Runs a one-book sync and waits for its end; true when it ended without error.
    static bool sync(const QSharedPointer<OneBook>& book, bool pull)
    {
        CloudManager::syncCloudBook(book, pull, !pull, false, CloudManager::SyncCompletion());
        return QTest::qWaitFor([&book] { return !book->getItemData().busy; }, 20000)
               && book->getItemData().errorText.isEmpty();
    }
    // Drops the local file of the book (as on another computer of the user).
    static void forget(const QSharedPointer<OneBook>& book)
    {
        const QString path = book->getFile()->fileName();
        BookManager::closeBook(book);
        DBUtil::removeDatabase(path);
        QFile::remove(path);
    }
    // Another device's new text of the book's chapter number index in the double.
    void editInCloud(qint64 cloudId, int index, const QString& text)
    {
        CloudBookCopy& copy = service.state().cloud.books[cloudId];
        for (CloudVolumeCopy& volume : copy.volumes) {
            if (volume.id > 0 && index < volume.chapters.size()) {
                CloudChapterCopy& stored = volume.chapters[index];
                QString error;
                QVERIFY(CloudManager::encryptText(text, &stored.text, &error));
                stored.md5 = md5Of(text);
                stored.length = OneChapter::getChineseCount(text);
                stored.textUpdatedAt = QDateTime::currentMSecsSinceEpoch() + 60000;
                return;
            }
        }
        QFAIL("no such cloud chapter");
    }
    BookListWidget* newShelf() { return ShelfTest::newShelf(host); }
    // Moves the book's file to the recycle bin as a move killed right after the rename leaves
    // it: marked with the cloud deletion of cloudId. True when done.
    static bool recycleMarked(const QSharedPointer<OneBook>& book, qint64 cloudId)
    {
        const QString path = book->getFile()->fileName();
        if (!book->setCloudDeletePending(cloudId)) {
            return false;
        }
        BookManager::closeBook(book);
        return QFile::rename(path, path + QStringLiteral(".del"));
    }

    // A book whose content may be incomplete: none, one opened marked as left half imported,
    // such a book exported to TXT since (which clears the shown mark), such a book with a
    // cloud copy (uploaded before its upload cleared the mark; the run's pull clears the
    // shown mark), and a book whose pull stopped half way after the shelf opened it (no mark
    // shown, its failure instead), also one the author then uploads by hand as a new cloud
    // book, its cloud copy being gone.
    enum HalfBook {
        NoHalfBook,
        HalfImported,
        HalfImportedExported,
        HalfImportedInCloud,
        PullFailedHere,
        PullFailedUploadedAsNew
    };
    // The checksum of the cloud text of the first chapter of the book's first volume.
    QString cloudMd5(qint64 cloudId)
    {
        for (const CloudVolumeCopy& volume : service.state().cloud.books.value(cloudId).volumes) {
            if (volume.id > 0 && !volume.chapters.isEmpty()) {
                return volume.chapters.constFirst().md5;
            }
        }
        return {};
    }

    // The writing page of a book opened in a main window's tab: none, the program's own with
    // a chapter open and typed into, or one that refuses to close.
    enum WritingPage { NoPage, TypedPage, RefusingPage };
    static std::unique_ptr<MainWindow> openInTab(QSharedPointer<OneBook> book, WritingPage kind)
    {
        if (kind == TypedPage) {
            registerWritingPage();
        } else {
            ShellPages::setWritingPage([](const QSharedPointer<OneBook>& opened, QWidget* parent) {
                return new RefusingWritingPage(opened, parent);
            });
        }
        auto window = std::make_unique<MainWindow>();
        window->show();
        Bus::post<EVENT_OPEN_BOOK>(book);
        if (kind == TypedPage) {
            if (window->tabModel()->rowCount() != 2) {
                return nullptr;
            }
            auto* writing = qobject_cast<EditPage*>(window->tabModel()->tabs().at(1).widget);
            QSharedPointer<OneChapter> chapter;
            for (const QSharedPointer<OneSubsection>& volume : book->getCacheSubs(false)) {
                if (volume->row().name() == QStringLiteral("第一卷")) {
                    chapter = volume->getCacheChapters(false).value(0);
                }
            }
            if (!writing || !chapter) {
                return nullptr;
            }
            writing->onOpenChapter(chapter);
            ChapterEdit* editor = writing->getEditWidgets().value(0)->selectChapterEdit();
            if (!editor || !QTest::qWaitFor([editor] { return editor->toPlainText() == QStringLiteral("正文"); })) {
                return nullptr;
            }
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QStringLiteral("typed"));
        }
        return window;
    }

private slots:
    void initTestCase()
    {
        useTestKey();
        qputenv("GAVRO_SYNC_PAUSE_MS", "0");
        qputenv("GAVRO_SERVICE_TIMEOUT_MS", "5000");
        BookListWidget::setFileChooser(
            [this](QWidget*, BookListWidget::FileAsk, const QString&, const QString&, const QString&) {
                return exports.filePath(QStringLiteral("导出.txt"));
            });
        QVERIFY(startService(service));
        user = service.state().addUser(QStringLiteral("shelf@gavro.test"), QStringLiteral("pw"));
        service.state().setMembership(user, 3600000);
    }
    void init()
    {
        PanelTest::signIn(user, true, service.state().issueToken(user));
        host = PanelTest::newHost(QSize(900, 700));
        service.requests.clear();
    }
    void cleanup()
    {
        delete host;
        host = nullptr;
        emptyBookFolder(folder());
        service.state().cloud.books.clear();
        service.clearFaults();
        CloudUtil::logout();
    }

    // Which cloud entries are pulled, made or passed over, and which books are pushed.
    void plan()
    {
        const auto cloudBook = [](qint64 id, const QString& name) {
            CloudBook entry;
            entry.setId(id);
            entry.setBookName(name);
            return entry;
        };
        const QSharedPointer<OneBook> a = newBook(QStringLiteral("甲"), {}, 10);
        const QSharedPointer<OneBook> twin = newBook(QStringLiteral("甲副本"), {}, 10);
        const QSharedPointer<OneBook> local = newBook(QStringLiteral("乙"), {});
        const QSharedPointer<OneBook> busy = newBook(QStringLiteral("丙"), {}, 12);
        const QSharedPointer<OneBook> failed = newBook(QStringLiteral("丁"), {}, 13);
        busy->updateItemData([](BookItemData& data) { data.busy = true; });
        failed->updateItemData([](BookItemData& data) { data.errorText = QStringLiteral("失败"); });
        // Books opened marked as left half imported and half pulled.
        QList<QSharedPointer<OneBook>> marked;
        for (const bool import : {true, false}) {
            const QSharedPointer<OneBook> book =
                newBook(import ? QStringLiteral("戊") : QStringLiteral("己"), {}, 14);
            QVERIFY(book && (import ? book->setImportUnfinished(true) : book->setPullUnfinished(true)));
            marked << BookManager::openOneBook(QFile(book->getFile()->fileName()));
            QVERIFY(marked.constLast() && !marked.constLast()->getItemData().errorText.isEmpty());
        }
        const QList<BookGroup> groups{{QString(), {a, local}}, {QStringLiteral("G"), {twin, busy, failed}},
                                      {QStringLiteral("H"), marked}};

        const QList<BookShelfSyncPlan::PullStep> steps = BookShelfSyncPlan::pullSteps(
            {cloudBook(10, "甲"), cloudBook(11, "新/书<b>"), cloudBook(0, "零"), cloudBook(-3, "负"),
             cloudBook(11, "重复"), cloudBook(12, "丙"), cloudBook(13, "丁")},
            groups);
        QStringList seen;
        for (const BookShelfSyncPlan::PullStep& step : steps) {
            seen << QStringLiteral("%1:%2:%3").arg(int(step.kind)).arg(step.cloudId).arg(step.name);
            QCOMPARE(step.book.isNull(), step.kind == BookShelfSyncPlan::PullStep::Create);
        }
        QCOMPARE(seen, (QStringList{"1:10:甲", "0:11:新书b", "2:12:丙", "1:13:丁"}));
        QCOMPARE(steps.first().book, a);

        // A sync failure of an earlier run holds nothing back; a pull failed in this run and a
        // job left unfinished do.
        QList<QSharedPointer<OneBook>> heldBack;
        QCOMPARE(BookShelfSyncPlan::pushBooks(groups, {}, {}, &heldBack),
                 (QList<QSharedPointer<OneBook>>{a, local, twin, failed}));
        QCOMPARE(heldBack, marked);
        QVERIFY(BookShelfSyncPlan::whyHeldBack(a).isEmpty());
        QVERIFY(!BookShelfSyncPlan::whyHeldBack(marked.constFirst()).isEmpty());
        QVERIFY(BookShelfSyncPlan::whyHeldBack(marked.constFirst()) != BookShelfSyncPlan::whyHeldBack(marked.constLast()));
        QCOMPARE(BookShelfSyncPlan::pushBooks(groups, {10}, {failed.data()}), (QList<QSharedPointer<OneBook>>{local}));
    }

    // "删除书籍": the file moves to the recycle bin first; the cloud copy goes only after
    // that succeeded and only when the second question was answered with sure. A writing
    // page of the book closes first, storing its typing, in the same attempt; a page that
    // refuses to close keeps the book where it is.
    void deleteBook_data()
    {
        QTest::addColumn<bool>("inCloud");
        QTest::addColumn<bool>("sure");
        QTest::addColumn<bool>("deleteCloud");
        QTest::addColumn<bool>("renameFails");
        QTest::addColumn<int>("writingPage");
        QTest::addColumn<bool>("recycled");
        QTest::addColumn<int>("cloudRequests");
        QTest::newRow("cancelled") << true << false << false << false << int(NoPage) << false << 0;
        QTest::newRow("local book") << false << true << false << false << int(NoPage) << true << 0;
        QTest::newRow("cloud copy kept") << true << true << false << false << int(NoPage) << true << 0;
        QTest::newRow("cloud copy deleted") << true << true << true << false << int(NoPage) << true << 1;
        QTest::newRow("move fails: cloud copy kept") << true << true << true << true << int(NoPage) << false << 0;
        QTest::newRow("writing page open: closed, moved and deleted in one attempt")
            << true << true << true << false << int(TypedPage) << true << 1;
        QTest::newRow("writing page refuses to close: nothing moved")
            << true << true << true << false << int(RefusingPage) << false << 0;
    }
    void deleteBook()
    {
        QFETCH(bool, inCloud);
        QFETCH(bool, sure);
        QFETCH(bool, deleteCloud);
        QFETCH(bool, renameFails);
        QFETCH(int, writingPage);
        QFETCH(bool, recycled);
        QFETCH(int, cloudRequests);
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(made);
        if (inCloud) {
            QVERIFY(sync(made, false));
        }
        const qint64 cloudId = made->getYunId();
        const QString path = made->getFile()->fileName();
        if (renameFails) {
            QVERIFY(QDir().mkpath(path + QStringLiteral(".del")));
        }
        BookListWidget* page = newShelf();
        QVERIFY(page);
        std::unique_ptr<MainWindow> window;
        if (writingPage != NoPage) {
            window = openInTab(shelfBook(page, QStringLiteral("将删之书")), WritingPage(writingPage));
            QVERIFY(window && window->tabModel()->rowCount() == 2);
        }
        EventRecorder events({EVENT_BOOK_DELETED});
        service.requests.clear();
        select(page, 0);
        answerQuestions(host, sure && inCloud ? QList<bool>{true, deleteCloud} : QList<bool>{sure});
        page->onDeleteBook();
        // The move is a job of the book: it ends with its toast.
        const QString movedText = QStringLiteral("移动书籍《将删之书》至回收站成功");
        const QString refusedText = QStringLiteral("移动书籍《将删之书》至回收站失败，此书籍仍被打开中");
        if (sure) {
            QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(movedText)
                        || toastTexts(*page, ToastDialog::Error).contains(refusedText));
        }

        QCOMPARE(QFileInfo(path + QStringLiteral(".del")).isFile(), recycled);
        QCOMPARE(QFileInfo::exists(path), !recycled);
        QCOMPARE(events.count.value(EVENT_BOOK_DELETED), sure ? 1 : 0);
        QCOMPARE(shelfBook(page, QStringLiteral("将删之书")).isNull(), recycled);
        QTRY_COMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), cloudRequests);
        QCOMPARE(service.state().cloud.books.contains(cloudId), inCloud && cloudRequests == 0);
        const QStringList errors = toastTexts(*page, ToastDialog::Error);
        // The book kept open by its page is named so; nothing else claims a failure.
        QCOMPARE(errors.contains(refusedText), renameFails || writingPage == RefusingPage);
        if (cloudRequests) {
            QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(QStringLiteral("删除书籍《将删之书》的云端数据成功")));
        }
        if (writingPage == TypedPage) {
            // The tab went with the deletion, and the typing went into the recycled file.
            QCOMPARE(window->tabModel()->rowCount(), 1);
            const QSharedPointer<OneBook> recycledBook = BookManager::openOneBook(QFile(path + QStringLiteral(".del")));
            QVERIFY(recycledBook);
            QCOMPARE(textsOf(recycledBook), QStringList{"第1章=正文typed"});
            recycledBook->close();
        } else if (writingPage == RefusingPage) {
            QCOMPARE(window->tabModel()->rowCount(), 2);
        }
        ShellPages::setWritingPage({});
    }

    // Entries of the context menu on a tile and on empty space; the selection is gone after.
    void menuEntries()
    {
        QVERIFY(newBook(QStringLiteral("书"), {}));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        auto* view = page->findChild<QListView*>(QStringLiteral("bookListView"));
        const auto shownEntries = [page] {
            QStringList texts;
            for (QAction* action : page->getMenu()->actions()) {
                if (action->isVisible()) {
                    texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
                }
            }
            return texts;
        };
        QStringList onTile;
        QStringList onSpace;
        QTimer::singleShot(0, page->getMenu(), [&] {
            onTile = shownEntries();
            page->getMenu()->close();
        });
        select(page, 0);
        page->showContextMenu(view->visualRect(view->model()->index(0, 0)).center());
        QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        QTimer::singleShot(0, page->getMenu(), [&] {
            onSpace = shownEntries();
            page->getMenu()->close();
        });
        page->showContextMenu(QPoint(view->width() - 5, view->height() - 5));
        QCOMPARE(onTile, (QStringList{"打开", "修改", "移动至分组", "|", "云端管理", "删除书籍", "导出", "|", "刷新",
                                      "|", "新建书籍", "导入", "|", "排序方式", "|", "书籍回收站"}));
        QCOMPARE(onSpace, (QStringList{"刷新", "|", "新建书籍", "导入", "|", "排序方式", "|", "书籍回收站"}));
        QMenu* cloud = page->getMenu()->actions().at(4)->menu();
        QCOMPARE(cloud->actions().size(), 2);
        QCOMPARE(cloud->actions().at(0)->text(), QStringLiteral("上传至云端"));
        QCOMPARE(cloud->actions().at(1)->text(), QStringLiteral("拉取云端数据"));
    }

    // Pulling a book without a cloud copy starts nothing.
    void pullWithoutCloudCopy()
    {
        QVERIFY(newBook(QStringLiteral("本地书"), {QStringLiteral("正文")}));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        select(page, 0);
        page->onDownloadBookMenu();
        QVERIFY(toastTexts(*page, ToastDialog::Info).contains(QStringLiteral("当前书籍未上传云端")));
        QCOMPARE(service.requests.size(), 0);
    }

    // One run over a new cloud book (made here, named through the sanitiser, every text
    // pulled, not pushed), a book changed in the cloud (its new text pulled), a book whose
    // cloud copy was deleted and a book never uploaded (both pushed). The author is asked
    // whether the book whose cloud copy is gone goes up as a new cloud book; a book moved to
    // the recycle bin while the run waits is passed over and stays there whole; a book whose
    // file says it was left half imported or half pulled is not pushed, whatever its tile
    // showed, keeps its mark and says why in its status record. The author's own upload of a
    // half-imported book clears its mark once it succeeded (a failed one keeps it), so does
    // letting a half-pulled book whose cloud copy is gone go up as a new cloud book, and the
    // next run pushes it like any other book.
    void wholeListSync_data()
    {
        QTest::addColumn<bool>("uploadAsNew");
        QTest::addColumn<bool>("recycle");
        QTest::addColumn<bool>("again");
        QTest::addColumn<int>("half");
        QTest::newRow("cloud copy deleted: kept here") << false << false << false << int(NoHalfBook);
        QTest::newRow("cloud copy deleted: kept here, then 云端同步 again") << false << false << true << int(NoHalfBook);
        QTest::newRow("cloud copy deleted: uploaded as new") << true << false << false << int(NoHalfBook);
        QTest::newRow("a book recycled during the run") << false << true << false << int(NoHalfBook);
        QTest::newRow("a half-imported book is not pushed and keeps its mark")
            << false << false << false << int(HalfImported);
        QTest::newRow("a half-imported book exported to TXT") << false << false << false << int(HalfImportedExported);
        QTest::newRow("a half-imported book in the cloud: says why, then uploaded by hand and pushed")
            << false << false << false << int(HalfImportedInCloud);
        QTest::newRow("a pull that failed in this run") << false << false << false << int(PullFailedHere);
        QTest::newRow("a pull that failed in this run, then uploaded by hand as a new cloud book")
            << false << false << false << int(PullFailedUploadedAsNew);
    }
    void wholeListSync()
    {
        QFETCH(bool, uploadAsNew);
        QFETCH(bool, recycle);
        QFETCH(bool, again);
        QFETCH(int, half);
        const QStringList newTexts{QStringLiteral("第一章的正文"), QStringLiteral("第二章的正文"), QString(),
                                   QStringLiteral("第四章的正文")};
        const QSharedPointer<OneBook> elsewhere = newBook(QStringLiteral("他处之书"), newTexts);
        QVERIFY(elsewhere && sync(elsewhere, false));
        const qint64 newId = elsewhere->getYunId();
        service.state().cloud.books[newId].name = QStringLiteral("他处:之书");
        forget(elsewhere);

        const QSharedPointer<OneBook> changed = newBook(QStringLiteral("改过之书"), {QStringLiteral("旧的正文")});
        QVERIFY(changed && sync(changed, false));
        const qint64 changedId = changed->getYunId();
        const QString changedPath = changed->getFile()->fileName();
        editInCloud(changedId, 0, QStringLiteral("云端改过的正文"));
        const QSharedPointer<OneBook> gone = newBook(QStringLiteral("云端已删之书"), {QStringLiteral("仍在本地")});
        QVERIFY(gone && sync(gone, false));
        const qint64 goneId = gone->getYunId();
        service.state().cloud.books.remove(goneId);
        QVERIFY(newBook(QStringLiteral("本地之书"), {QStringLiteral("只在本地")}));
        const bool halfPulled = half == PullFailedHere || half == PullFailedUploadedAsNew;
        const QString halfName = halfPulled ? QStringLiteral("半拉取之书") : QStringLiteral("半导入之书");
        if (half == HalfImported || half == HalfImportedExported || half == HalfImportedInCloud) {
            // A TXT import cut short: the shelf opens the book marked.
            const QSharedPointer<OneBook> made = newBook(halfName, {QStringLiteral("前半")});
            QVERIFY(made && (half != HalfImportedInCloud || sync(made, false)) && made->setImportUnfinished(true));
        } else if (halfPulled) {
            const QSharedPointer<OneBook> made =
                newBook(halfName, {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
            QVERIFY(made && sync(made, false));
        }

        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> halfBook = shelfBook(page, halfName);
        if (half == HalfImported || half == HalfImportedExported || half == HalfImportedInCloud) {
            QCOMPARE(halfBook->getItemData().errorText, QStringLiteral("● 导入TXT未完成，书中内容可能不全\n"));
        }
        if (half == HalfImportedInCloud) {
            // The author writes on it; this text stays here until the mark goes.
            QVERIFY(firstChapter(halfBook)->setText(QStringLiteral("前半，又写了些"), QVariant(),
                                                    QDateTime::currentDateTime()));
        }
        if (half == HalfImportedExported) {
            select(page, int(shownNames(*page).indexOf(halfName)));
            page->outputTxt(true);
            QTRY_VERIFY(toastTexts(*page, ToastDialog::Info).contains(QStringLiteral("导出TXT完成")));
            QVERIFY(halfBook->getItemData().errorText.isEmpty());
        } else if (halfPulled) {
            // Every new cloud text is lost on the way: the pull stops half way. Then the
            // cloud copy is deleted elsewhere, so the run has nothing to pull it from.
            for (int i = 0; i < 3; ++i) {
                editInCloud(halfBook->getYunId(), i, QStringLiteral("云端的新正文"));
            }
            service.addFault(QStringLiteral("cloud/action/getUserChapText"), Fault::dropConnection());
            select(page, int(shownNames(*page).indexOf(halfName)));
            page->onDownloadBookMenu();
            service.clearFaults();
            QVERIFY(halfBook->isPullUnfinished() && !halfBook->getItemData().errorText.isEmpty());
            service.state().cloud.books.remove(halfBook->getYunId());
            // The author closes its failure notice.
            qDeleteAll(page->window()->findChildren<ToastDialog*>());
        }
        const qint64 halfCloudId = halfBook ? halfBook->getYunId() : 0;
        service.requests.clear();
        // Recycling: "移动书籍至回收站" sure, "删除云端数据" cancel. The author would let a
        // half-pulled book whose cloud copy is gone go up as new, were it asked.
        QList<bool> answers = recycle ? QList<bool>{true, false} : QList<bool>();
        answers << uploadAsNew;
        if (half == PullFailedHere) {
            answers << true;
        }
        const auto left = answerQuestions(host, answers);
        if (recycle) {
            // While the first book is pulled, the author moves "改过之书" to the recycle bin.
            auto* watch = new QTimer(host);
            connect(watch, &QTimer::timeout, page, [this, page, watch] {
                if (requestsTo(service, QStringLiteral("getUserBook")) == 0) {
                    return;
                }
                watch->stop();
                select(page, int(shownNames(*page).indexOf(QStringLiteral("改过之书"))));
                page->onDeleteBook();
            });
            watch->start(5);
        }
        ShellTest::ToastWatcher shown;
        QVERIFY(runSync(page));
        QCOMPARE(left->size(), half == PullFailedHere ? 1 : 0);

        const QSharedPointer<OneBook> made = shelfBook(page, QStringLiteral("他处之书"));
        QVERIFY(made);
        QCOMPARE(made->getYunId(), newId);
        QCOMPARE(textsOf(made), (QStringList{"第1章=第一章的正文", "第2章=第二章的正文", "第3章=", "第4章=第四章的正文"}));
        const QSharedPointer<OneBook> local = shelfBook(page, QStringLiteral("本地之书"));
        QVERIFY(service.state().cloud.books.contains(local->getYunId()));
        QVERIFY(local->getItemData().errorText.isEmpty());
        // The service refuses the book whose cloud copy is gone, which keeps its text.
        const QSharedPointer<OneBook> orphan = shelfBook(page, QStringLiteral("云端已删之书"));
        QCOMPARE(textsOf(orphan), QStringList{"第1章=仍在本地"});
        // The refusal, and the note of the book left out; the refusal goes once the book went
        // up as a new cloud book.
        QTRY_COMPARE(toastTexts(*page->window(), ToastDialog::Error).size(), uploadAsNew ? 0 : halfBook ? 2 : 1);
        QString failure;
        for (const QString& text : std::as_const(shown.texts)) {
            const QString plain = QTextDocumentFragment::fromHtml(text).toPlainText();
            if (plain.startsWith(QStringLiteral("书籍《云端已删之书》"))) {
                failure = plain;
            }
        }
        QVERIFY2(failure.startsWith(QStringLiteral("书籍《云端已删之书》上传云端失败"))
                     && failure.endsWith(QStringLiteral("云端书籍不存在")),
                 qPrintable(failure));
        if (uploadAsNew) {
            // A new cloud book, with every volume and chapter new in it.
            QVERIFY(orphan->getItemData().errorText.isEmpty());
            QVERIFY(orphan->getYunId() > 0 && orphan->getYunId() != goneId);
            QVERIFY(service.state().cloud.books.contains(orphan->getYunId()));
            const QSharedPointer<OneChapter> chapter = firstChapter(orphan);
            QVERIFY(chapter && chapter->getCloudStatus() == CloudState(CloudFlag::InStep));
            const CloudBookCopy copy = service.state().cloud.books.value(orphan->getYunId());
            QCOMPARE(copy.volumes.value(0).chapters.value(0).md5, chapter->row().md5());
        } else {
            QCOMPARE(orphan->getItemData().errorText, QStringLiteral("云端书籍不存在"));
            QCOMPARE(orphan->getYunId(), goneId);
            QCOMPARE(orphan->getCloudStatus(false), 8);
        }
        if (again) {
            // Edited since; the next run asks again, and the book stays marked failed on its
            // tile, across a reload too, until the author lets it go up.
            const QSharedPointer<OneChapter> chapter = firstChapter(orphan);
            QVERIFY(chapter && chapter->setText(QStringLiteral("后来又改"), QVariant(), QDateTime::currentDateTime()));
            const auto secondAnswers = answerQuestions(host, {false});
            QVERIFY(runSync(page));
            QVERIFY(secondAnswers->isEmpty());
            QCOMPARE(orphan->getItemData().errorText, QStringLiteral("云端书籍不存在"));
            EventRecorder events({EVENT_RECENT_BOOK_CHANGED});
            page->updateBook();
            QTRY_VERIFY(events.count.value(EVENT_RECENT_BOOK_CHANGED) > 0 && !page->findChild<LoadingDialog*>());
            const QAbstractItemModel* tiles = page->findChild<QListView*>(QStringLiteral("bookListView"))->model();
            const int row = int(shownNames(*page).indexOf(QStringLiteral("云端已删之书")));
            QCOMPARE(tiles->index(row, 0).data(BookListModel::CloudRole).value<CloudState>().toInt(),
                     int(CloudFlag::Failed));
            QCOMPARE(textsOf(orphan), QStringList{"第1章=后来又改"});
            return;
        }
        if (recycle) {
            // Neither pulled nor pushed, and no empty book made in its place: it comes back whole.
            QVERIFY(!shelfBook(page, QStringLiteral("改过之书")));
            QVERIFY(!QFileInfo::exists(changedPath));
            QCOMPARE(BookRecycleDialog::renameWithQFile(changedPath + QStringLiteral(".del"), changedPath), QString());
            const QSharedPointer<OneBook> restored = BookManager::openOneBook(QFile(changedPath));
            QVERIFY(restored);
            QCOMPARE(textsOf(restored), QStringList{"第1章=旧的正文"});
            QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 2);
            QCOMPARE(requestsTo(service, QStringLiteral("getUserBook")), 1);
            return;
        }
        QCOMPARE(textsOf(shelfBook(page, QStringLiteral("改过之书"))), QStringList{"第1章=云端改过的正文"});
        const QAbstractItemModel* tiles = page->findChild<QListView*>(QStringLiteral("bookListView"))->model();
        const auto tileOf = [page, tiles](const QString& name) {
            const int row = int(shownNames(*page).indexOf(name));
            return tiles->index(row, 0).data(BookListModel::CloudRole).value<CloudState>().toInt();
        };
        if (halfBook) {
            // Not pushed: its file still says so, and its status record and tile say why,
            // whatever they showed before the run.
            QCOMPARE(halfBook->getYunId(), halfCloudId);
            QVERIFY(halfPulled ? halfBook->isPullUnfinished() : halfBook->isImportUnfinished());
            const BookItemData state = halfBook->getItemData();
            QVERIFY(!state.busy);
            QCOMPARE(state.operation, QStringLiteral("云端同步"));
            QVERIFY(!state.errorText.isEmpty());
            QCOMPARE(state.errorText, BookShelfSyncPlan::whyHeldBack(halfBook));
            QCOMPARE(tileOf(halfName), int(CloudFlag::Failed));
        }
        // Pushed: the changed, the deleted (twice when it goes up anew) and the local book;
        // the new one is not. Pulled: the changed one and the half-imported one in the cloud.
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), uploadAsNew ? 4 : 3);
        QCOMPARE(requestsTo(service, QStringLiteral("getUserBook")), half == HalfImportedInCloud ? 3 : 2);
        if (half == PullFailedUploadedAsNew) {
            // The author does what its note says: uploads it by hand and lets it go up as a
            // new cloud book. Nothing is left to pull into it: the mark goes, and 云端同步
            // takes it like any other book from then on.
            select(page, int(shownNames(*page).indexOf(halfName)));
            const auto asked = answerQuestions(host, {true});
            page->onUploadBookMenu();
            QVERIFY(asked->isEmpty());
            QVERIFY(!halfBook->getItemData().busy && halfBook->getItemData().errorText.isEmpty());
            const qint64 newCloudId = halfBook->getYunId();
            QVERIFY(newCloudId > 0 && newCloudId != halfCloudId);
            QVERIFY(!halfBook->isPullUnfinished());
            QVERIFY(firstChapter(halfBook)->setText(QStringLiteral("又写了些"), QVariant(), QDateTime::currentDateTime()));
            answerQuestions(host, {false});
            QVERIFY(runSync(page));
            QVERIFY(halfBook->getItemData().errorText.isEmpty());
            QCOMPARE(cloudMd5(newCloudId), md5Of(QStringLiteral("又写了些")));
            QCOMPARE(tileOf(halfName) & int(CloudFlag::Failed), 0);
            return;
        }
        if (half != HalfImportedInCloud) {
            return;
        }
        QCOMPARE(cloudMd5(halfCloudId), md5Of(QStringLiteral("前半")));

        // The author uploads it by hand, and the upload fails: the mark stays.
        const QString path = halfBook->getFile()->fileName();
        select(page, int(shownNames(*page).indexOf(halfName)));
        service.addFault(QStringLiteral("cloud/action/uploadUserChap"),
                         Fault::answer(DoubleReply::failure(QStringLiteral("云端繁忙"), 500)));
        page->onUploadBookMenu();
        service.clearFaults();
        QVERIFY(!halfBook->getItemData().busy && !halfBook->getItemData().errorText.isEmpty());
        QVERIFY(halfBook->isImportUnfinished());
        QCOMPARE(cloudMd5(halfCloudId), md5Of(QStringLiteral("前半")));

        // Again, and it goes through: the text is in the cloud, the mark is gone from the
        // file and from the tile.
        select(page, int(shownNames(*page).indexOf(halfName)));
        page->onUploadBookMenu();
        QVERIFY(!halfBook->getItemData().busy && halfBook->getItemData().errorText.isEmpty());
        QCOMPARE(cloudMd5(halfCloudId), md5Of(QStringLiteral("前半，又写了些")));
        QVERIFY(!halfBook->isImportUnfinished());
        QCOMPARE(tileOf(halfName) & int(CloudFlag::Failed), 0);

        // From then on 云端同步 takes it like any other book: what the author writes next goes up.
        QVERIFY(firstChapter(halfBook)->setText(QStringLiteral("第三稿"), QVariant(), QDateTime::currentDateTime()));
        answerQuestions(host, {false});
        QVERIFY(runSync(page));
        QVERIFY(halfBook->getItemData().errorText.isEmpty());
        QCOMPARE(cloudMd5(halfCloudId), md5Of(QStringLiteral("第三稿")));
        QCOMPARE(tileOf(halfName) & int(CloudFlag::Failed), 0);
        // The file no longer says so: opened anew, the book shows no mark.
        const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(path));
        QVERIFY(reopened && !reopened->isImportUnfinished() && reopened->getItemData().errorText.isEmpty());
    }

    // A new book's push cut off without an answer, which the service stored all the same
    // (a gateway passed it on): the next 云端同步 takes that cloud book over as the book's
    // own, without a second tile or a second cloud book.
    void cutPushTakenOver()
    {
        const QSharedPointer<OneBook> book = newBook(QStringLiteral("断线之书"), {QStringLiteral("正文")});
        QVERIFY(book);
        Fault cut = Fault::dropThenRunLater(200);
        cut.times = 1;
        service.addFault(QStringLiteral("cloud/action/uploadMsg"), cut);
        QVERIFY(!sync(book, false));
        QCOMPARE(book->getYunId(), 0);
        QTRY_COMPARE(service.state().cloud.books.size(), 1);
        const qint64 cloudId = service.state().cloud.books.firstKey();

        BookListWidget* page = newShelf();
        QVERIFY(page);
        QVERIFY(runSync(page));
        QCOMPARE(shownNames(*page).count(QStringLiteral("断线之书")), 1);
        QCOMPARE(service.state().cloud.books.size(), 1);
        const QSharedPointer<OneBook> shown = shelfBook(page, QStringLiteral("断线之书"));
        QCOMPARE(shown->getYunId(), cloudId);
        QVERIFY(shown->getItemData().errorText.isEmpty());
        QCOMPARE(cloudMd5(cloudId), md5Of(QStringLiteral("正文")));
    }

    // A run cut after it made the books of cloud books new here (the book read lost, or
    // every text): each book says it is not whole, on its tile and in its file (as the next
    // start opens it), and is not pushed; the next run fills it. Written into and uploaded
    // by hand meanwhile, such a book leaves every cloud chapter with its text.
    void cutRunLeavesMadeBooksUnpulled_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::newRow("the book read lost") << QStringLiteral("cloud/action/getUserBook");
        QTest::newRow("the texts lost") << QStringLiteral("cloud/action/getUserChapText");
    }
    void cutRunLeavesMadeBooksUnpulled()
    {
        QFETCH(QString, lost);
        const QStringList texts{QStringLiteral("第一章的正文"), QStringLiteral("第二章的正文")};
        const QStringList whole{QStringLiteral("第1章=第一章的正文"), QStringLiteral("第2章=第二章的正文")};
        QList<qint64> cloudIds;
        for (const QString& name : {QStringLiteral("云上一"), QStringLiteral("云上二")}) {
            const QSharedPointer<OneBook> elsewhere = newBook(name, texts);
            QVERIFY(elsewhere && sync(elsewhere, false));
            cloudIds << elsewhere->getYunId();
            forget(elsewhere);
        }
        BookListWidget* page = newShelf();
        QVERIFY(page);
        service.addFault(lost, Fault::dropConnection());
        JobEnds ends;
        QVERIFY(runSync(page));
        service.clearFaults();
        QList<QSharedPointer<OneBook>> made;
        for (const qint64 cloudId : std::as_const(cloudIds)) {
            const QSharedPointer<OneBook> book = BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId);
            QVERIFY(book);
            QVERIFY(book->isPullUnfinished());
            QVERIFY(!book->getItemData().errorText.isEmpty());
            QVERIFY2(ends.waitFor(book), "the end of the made book's pull was never announced");
            QCOMPARE(book->getCloudStatus(false), int(CloudFlag::Failed));
            const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(book->getFile()->fileName()));
            QVERIFY(reopened);
            QCOMPARE(reopened->getItemData().errorText, QStringLiteral("● 拉取云端未完成，书中内容可能不全\n"));
            made << book;
        }
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 2);

        // The author writes a chapter of its own into the first one and uploads it by hand.
        const QSharedPointer<OneSubsection> own =
            made.constFirst()->insertSubsectionToNext(0, QStringLiteral("新卷"), 0, QDateTime());
        QVERIFY(own);
        const QSharedPointer<OneChapter> written =
            own->insertChapterToNext(-1, QStringLiteral("新章"), 0, QString(), QDateTime(), QDateTime());
        QVERIFY(written && written->setText(QStringLiteral("这里写的"), QVariant(), QDateTime::currentDateTime()));
        select(page, int(shownNames(*page).indexOf(made.constFirst()->getBookName())));
        ShellTest::ToastWatcher shown;
        page->onUploadBookMenu();
        QVERIFY(!made.constFirst()->getItemData().busy);
        // Still half pulled: its tile goes on saying so. Its notice, no error, says that the
        // upload went through and what is still to pull: the chapters whose text never came,
        // or, when the book's structure never came, the cloud content as a whole.
        QVERIFY(made.constFirst()->isPullUnfinished());
        const QString left = lost.endsWith(QStringLiteral("getUserChapText"))
                                 ? QStringLiteral("● 书中还有2个章节的云端内容未拉取：【第1章】【第2章】\n")
                                 : QStringLiteral("● 书中仍有未拉取的云端内容\n");
        const QString how = QStringLiteral("● 请用“拉取云端数据”拉取，拉取完成后云端同步会照常上传此书\n");
        QCOMPARE(made.constFirst()->getItemData().errorText, left + how);
        QCOMPARE(made.constFirst()->getCloudStatus(false), int(CloudFlag::Failed));
        QCOMPARE(shown.texts.size(), 1);
        const QString notice = QTextDocumentFragment::fromHtml(shown.texts.constFirst()).toPlainText();
        QCOMPARE(notice, QStringLiteral("书籍《%1》已上传至云端\n").arg(made.constFirst()->getBookName()) + left + how.chopped(1));
        QVERIFY(toastTexts(*page->window(), ToastDialog::Info).contains(notice));
        QVERIFY(!toastTexts(*page->window(), ToastDialog::Error).contains(notice));
        QStringList cloudMd5s;
        for (const CloudVolumeCopy& volume : service.state().cloud.books.value(cloudIds.constFirst()).volumes) {
            for (const CloudChapterCopy& chapter : volume.chapters) {
                cloudMd5s << chapter.md5;
            }
        }
        cloudMd5s.sort();
        QStringList expected{md5Of(texts.at(0)), md5Of(texts.at(1)), md5Of(QStringLiteral("这里写的"))};
        expected.sort();
        QCOMPARE(cloudMd5s, expected);

        // The next run fills both.
        QVERIFY(runSync(page));
        for (const QSharedPointer<OneBook>& book : std::as_const(made)) {
            QVERIFY(!book->isPullUnfinished());
            QVERIFY(book->getItemData().errorText.isEmpty());
            QStringList shown = textsOf(book);
            shown.removeAll(QStringLiteral("新章=这里写的"));
            QCOMPARE(shown, whole);
        }
        QCOMPARE(textsOf(made.constFirst()).count(QStringLiteral("新章=这里写的")), 1);
    }

    // A cloud text that can never be read here (it does not decrypt) holds the book made for
    // it back for one run only: the run says which chapter failed and why, the book is no
    // longer marked half pulled, and the next run pushes what the author wrote since,
    // leaving that chapter's cloud text where it is.
    void unreadableTextHoldsNoBookBack()
    {
        const QSharedPointer<OneBook> elsewhere =
            newBook(QStringLiteral("密文之书"), {QStringLiteral("第一章的正文"), QStringLiteral("第二章的正文")});
        QVERIFY(elsewhere && sync(elsewhere, false));
        const qint64 cloudId = elsewhere->getYunId();
        forget(elsewhere);
        CloudChapterCopy* unreadable = nullptr;
        for (CloudVolumeCopy& volume : service.state().cloud.books[cloudId].volumes) {
            if (volume.id > 0 && volume.chapters.size() == 2) {
                unreadable = &volume.chapters[1];
            }
        }
        QVERIFY(unreadable);
        unreadable->text = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        const QString unreadableMd5 = unreadable->md5;

        BookListWidget* page = newShelf();
        QVERIFY(page);
        QVERIFY(runSync(page));
        const QSharedPointer<OneBook> book = BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId);
        QVERIFY(book);
        QVERIFY(!book->isPullUnfinished());
        QCOMPARE(book->getItemData().errorText, QStringLiteral("● 拉取章节【第2章】失败，解密数据失败\n"));
        QCOMPARE(textsOf(book), (QStringList{"第1章=第一章的正文", "第2章="}));

        QVERIFY(firstChapter(book)->setText(QStringLiteral("这里改过"), QVariant(), QDateTime()));
        service.requests.clear();
        QVERIFY(runSync(page));
        QVERIFY2(book->getItemData().errorText.isEmpty(), qPrintable(book->getItemData().errorText));
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 1);
        QCOMPARE(cloudMd5(cloudId), md5Of(QStringLiteral("这里改过")));
        for (const CloudVolumeCopy& volume : service.state().cloud.books.value(cloudId).volumes) {
            if (volume.id > 0 && volume.chapters.size() == 2) {
                QCOMPARE(volume.chapters.at(1).md5, unreadableMd5);
                QCOMPARE(volume.chapters.at(1).text, QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
            }
        }
    }

    // A book whose pull fails gets the error state (cloud status 8) and is not pushed;
    // the run goes on with the other books.
    void failingBookMarked()
    {
        const QSharedPointer<OneBook> first = newBook(QStringLiteral("失败之书"), {QStringLiteral("一")});
        QVERIFY(first && sync(first, false));
        const QSharedPointer<OneBook> second = newBook(QStringLiteral("成功之书"), {QStringLiteral("二")});
        QVERIFY(second && sync(second, false));
        editInCloud(second->getYunId(), 0, QStringLiteral("云端的二"));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        // The list comes in cloud id order: the first book's pull is the one that fails.
        service.addFault(QStringLiteral("cloud/action/getUserBook"),
                         [] {
                             Fault once = Fault::answer(DoubleReply::failure(QStringLiteral("云端繁忙"), 500));
                             once.times = 1;
                             return once;
                         }());
        service.requests.clear();
        QVERIFY(runSync(page));

        const QSharedPointer<OneBook> failed = shelfBook(page, QStringLiteral("失败之书"));
        QVERIFY(!failed->getItemData().errorText.isEmpty());
        QCOMPARE(failed->getCloudStatus(false), 8);
        QTRY_VERIFY(!toastTexts(*page->window(), ToastDialog::Error).isEmpty());
        const QSharedPointer<OneBook> done = shelfBook(page, QStringLiteral("成功之书"));
        QCOMPARE(textsOf(done), QStringList{"第1章=云端的二"});
        QVERIFY(done->getItemData().errorText.isEmpty());
        QCOMPARE(requestsTo(service, QStringLiteral("uploadMsg")), 1);

        // The book's next run succeeds: its failure notice goes with the failure.
        QVERIFY(runSync(page));
        QVERIFY(failed->getItemData().errorText.isEmpty());
        QTRY_VERIFY(toastTexts(*page->window(), ToastDialog::Error).isEmpty());
    }

    void fullDiskMakesNoCloudBook_data()
    {
        QTest::addColumn<qint64>("limit"); // the largest file
        QTest::newRow("no table can be made") << qint64(0);
        QTest::newRow("the tables are refused at their commit") << qint64(61440);
    }
    // A cloud book that cannot be made here on a full disk fails at once: the run says so
    // and goes on (no close waits behind the making's own work, so no wait note covers the
    // window), and no file of it stays. With room again, the next run makes it.
    void fullDiskMakesNoCloudBook()
    {
        QFETCH(qint64, limit);
        const QSharedPointer<OneBook> elsewhere = newBook(QStringLiteral("云上之书"), {QStringLiteral("云端的正文")});
        QVERIFY(elsewhere && sync(elsewhere, false));
        const qint64 cloudId = elsewhere->getYunId();
        forget(elsewhere);
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const LogCapture log;
        const WaitNoteWatch notes;
        {
            const FileSizeLimit full{rlim_t(limit)};
            QVERIFY(runSync(page));
        }
        QVERIFY(!notes.shown);
        QCOMPARE(log.captured(QtWarningMsg).filter("not closed"), QStringList());
        QCOMPARE(toastTexts(*page->window(), ToastDialog::Error),
                 QStringList{QStringLiteral("创建本地书籍失败，云端ID[%1]，书名[云上之书]").arg(cloudId)});
        QVERIFY(!BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId));
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        QVERIFY(runSync(page));
        const QSharedPointer<OneBook> made = BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId);
        QVERIFY(made);
        QCOMPARE(textsOf(made), QStringList{"第1章=云端的正文"});
    }

    // While an end asked from outside waits for a busy book, 云端同步 starts no run: pressed
    // then, it fetches nothing; pressed before, the list that comes makes, pulls and pushes
    // nothing, so the end comes with that book. Each time a toast says why nothing starts.
    // Once no end is held, the next run does its work.
    void noRunDuringAHeldEnd()
    {
        const QSharedPointer<OneBook> elsewhere = newBook(QStringLiteral("云上一"), {QStringLiteral("云端的正文")});
        QVERIFY(elsewhere && sync(elsewhere, false));
        const qint64 cloudId = elsewhere->getYunId();
        forget(elsewhere);
        QVERIFY(newBook(QStringLiteral("导出之书"), {QStringLiteral("本地的正文")}));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        const QSharedPointer<OneBook> exporting = shelfBook(page, QStringLiteral("导出之书"));
        QVERIFY(exporting);
        exporting->updateItemData([](BookItemData& data) {
            data.busy = true;
            data.operation = QStringLiteral("导出EPUB电子书");
        });
        auto* button = page->findChild<QPushButton*>(QStringLiteral("cloudSync"));
        const QString refusal = QStringLiteral("当前任务完成后程序将自动退出，不再开始云端同步");
        service.requests.clear();

        // Pressed before the end is asked; the list comes once it is held.
        Fault held = Fault::hold();
        held.times = 1;
        service.addFault(QStringLiteral("cloud/action/getAllUserBooks"), held);
        button->click();
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY2(service.heldCount() == 1, "the cloud list was never asked for");
        {
            const CloseCheck::Unasked fromOutside;
            QVERIFY(!page->requireClose());
        }
        QVERIFY(CloseCheck::endHeld());
        QCOMPARE(service.releaseHeld(), 1);
        QTRY_VERIFY2(button->isEnabled(), "the cloud list never came");
        // In the window's column, where the notice of the held end stands too.
        QWidget* const window = page->window();
        QCOMPARE(toastTexts(*window, ToastDialog::Error), QStringList{refusal});

        // Pressed while the end is held: not even the list is fetched.
        qDeleteAll(window->findChildren<ToastDialog*>());
        button->click();
        QVERIFY(button->isEnabled());
        QCOMPARE(toastTexts(*window, ToastDialog::Error), QStringList{refusal});
        QCOMPARE(service.requests.size(), 1);
        QCOMPARE(requestsTo(service, QStringLiteral("getAllUserBooks")), 1);
        QVERIFY(!BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId));
        QCOMPARE(exporting->getYunId(), 0);

        // The export ends: the end held for it is asked again (no window here to close).
        exporting->updateItemData([](BookItemData& data) { data.busy = false; });
        Bus::post<EVENT_BOOK_CLOUD_MSG>(exporting.data());
        QTRY_VERIFY(!CloseCheck::endHeld());
        QVERIFY(runSync(page));
        const QSharedPointer<OneBook> made = BookShelfSyncPlan::findBookByCloudId(page->getGroups(), cloudId);
        QVERIFY(made);
        QCOMPARE(textsOf(made), QStringList{"第1章=云端的正文"});
        QVERIFY(exporting->getYunId() > 0);
    }

    // Without membership the list is not fetched and no book is touched.
    void notMember()
    {
        QVERIFY(newBook(QStringLiteral("本地书"), {QStringLiteral("正文")}));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        PanelTest::signIn(user, false, service.state().issueToken(user));
        QVERIFY(runSync(page) || page->findChild<QPushButton*>(QStringLiteral("cloudSync"))->isEnabled());
        QVERIFY(toastTexts(*page, ToastDialog::Error).contains(QStringLiteral("拉取云端数据失败，您不是会员")));
        QCOMPARE(service.requests.size(), 0);
        QCOMPARE(shelfBook(page, QStringLiteral("本地书"))->getYunId(), 0);
    }

    // A cloud deletion confirmed with 删除书籍 and cut after the move, by the service's
    // refusal or by a kill before the request went: the book waits in the recycle bin with
    // it, 云端同步 does not make the cloud book here again but sends the deletion, once.
    void cutCloudDeletion_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("the service refused") << false;
        QTest::newRow("killed after the move") << true;
    }
    void cutCloudDeletion()
    {
        QFETCH(bool, killed);
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(made && sync(made, false));
        const qint64 cloudId = made->getYunId();
        const QString path = made->getFile()->fileName();
        const QString recycled = path + QStringLiteral(".del");
        if (killed) {
            QVERIFY(recycleMarked(made, cloudId));
        } else {
            BookManager::closeBook(made);
        }
        BookListWidget* page = newShelf();
        QVERIFY(page);
        if (!killed) {
            select(page, 0);
            answerQuestions(host, {true, true});
            service.addFault(QStringLiteral("cloud/action/deleteUserBooks"),
                             Fault::answer(DoubleReply::failure(QStringLiteral("云端繁忙"), 500)));
            page->onDeleteBook();
            QTRY_VERIFY(toastTexts(*page, ToastDialog::Error)
                            .contains(QStringLiteral("删除书籍《将删之书》的云端数据失败云端繁忙")));
            service.clearFaults();
        }
        QVERIFY(QFileInfo::exists(recycled));
        QVERIFY(service.state().cloud.books.contains(cloudId));

        service.requests.clear();
        QVERIFY(runSync(page));
        QVERIFY(!shelfBook(page, QStringLiteral("将删之书")));
        QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(QStringLiteral("删除书籍《将删之书》的云端数据成功")));
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 1);
        QVERIFY(!service.state().cloud.books.contains(cloudId));
        const QSharedPointer<OneBook> left = BookManager::openOneBook(QFile(recycled));
        QVERIFY(left);
        QCOMPARE(left->getCloudDeletePending(), 0);
        left->close();

        // Nothing more to send.
        QVERIFY(runSync(page));
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 1);
        QVERIFY(!shelfBook(page, QStringLiteral("将删之书")));
    }

    // 恢复本书 of a recycled book whose cloud deletion was cut, while 云端同步 waits on the
    // pull of a book before it in the cloud list: the author keeps the book, so no deletion
    // goes, its cloud copy stays, and the run pulls the book back instead.
    void restoreDuringRun()
    {
        const QSharedPointer<OneBook> first = newBook(QStringLiteral("先拉之书"), {QStringLiteral("正文")});
        QVERIFY(first && sync(first, false));
        const QSharedPointer<OneBook> kept = newBook(QStringLiteral("留下之书"), {QStringLiteral("正文")});
        QVERIFY(kept && sync(kept, false));
        const qint64 keptId = kept->getYunId();
        QVERIFY(first->getYunId() < keptId);
        const QString path = kept->getFile()->fileName();
        QVERIFY(recycleMarked(kept, keptId));
        BookListWidget* page = newShelf();
        QVERIFY(page);

        Fault held = Fault::hold();
        held.times = 1;
        service.addFault(QStringLiteral("cloud/action/getUserBook"), held);
        service.requests.clear();
        // The author's steps run inside the run's wait for the held pull.
        enum Step { Pulling, BinShown, Restored, Released };
        Step step = Pulling;
        QPointer<BookRecycleDialog> bin;
        QString restoreError;
        QTimer author;
        connect(&author, &QTimer::timeout, this, [&] {
            QListView* list = bin ? bin->findChild<QListView*>(QStringLiteral("listView")) : nullptr;
            if (step == Pulling && requestsTo(service, QStringLiteral("getUserBook")) == 1) {
                bin = new BookRecycleDialog(host);
                bin->show();
                step = BinShown;
            } else if (step == BinShown && list && list->model() && list->model()->rowCount() == 1) {
                step = Restored;
                bin->onButtonClicked(list->model()->index(0, 0), 0);
                restoreError = toastTexts(*bin, ToastDialog::Error).join(QLatin1Char('|'));
            } else if (step == Restored && shelfBook(page, QStringLiteral("留下之书"))) {
                step = Released;
                service.releaseHeld();
            }
        });
        author.start(10);
        // "云端书籍已被删除..." is not asked; were it asked, the author would decline.
        const std::shared_ptr<QList<bool>> unasked = answerQuestions(host, {false});
        QVERIFY(runSync(page));
        author.stop();
        QCOMPARE(step, Released);
        QCOMPARE(unasked->size(), 1);
        QVERIFY2(restoreError.isEmpty(), qPrintable(restoreError));
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 0);
        QVERIFY(service.state().cloud.books.contains(keptId));
        const QStringList toasts = toastTexts(*page, ToastDialog::Success) + toastTexts(*page, ToastDialog::Error);
        QVERIFY2(!toasts.join(QLatin1Char('|')).contains(QStringLiteral("《》")), qPrintable(toasts.join('|')));
        // One book of that cloud book, pulled, with no deletion waiting in it.
        const QSharedPointer<OneBook> back = shelfBook(page, QStringLiteral("留下之书"));
        QVERIFY(back);
        QCOMPARE(back->getFile()->fileName(), path);
        QCOMPARE(fileMsg(path, QStringLiteral("cloudDeletePending")).toLongLong(), 0);
        QCOMPARE(BookManager::getAllBookFile(user).size(), 2);
        QCOMPARE(requestsTo(service, QStringLiteral("getUserBook")), 2);
    }

    // 恢复本书 of a recycled book whose cut deletion cannot be dropped (another program holds
    // the file's write lock): the restore is refused with the store's reason, and the book
    // stays in the recycle bin with its deletion.
    void restoreRefusedWhenMarkStays()
    {
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(made);
        const QString path = made->getFile()->fileName();
        const QString recycled = path + QStringLiteral(".del");
        QVERIFY(recycleMarked(made, 77));
        auto* bin = new BookRecycleDialog(host);
        bin->show();
        QTRY_VERIFY(bin->isListed());
        const QAbstractItemModel* rows = bin->findChild<QListView*>(QStringLiteral("listView"))->model();
        {
            const WriteLockHolder lock(recycled);
            QVERIFY(lock.locked);
            bin->onButtonClicked(rows->index(0, 0), 0);
        }
        const QStringList errors = toastTexts(*bin, ToastDialog::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().startsWith(QStringLiteral("恢复书籍《将删之书》失败, database is locked")),
                 qPrintable(errors.constFirst()));
        QVERIFY(QFileInfo::exists(recycled));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(fileMsg(recycled, QStringLiteral("cloudDeletePending")).toLongLong(), 77);
    }

    // While the cut deletion of a recycled book is sent again, the recycle bin refuses to
    // restore the book or delete it for good, with the busy text; once the service answered,
    // it does both again.
    void binWaitsForResend()
    {
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(made && sync(made, false));
        const qint64 cloudId = made->getYunId();
        const QString path = made->getFile()->fileName();
        QVERIFY(recycleMarked(made, cloudId));
        BookListWidget* page = newShelf();
        QVERIFY(page);
        service.addFault(QStringLiteral("cloud/action/deleteUserBooks"), Fault::hold());
        QVERIFY(runSync(page));
        QTRY_COMPARE(service.heldCount(), 1);

        auto* bin = new BookRecycleDialog(host);
        bin->show();
        QTRY_VERIFY(bin->isListed());
        const QAbstractItemModel* rows = bin->findChild<QListView*>(QStringLiteral("listView"))->model();
        QCOMPARE(rows->rowCount(), 1);
        for (const int button : {0, 1}) {
            bin->onButtonClicked(rows->index(0, 0), button);
        }
        QCOMPARE(toastTexts(*bin, ToastDialog::Error),
                 QStringList(2, QStringLiteral("书籍《将删之书》正在移至回收站，请稍后")));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".del")));

        QCOMPARE(service.releaseHeld(), 1);
        QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(QStringLiteral("删除书籍《将删之书》的云端数据成功")));
        bin->onButtonClicked(rows->index(0, 0), 0);
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(rows->rowCount(), 0);
    }

    // 云端同步 with hundreds of books in the recycle bin and a cloud book to make here: the
    // window keeps answering (a 100 ms timer never misses a second) while the bin's marks
    // are read, and the one recycled book whose mark names a listed cloud book gets its
    // deletion sent, once.
    void manyRecycledBooks()
    {
        // The cloud book to make, as written on another computer.
        const QSharedPointer<OneBook> elsewhere = newBook(QStringLiteral("别处之书"), {QStringLiteral("正文")});
        QVERIFY(elsewhere && sync(elsewhere, false));
        forget(elsewhere);
        // The recycled book whose cloud deletion was cut.
        const QSharedPointer<OneBook> deleted = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(deleted && sync(deleted, false));
        const qint64 deletedId = deleted->getYunId();
        const QString deletedPath = deleted->getFile()->fileName() + QStringLiteral(".del");
        QVERIFY(recycleMarked(deleted, deletedId));
        // The rest of the bin: copies of one small recycled book.
        const QSharedPointer<OneBook> copied = newBook(QStringLiteral("旧书"), {QStringLiteral("正文")});
        QVERIFY(copied);
        const QString source = copied->getFile()->fileName();
        BookManager::closeBook(copied);
        for (int i = 0; i < 400; ++i) {
            QVERIFY(QFile::copy(source, QDir(folder()).filePath(QStringLiteral("copy%1.gvb.del").arg(i))));
        }
        QVERIFY(QFile::remove(source));
        BookListWidget* page = newShelf();
        QVERIFY(page);

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticks.start(100);
        service.requests.clear();
        QVERIFY(runSync(page));
        ticks.stop();
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));

        QVERIFY(shelfBook(page, QStringLiteral("别处之书")));
        QVERIFY(!shelfBook(page, QStringLiteral("将删之书")));
        QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(QStringLiteral("删除书籍《将删之书》的云端数据成功")));
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 1);
        QVERIFY(!service.state().cloud.books.contains(deletedId));
        QCOMPARE(fileMsg(deletedPath, QStringLiteral("cloudDeletePending")).toLongLong(), 0);
    }

    // 删除书籍 when the mark of the cloud deletion cannot be written, or an older mark
    // cannot be cleared (another program holds the file's write lock): nothing moves, the
    // toast says why, and the book stays on the shelf, free for the next action.
    void markNotWritten_data()
    {
        QTest::addColumn<bool>("deleteCloud");
        QTest::newRow("the cloud deletion's mark") << true;
        QTest::newRow("an older mark cleared") << false;
    }
    void markNotWritten()
    {
        QFETCH(bool, deleteCloud);
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("锁住之书"), {QStringLiteral("正文")});
        QVERIFY(made);
        if (deleteCloud) {
            QVERIFY(sync(made, false));
        } else {
            QVERIFY(made->setCloudDeletePending(4242));
        }
        const qint64 markBefore = made->getCloudDeletePending();
        const QString path = made->getFile()->fileName();
        BookManager::closeBook(made);
        BookListWidget* page = newShelf();
        QVERIFY(page);
        select(page, 0);
        const QSharedPointer<OneBook> book = shelfBook(page, QStringLiteral("锁住之书"));
        QVERIFY(book);
        {
            const WriteLockHolder lock(path);
            QVERIFY(lock.locked);
            answerQuestions(host, deleteCloud ? QList<bool>{true, true} : QList<bool>{true});
            page->onDeleteBook();
            QTRY_VERIFY(!book->getItemData().busy);
        }
        const QStringList errors = toastTexts(*page, ToastDialog::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().startsWith(QStringLiteral("移动书籍《锁住之书》至回收站失败，"))
                     && !errors.constFirst().endsWith(QStringLiteral("此书籍仍被打开中")),
                 qPrintable(errors.constFirst()));
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".del")));
        QCOMPARE(fileMsg(path, QStringLiteral("cloudDeletePending")).toLongLong(), deleteCloud ? 0 : markBefore);
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 0);
        QCOMPARE(shelfBook(page, QStringLiteral("锁住之书")), book);
        // Free for the next action: this time the book moves.
        select(page, 0);
        answerQuestions(host, deleteCloud ? QList<bool>{true, false} : QList<bool>{true});
        page->onDeleteBook();
        QTRY_VERIFY(QFileInfo::exists(path + QStringLiteral(".del")));
        QTRY_VERIFY(!shelfBook(page, QStringLiteral("锁住之书")));
    }

    // 删除书籍 of a cloud book, its cloud copy too, while an export of the book waits on the
    // file, and meanwhile 退出登录 or an end asked from outside the program. Both wait for
    // the deletion: the window keeps answering all along (a 100 ms timer never misses a
    // second), the file moves once and the cloud copy is deleted once, in the session that
    // confirmed it, and a 云端同步 of the next session does not bring the book back. Last of
    // all: the end leaves the application's event loops told to exit.
    void endDuringTheWait_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("退出登录") << true;
        QTest::newRow("end asked from outside") << false;
    }
    void endDuringTheWait()
    {
        QFETCH(bool, signOut);
        const QSharedPointer<OneBook> made = newBook(QStringLiteral("将删之书"), {QStringLiteral("正文")});
        QVERIFY(made && sync(made, false));
        const qint64 cloudId = made->getYunId();
        const QString path = made->getFile()->fileName();
        BookManager::closeBook(made);
        registerBookshelf();
        QPointer<MainWindow> window = new MainWindow();
        window->show();
        BookListWidget* shelf = nullptr;
        QTRY_VERIFY((shelf = window->findChild<BookListWidget*>()) && !shelf->findChild<LoadingDialog*>()
                    && shelfBook(shelf, QStringLiteral("将删之书")));
        select(shelf, 0);

        // The export's read waits behind another program's exclusive hold.
        QVERIFY(BookWork::closeWhenIdle(path));
        FileHold hold;
        QVERIFY(hold.take(path, FileHold::Exclusive));
        const QString exported = exports.filePath(QTest::currentDataTag() + QStringLiteral(".gvb"));
        BookListWidget::setFileChooser([&exported](QWidget*, BookListWidget::FileAsk, const QString&, const QString&,
                                                   const QString&) { return exported; });
        shelf->outputGvb();
        QTRY_VERIFY(poolConnectionTo(path));

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] {
            longestGap = qMax(longestGap, sinceTick.restart());
        });
        sinceTick.start();
        ticks.start(100);

        bool agreed = true;
        QStringList heldNotice;
        QVERIFY(deleteWhileHeld(shelf, window, {true, true}, hold, [&] {
            if (signOut) {
                // Its notice is answered as the user would.
                answerQuestions(window, {true});
                agreed = Utils::requireCloseAllWindow();
            } else {
                CloseCheck::endUnasked();
                heldNotice = window ? toastTexts(*window, ToastDialog::Info) : QStringList();
            }
        }));

        if (signOut) {
            QVERIFY(!agreed);
            QTRY_VERIFY(toastTexts(*shelf, ToastDialog::Success)
                            .contains(QStringLiteral("删除书籍《将删之书》的云端数据成功")));
            QVERIFY(Utils::requireCloseAllWindow());
            CloudUtil::logout();
            delete window;
        } else {
            QCOMPARE(heldNotice, QStringList{"书籍《将删之书》正在移至回收站，完成后程序将自动退出"});
            QTRY_VERIFY_WITH_TIMEOUT(!window, 20000);
            Utils::clearAppCloseFlag();
        }
        ticks.stop();
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".del")));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(requestsTo(service, QStringLiteral("deleteUserBooks")), 1);
        QVERIFY(!service.state().cloud.books.contains(cloudId));
        QVERIFY(BookManager::isSoundBookFile(exported));

        // The next session.
        PanelTest::signIn(user, true, service.state().issueToken(user));
        BookListWidget* page = newShelf();
        QVERIFY(page && runSync(page));
        QVERIFY(!shelfBook(page, QStringLiteral("将删之书")));
        BookListWidget::setFileChooser(
            [this](QWidget*, BookListWidget::FileAsk, const QString&, const QString&, const QString&) {
                return exports.filePath(QStringLiteral("导出.txt"));
            });
    }
};

QTEST_MAIN(TestBookShelfCloud)
#include "tst_bookshelfcloud.moc"
