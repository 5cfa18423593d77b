#include "books/bookwork.h"
#include "bookshelf/booklistwidget.h"
#include "catalogue/cataloguewidget.h"
#include "editor/chaptersaver.h"
#include "tests/bookshelf/bookshelftest.h"
#include "tests/catalogue/cataloguetest.h"

#include <QLabel>
#include <QPointer>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace ShelfTest;

namespace {

// Whether a thread other than this one has a connection to the file open.
bool poolConnectionTo(const QString& path)
{
    const QString own = path + QLatin1Char('-') + QString::number(qintptr(QThread::currentThreadId()));
    const QStringList names = QSqlDatabase::connectionNames();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        return name.startsWith(path + QLatin1Char('-')) && name != own;
    });
}

QStringList stillInUse;

void catchStillInUse(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QStringLiteral("is still in use"))) {
        stillInUse << text;
    }
    qt_message_output(type, context, text);
}

} // namespace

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
};

QTEST_MAIN(TestDeleteWhileWorking)
#include "tst_deletewhileworking.moc"
