/*
 * Runs one chapter of a fresh book file through plain, conditional, failing and concurrent stores,
 * and checks the count of stores that guards its text. setText() names no base, while storeText()
 * takes the generation the caller started from and answers Stored, Superseded or Failed. The count
 * is shared by all objects of the chapter, and a failed store leaves it alone. init() gives each
 * test a new volume and chapter at generation 0, after initTestCase() has set the key.
 */
#include "booktest.h"

#include <QTest>
#include <QtConcurrent>

#include <numeric>

// Stores of a chapter's text against the generation the writer's text builds on: a
// writer never overwrites a text stored after it read its own.
class TestTextGeneration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void storesCountGenerations();
    void staleWriterIsSuperseded();
    void failedStoreKeepsGeneration();
    void historyKeepsLimitWhenVersionsOverlap();

private:
    FreshBookFile files;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneChapter> chapter;
    qint64 chapterId = 0;
};

void TestTextGeneration::initTestCase()
{
    useTestKey();
}

void TestTextGeneration::init()
{
    book = files.open();
    QVERIFY(book);
    const qint64 subId = addSub(*book, QStringLiteral("第1卷"));
    chapterId = addChapter(*book, subId, QStringLiteral("第1章"));
    const QSharedPointer<OneSubsection> volume = book->findSubById(subId);
    QVERIFY(volume);
    chapter = volume->findChapterById(chapterId);
    QVERIFY(chapter);
}

void TestTextGeneration::cleanup()
{
    // The chapter goes before its book and the book before the file is closed, so nothing held
    // here still uses the file by then.
    chapter.reset();
    book.reset();
    files.close();
}

void TestTextGeneration::storesCountGenerations()
{
    QCOMPARE(chapter->textGeneration(), 0);
    QVERIFY(chapter->setText(QStringLiteral("一"), QVariant(), QDateTime()));
    qint64 generation = 0;
    // setText() above made generation 1, so base 1 is current and this store makes 2. The last
    // argument hands the new generation back, which is the base for the writer's next store.
    QCOMPARE(chapter->storeText(QStringLiteral("二"), QVariant(), QDateTime(), 1, nullptr, &generation),
             OneChapter::TextStore::Stored);
    QCOMPARE(generation, 2);
    // Another object of the same chapter shares the count: it lives in the book.
    const QSharedPointer<OneChapter> other = book->findSubById(chapter->subId().toLongLong())->getChapters().value(0);
    QVERIFY(other && other != chapter);
    QCOMPARE(other->textGeneration(), 2);
}

void TestTextGeneration::staleWriterIsSuperseded()
{
    // Read before the other object stores, so it is 0 while the chapter moves on to 1; the store
    // that names it must be refused.
    const qint64 editorBase = chapter->textGeneration();
    const QSharedPointer<OneChapter> other = book->findSubById(chapter->subId().toLongLong())->getChapters().value(0);
    QVERIFY(other->setText(QStringLiteral("外部的新文字"), QVariant(), QDateTime()));
    // Taken after the outside store, to show that the refused one leaves the chapter's row as it
    // was.
    const QString md5 = cell(*book, "GvChapter", "md5", chapterId);
    QCOMPARE(chapter->storeText(QStringLiteral("编辑器的旧文字"), QVariant(), QDateTime(), editorBase),
             OneChapter::TextStore::Superseded);
    QCOMPARE(other->getText(), QStringLiteral("外部的新文字"));
    QCOMPARE(cell(*book, "GvChapter", "md5", chapterId), md5);
    // Built on the newer text, the same writer stores.
    QCOMPARE(chapter->storeText(QStringLiteral("编辑器的新文字"), QVariant(), QDateTime(), chapter->textGeneration()),
             OneChapter::TextStore::Stored);
    QCOMPARE(chapter->getText(), QStringLiteral("编辑器的新文字"));
}

void TestTextGeneration::failedStoreKeepsGeneration()
{
    // Without its table the store fails in the database and not at the generation check, since
    // base 0 is current.
    book->getMaster().execSql(QStringLiteral("alter table GvText rename to GvTextAway"));
    QString error;
    QCOMPARE(chapter->storeText(QStringLiteral("丢"), QVariant(), QDateTime(), 0, &error),
             OneChapter::TextStore::Failed);
    QVERIFY2(error.contains(QLatin1String("GvText")), qPrintable(error));
    QCOMPARE(chapter->textGeneration(), 0);
    book->getMaster().execSql(QStringLiteral("alter table GvTextAway rename to GvText"));
    // The same base works again once the table is back. Had the failure raised the count, this
    // retry would be Superseded and the text could not be stored.
    QCOMPARE(chapter->storeText(QStringLiteral("存"), QVariant(), QDateTime(), 0), OneChapter::TextStore::Stored);
}

void TestTextGeneration::historyKeepsLimitWhenVersionsOverlap()
{
    // Versions added from several threads at once (saves of quick pastes) must not trim
    // each other's rows twice: the chapter keeps exactly max text rows.
    const int max = 4;
    QList<int> rounds(12);
    std::iota(rounds.begin(), rounds.end(), 0);
    QSharedPointer<OneChapter> writer = chapter;
    // blockingMap() returns only when all twelve saves are done, so the count below is read after
    // the last trim. With a limit of 4, the chapter must end with 4 rows however the threads
    // interleave.
    QtConcurrent::blockingMap(rounds, [writer, max](int round) {
        writer->saveHistory(QStringLiteral("版本%1").arg(round), QVariant(), max);
    });
    QSqlQuery rows = book->getMaster().execSql(QStringLiteral("select count(*) from GvText where chapId=?"), {chapterId});
    QVERIFY(rows.next());
    QCOMPARE(rows.value(0).toLongLong(), max);
}

QTEST_GUILESS_MAIN(TestTextGeneration)
#include "tst_textgeneration.moc"
