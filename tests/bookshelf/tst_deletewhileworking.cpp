#include "books/bookwork.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/latewritewidget.h"
#include "catalogue/cataloguewidget.h"
#include "editor/chaptersaver.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace ShelfTest;


// 删除书籍 while work started on the book still runs on its file: the close waits for that
// work and then moves the file, or refuses and closes nothing; what the work stores ends in
// the file. The work is held inside its statement by another program's hold on the file,
// which ends while the close waits.
class TestDeleteWhileWorking : public QObject
{
    Q_OBJECT

public:
    enum Work { HistoryVersion, Figures, GvbExport };
    Q_ENUM(Work)

private:
    QWidget* host = nullptr;
    QTemporaryDir exports;
    QString answer;
    // Short enough that a held work outlasts it.
    static constexpr int REFUSING_WAIT_MS = 200;

    static QString folder() { return QFileInfo(BookManager::getCanNewBookPath(USER)).absolutePath(); }
    static QSharedPointer<OneChapter> prologue(const QSharedPointer<OneBook>& book)
    {
        return chaptersOf(volumesOf(book).value(1)).value(0);
    }

private slots:
    void initTestCase()
    {
        useTestKey();
        PanelTest::signIn(USER, true);
        qInstallMessageHandler(catchStillInUse);
        BookListWidget::setFileChooser(
            [this](QWidget*, BookListWidget::FileAsk, const QString&, const QString&, const QString&) { return answer; });
    }
    void init()
    {
        host = PanelTest::newHost(QSize(900, 700));
        stillInUse.clear();
    }
    void cleanup()
    {
        delete host;
        QThreadPool::globalInstance()->waitForDone();
        emptyBookFolder(folder());
    }

    void deleteWaitsForTheWork_data()
    {
        QTest::addColumn<Work>("work");
        QTest::addColumn<bool>("outlasts");
        QTest::newRow("history version") << HistoryVersion << false;
        QTest::newRow("figures") << Figures << false;
        QTest::newRow("GVB export") << GvbExport << false;
        QTest::newRow("history version outlasting the wait: refused") << HistoryVersion << true;
        QTest::newRow("GVB export outlasting the wait: refused") << GvbExport << true;
    }
    void deleteWaitsForTheWork()
    {
        QFETCH(Work, work);
        QFETCH(bool, outlasts);
        const QString path = makeBook(QStringLiteral("a"), QStringLiteral("书"), QString(), 1, 1);
        QVERIFY(!path.isEmpty());
        const QString recycled = path + QStringLiteral(".del");
        const QString exported = exports.filePath(QStringLiteral("%1.gvb").arg(QTest::currentDataTag()));
        const QString typed = QString(300, QChar(0x5b57));
        FileHold hold;
        QSharedPointer<OneBook> book;
        std::unique_ptr<ChapterSaver> saver;
        QPointer<CatalogueWidget> catalogue;
        BookListWidget* page = nullptr;

        if (work == HistoryVersion) {
            // The store of 300 typed characters completes and starts a history version, which
            // finds the file held by a read that began as the store ended.
            book = BookManager::openOneBook(QFile(path));
            QVERIFY(book);
            saver = std::make_unique<ChapterSaver>(prologue(book), [typed] { return ChapterSaver::Snapshot{typed, 0}; },
                                                   nullptr);
            saver->takeGeneration();
            connect(saver.get(), &ChapterSaver::onTextCountAdd, this,
                    [&] { QVERIFY(hold.take(path, FileHold::Read)); });
            saver->textChanged(0, typed.size());
            QVERIFY(saver->flush());
            // Written and waiting to commit.
            QTRY_VERIFY(QFileInfo::exists(path + QStringLiteral("-journal")));
        } else if (work == Figures) {
            book = BookManager::openOneBook(QFile(path));
            QVERIFY(book);
            catalogue = new CatalogueWidget(host, book);
            catalogue->show();
            QVERIFY(PanelTest::loaded(catalogue));
            // A figure the run must bring, and no connection left of the first load.
            const QSharedPointer<OneChapter> chapter = prologue(book);
            book->getMaster().execSql(QStringLiteral("update GvChapter set count=4321 where id=?"), {chapter->row().id()});
            QVERIFY(BookWork::closeWhenIdle(path));
            QVERIFY(hold.take(path, FileHold::Exclusive));
            Bus::post<EVENT_CHAPTER_TEXT_CHANGED>(chapter.data());
            QTRY_VERIFY(poolConnectionTo(path));
        } else {
            page = newShelf(host);
            QVERIFY(page);
            book = shelfBook(page, QStringLiteral("书"));
            select(page, 0);
            QVERIFY(BookWork::closeWhenIdle(path));
            QVERIFY(hold.take(path, FileHold::Exclusive));
            answer = exported;
            page->outputGvb();
            QTRY_VERIFY(poolConnectionTo(path));
        }

        if (!outlasts) {
            QTimer::singleShot(0, this, [&hold] { hold.release(); });
        }
        const bool moved = book->deleteBook(outlasts ? REFUSING_WAIT_MS : BookWork::CLOSE_WAIT_MS);
        QCOMPARE(moved, !outlasts);
        QCOMPARE(QFileInfo::exists(recycled), !outlasts);
        QCOMPARE(QFileInfo::exists(path), outlasts);
        hold.release();
        QTRY_VERIFY(!BookWork::isRunning(path) && !BookWork::isRunning(recycled));

        // What the work stored or read is in the file, wherever it is now.
        if (work == HistoryVersion) {
            const QSharedPointer<OneBook> stored = BookManager::openOneBook(QFile(outlasts ? path : recycled));
            QVERIFY(stored);
            QVERIFY(historyTexts(*prologue(stored)).contains(typed));
            stored->close();
        } else if (work == Figures) {
            QTRY_COMPARE(catalogue->findChild<QLabel*>(QStringLiteral("bookMsg"))->text(), QStringLiteral("4321字"));
        } else {
            QTRY_VERIFY(toastTexts(*page, ToastDialog::Info).contains(QStringLiteral("已导出书籍文件")));
            QVERIFY(BookManager::isSoundBookFile(exported));
            const QSharedPointer<OneBook> copy = BookManager::openOneBook(QFile(exported));
            QVERIFY(copy);
            QCOMPARE(copy->getBookName(), QStringLiteral("书"));
            copy->close();
        }
        QCOMPARE(stillInUse, QStringList());
        book->close();
    }

