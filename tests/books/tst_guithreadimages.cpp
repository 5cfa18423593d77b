#include "txttest.h"

#include "core/constants.h"

#include <QDir>
#include <QRegularExpression>
#include <QThreadPool>

// The paths that pool jobs and the import thread take through books (a TXT import, the
// bookshelf's open-all, status updates as the sync and export jobs make them) never make
// a pixmap or an icon: with guithreadguard.cpp linked in, any such use off the GUI thread
// raises Qt's warning, which fails the test. Covers are images there; the GUI thread
// turns them into icons.
class TestGuiThreadImages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void poolPathsMakeNoPixmaps();
    void guardSeesAPixmapOffTheGuiThread();
};

void TestGuiThreadImages::initTestCase()
{
    useTestKey();
}

void TestGuiThreadImages::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("not safe to use pixmaps outside the GUI thread")));
}

void TestGuiThreadImages::poolPathsMakeNoPixmaps()
{
    const QString folder = Constants::getBookDataPath();
    QVERIFY(QDir().mkpath(folder));
    const QString text = folder + QStringLiteral("书.txt");
    writeBytes(text, "第一卷 风起\n第一章 甲\n正文\n第二章 乙\n正文");
    ImportResult imported;
    importTxt(text, imported);
    QVERIFY(imported.ok);
    QImage cover(300, 400, QImage::Format_RGB32);
    cover.fill(Qt::darkGreen);

    QAtomicInt opened;
    QThreadPool::globalInstance()->start([&] {
        const QList<QSharedPointer<OneBook>> books = BookManager::openAllBook(42, {});
        for (const QSharedPointer<OneBook>& book : books) {
            // What a pool job reads and writes of a book's status and cover.
            book->updateItemData([](BookItemData& data) {
                data.busy = true;
                data.progress = 0.5f;
                data.message = QStringLiteral("上传章节");
            });
            const BookItemData copy = book->getItemData();
            book->setBookImage(cover);
            book->coverImage();
            book->getCloudStatus(true);
            book->updateItemData([](BookItemData& data) { data.busy = false; });
            opened.fetchAndAddRelaxed(copy.busy ? 1 : 0);
        }
    });
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCOMPARE(opened.loadRelaxed(), 1);

    // The GUI thread makes the icon.
    const QSharedPointer<OneBook> book = BookManager::openAllBook(42, {}).value(0);
    QVERIFY(book);
    QCOMPARE(book->getBookImage().pixmap(120, 160).size(), QSize(120, 160));
}

// The guard itself: a pixmap made on a worker raises the warning (expected here, so it
// does not count as a failure).
void TestGuiThreadImages::guardSeesAPixmapOffTheGuiThread()
{
    QTest::ignoreMessage(QtWarningMsg, "QPixmap: It is not safe to use pixmaps outside the GUI thread");
    QScopedPointer<QThread> worker(QThread::create([] { QPixmap(); }));
    worker->start();
    QVERIFY(worker->wait(10000));
}

QTEST_MAIN(TestGuiThreadImages)
#include "tst_guithreadimages.moc"
