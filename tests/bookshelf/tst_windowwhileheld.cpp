#include "books/bookwork.h"
#include "bookshelf/booklistwidget.h"
#include "bookshelf/booktransfer.h"
#include "editor/editpage.h"
#include "editor/writingpage.h"
#include "shell/mainwindow.h"
#include "shell/shellpages.h"
#include "shell/tabbarmodel.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace ShelfTest;

// A write of a book made on the GUI thread while the book's file is held for long, by the
// GVB export at its write to a slow target or by another program's read: the window keeps
// running meanwhile (a 100 ms timer never misses a second), and the write is stored. 删除书籍
// with the writing page open in its tab moves the book while the export still writes to its
// target: the export no longer works on the book then.
class TestWindowWhileHeld : public QObject
{
    Q_OBJECT

public:
    enum Hold { GvbExport, AnotherProgram };
    Q_ENUM(Hold)
    enum Write { Rename, PageClose, Delete };
    Q_ENUM(Write)

private:
    QWidget* host = nullptr;
    QTemporaryDir exports;
    QString answer;
    // The export waits at its write to the target between these.
    QSemaphore exportReached;
    QSemaphore exportGoes;
    // Ticks of the timer for which the file stays held.
    static constexpr int HELD_TICKS = 10;

    static QString folder() { return QFileInfo(BookManager::getCanNewBookPath(USER)).absolutePath(); }

private slots:
    void initTestCase()
    {
        useTestKey();
        PanelTest::signIn(USER, true);
        BookListWidget::setFileChooser(
            [this](QWidget*, BookListWidget::FileAsk, const QString&, const QString&, const QString&) { return answer; });
        BookTransfer::setBeforeTargetCopy([this] {
            exportReached.release();
            exportGoes.acquire();
        });
    }
    void init() { host = PanelTest::newHost(QSize(1100, 700)); }
    void cleanup()
    {
        // A failed row leaves no export waiting.
        exportGoes.release(exportReached.available());
        exportReached.acquire(exportReached.available());
        delete host;
        QThreadPool::globalInstance()->waitForDone();
        emptyBookFolder(folder());
    }
    void cleanupTestCase() { BookTransfer::setBeforeTargetCopy({}); }

    void windowRunsWhileHeld_data()
    {
        QTest::addColumn<Hold>("hold");
        QTest::addColumn<Write>("write");
        QTest::newRow("GVB export, book renamed") << GvbExport << Rename;
        QTest::newRow("GVB export, writing page closed") << GvbExport << PageClose;
        QTest::newRow("another program's read, writing page closed") << AnotherProgram << PageClose;
        QTest::newRow("GVB export, 删除书籍 with the writing page open") << GvbExport << Delete;
    }
    void windowRunsWhileHeld()
    {
        QFETCH(Hold, hold);
        QFETCH(Write, write);
        const QString path = makeBook(QStringLiteral("a"), QStringLiteral("书"), QString(), 1, 1);
        QVERIFY(!path.isEmpty());
        // A chapter deleted two months ago, which the writing page's close clears away.
        const QString deleted = rawSql(path, QStringLiteral("select min(id) from GvChapter")).value(0);
        rawSql(path, QStringLiteral("update GvChapter set isDelete = 1, updatedAt = datetime(datetime(), '-2 month') "
                                    "where id = %1")
                         .arg(deleted));
        // Where the book's file is at the end.
        const QString stored = write == Delete ? path + QStringLiteral(".del") : path;
        const auto chapterRows = [&](const QString& file) {
            return rawSql(file, QStringLiteral("select count(*) from GvChapter where id = %1").arg(deleted)).value(0);
        };
        QCOMPARE(chapterRows(path), QStringLiteral("1"));

        BookListWidget* shelf = newShelf(host);
        QVERIFY(shelf);
        const QSharedPointer<OneBook> book = shelfBook(shelf, QStringLiteral("书"));
        QVERIFY(book);
        // 删除书籍 closes the page through its tab in the main window.
        std::unique_ptr<MainWindow> window;
        QPointer<EditPage> writing;
        if (write == Delete) {
            registerWritingPage();
            window = std::make_unique<MainWindow>();
            window->show();
            Bus::post<EVENT_OPEN_BOOK>(book);
            QCOMPARE(window->tabModel()->rowCount(), 2);
            writing = qobject_cast<EditPage*>(window->tabModel()->tabs().at(1).widget);
        } else {
            writing = new EditPage(book, host);
            writing->show();
        }
        QVERIFY(writing);

        const QString exported = exports.filePath(QStringLiteral("%1.gvb").arg(QTest::currentDataTag()));
        FileHold other;
        if (hold == GvbExport) {
            select(shelf, 0);
            answer = exported;
            shelf->outputGvb();
            QTRY_COMPARE(exportReached.available(), 1);
        } else {
            QVERIFY(other.take(path, FileHold::Read));
        }
        const auto release = [&] {
            if (hold == GvbExport) {
                exportReached.acquire();
                exportGoes.release();
            } else {
                other.release();
            }
        };

        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 largestGap = 0;
        int ticks = 0;
        bool movedWhileHeld = false;
        QTimer timer;
        timer.setInterval(100);
        connect(&timer, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            largestGap = qMax(largestGap, now - lastTick);
            lastTick = now;
            if (++ticks == HELD_TICKS) {
                movedWhileHeld = QFileInfo::exists(stored) && !QFileInfo::exists(path);
                release();
            }
        });
        clock.start();
        timer.start();
        bool written = false;
        QTimer::singleShot(0, this, [&] {
            if (write == Rename) {
                written = book->setBookName(QStringLiteral("新书"));
            } else if (write == Delete) {
                answerQuestions(host, {true});
                select(shelf, 0);
                shelf->onDeleteBook();
                written = true;
            } else if (writing->requireClose()) {
                writing->close();
                written = true;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= HELD_TICKS, 60000);
        QVERIFY2(largestGap < 1000, qPrintable(QStringLiteral("largest gap %1 ms").arg(largestGap)));

        // The write is stored.
        QVERIFY(written);
        if (write == Rename) {
            QCOMPARE(rawSql(path, QStringLiteral("select value from GvBookMsg where name = 'bookName'")),
                     QStringList{"新书"});
        } else {
            QTRY_COMPARE(chapterRows(stored), QStringLiteral("0"));
        }
        // The export ends whole, with the book as it was when the export began.
        if (hold == GvbExport) {
            QTRY_VERIFY(toastTexts(*shelf, ToastDialog::Info).contains(QStringLiteral("已导出书籍文件")));
            QVERIFY(BookManager::isSoundBookFile(exported));
            const QSharedPointer<OneBook> copy = BookManager::openOneBook(QFile(exported));
            QVERIFY(copy);
            QCOMPARE(copy->getBookName(), QStringLiteral("书"));
            copy->close();
        }
        if (write == Delete) {
            // Moved once, the page's tab gone first, while the export still wrote.
            QVERIFY(movedWhileHeld);
            QVERIFY(!writing);
            QCOMPARE(window->tabModel()->rowCount(), 1);
            QCOMPARE(toastTexts(*shelf, ToastDialog::Success), QStringList{"移动书籍《书》至回收站成功"});
        }
        // Nothing but the book is left in its folder.
        QTRY_VERIFY(!BookWork::isRunning(path));
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(stored).fileName()});
        delete writing;
        ShellPages::setWritingPage({});
        book->close();
    }
};

QTEST_MAIN(TestWindowWhileHeld)
#include "tst_windowwhileheld.moc"