    // 删除书籍 while an export of the book waits on its file: during the wait the book is
    // busy, so what reaches it is refused with the busy text; once the work ends the file
    // moves, with exactly one toast of the move.
    void reachedDuringTheWait_data()
    {
        QTest::addColumn<QString>("reach");
        QTest::newRow("its tile clicked") << QStringLiteral("open");
        QTest::newRow("继续创作 of the book written last") << QStringLiteral("continue");
        QTest::newRow("删除书籍 again") << QStringLiteral("delete");
        QTest::newRow("导出GVB书籍文件") << QStringLiteral("export");
        QTest::newRow("上传至云端") << QStringLiteral("upload");
    }
    void reachedDuringTheWait()
    {
        QFETCH(QString, reach);
        const QString path = makeBook(QStringLiteral("a"), QStringLiteral("书"), QString(), 1, 1);
        QVERIFY(!path.isEmpty());
        // Beside the shelf, the book written last, which the shelf's load names.
        auto* late = new LateWriteWidget(host);
        late->show();
        BookListWidget* page = newShelf(host);
        QVERIFY(page);
        const QSharedPointer<OneBook> book = shelfBook(page, QStringLiteral("书"));
        select(page, 0);
        // The export's read waits behind another program's exclusive hold.
        QVERIFY(BookWork::closeWhenIdle(path));
        FileHold hold;
        QVERIFY(hold.take(path, FileHold::Exclusive));
        const QString held = exports.filePath(reach + QStringLiteral("-held.gvb"));
        const QString again = exports.filePath(reach + QStringLiteral("-again.gvb"));
        answer = held;
        page->outputGvb();
        QTRY_VERIFY(poolConnectionTo(path));
        answer = again;

        EventRecorder opened({EVENT_OPEN_BOOK});
        // Once the question is answered the deletion waits for the export: the user reaches
        // the book, then the other program lets the file go.
        QVERIFY(deleteWhileHeld(page, host, {true}, hold, [&] {
            select(page, 0);
            if (reach == QStringLiteral("open")) {
                auto* view = page->findChild<QListView*>(QStringLiteral("bookListView"));
                emit view->clicked(view->model()->index(0, 0));
            } else if (reach == QStringLiteral("continue")) {
                late->findChild<QPushButton*>(QStringLiteral("continueWrite"))->click();
            } else if (reach == QStringLiteral("delete")) {
                answerQuestions(host, {true});
                page->onDeleteBook();
            } else if (reach == QStringLiteral("export")) {
                page->outputGvb();
            } else {
                page->onUploadBookMenu();
            }
        }));
        const QString moved = QStringLiteral("移动书籍《书》至回收站成功");
        QTRY_VERIFY(toastTexts(*page, ToastDialog::Success).contains(moved));
        QTRY_VERIFY(!BookWork::isRunning(path));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".del")));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(opened.count.value(EVENT_OPEN_BOOK), 0);
        QCOMPARE(toastTexts(*host, ToastDialog::Error), QStringList{"书籍《书》正在移至回收站，请稍后"});
        QCOMPARE(toastTexts(*page, ToastDialog::Success).count(moved), 1);
        // The export that was held is whole; the one asked during the wait was not made.
        QTRY_VERIFY(toastTexts(*page, ToastDialog::Info).contains(QStringLiteral("已导出书籍文件")));
        QVERIFY(BookManager::isSoundBookFile(held));
        QVERIFY(!QFileInfo::exists(again));
        QCOMPARE(stillInUse, QStringList());
    }

    // Two objects of one book file: releasing one on a pool thread, again and again, never
    // closes the connection the other reads through on this thread.
    void releaseBesideAnotherObject()
    {
        const QString path = makeBook(QStringLiteral("a"), QStringLiteral("书"), QString(), 1, 1);
        QVERIFY(!path.isEmpty());
        const QSharedPointer<OneBook> kept = BookManager::openOneBook(QFile(path));
        QVERIFY(kept);
        QAtomicInt done(0);
        QAtomicInt released(0);
        QThreadPool::globalInstance()->start([&] {
            while (done.loadAcquire() == 0) {
                const QSharedPointer<OneBook> other = BookManager::openOneBook(QFile(path));
                if (other) {
                    other->getMaster().execSql(QStringLiteral("select count(*) from GvChapter")).next();
                }
                released.fetchAndAddRelaxed(1);
            }
        });
        int read = 0;
        for (int i = 0; i < 3000 && (i < 100 || released.loadRelaxed() < 50); ++i) {
            QSqlQuery query = kept->getMaster().execSql(QStringLiteral("select count(*) from GvText"));
            read += query.next() && query.value(0).toInt() > 0 ? 1 : 0;
            query = QSqlQuery();
        }
        done.storeRelease(1);
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(released.loadRelaxed() > 0);
        QVERIFY(read > 0);
        QCOMPARE(kept->getBookName(), QStringLiteral("书"));
        QCOMPARE(stillInUse, QStringList());
    }
};

QTEST_MAIN(TestDeleteWhileWorking)
#include "tst_deletewhileworking.moc"
