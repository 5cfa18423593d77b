#include "booktest.h"

#include "core/encryptutil.h"
#include "store/transutil.h"

#include <QThread>

#include <functional>

namespace {

// One thread's share of an operation: round i of thread t.
using Step = std::function<void(int t, int i)>;

// A volume's size as its list holds it now.
qsizetype sizeOf(const QSharedPointer<OneBook>& book, const QSharedPointer<OneSubsection>& volume)
{
    volume->getCacheChapters(false);
    ModelLocker locker(book);
    return volume->getCacheChapters(false).size();
}

} // namespace

// Two threads edit the structure of one book at once, as a pull job and the user can: the
// stored chains stay one chain per volume holding every live row, the lists in memory
// follow them, and every chapter's MD5 is that of its current text.
class TestStructureEdits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoThreads_data();
    void twoThreads();
    void modelLockHolderNeverWaitsForAnEdit();

private:
    QSharedPointer<OneSubsection> volume(qint64 id);
    // Every live volume's stored chain and the volume list's chain are whole and match the
    // lists in memory; every chapter's md5 is its text row's and the MD5 of its blob, or
    // empty for a chapter moved to another volume when movedAway (marked as changed).
    void verifyBook(bool movedAway);

    FreshBookFile bookFile;
    QSharedPointer<OneBook> book;
    qint64 first = 0;
    qint64 second = 0;
};

void TestStructureEdits::initTestCase()
{
    useTestKey();
}

// Volumes V1 and V2 of six chapters each, every chapter with a text.
void TestStructureEdits::init()
{
    book = bookFile.open();
    QVERIFY(book);
    second = addSub(*book, "V2");
    first = addSub(*book, "V1", 0, second);
    for (const qint64 sub : {first, second}) {
        qint64 next = -1;
        for (int c = 6; c >= 1; --c) {
            next = addChapter(*book, sub, QStringLiteral("%1-%2").arg(sub).arg(c), next);
        }
    }
    for (const qint64 sub : {first, second}) {
        for (const QSharedPointer<OneChapter>& chapter : volume(sub)->getCacheChapters(false)) {
            QVERIFY(chapter->setText(QStringLiteral("正文 ") + chapter->name(), QVariant(), QDateTime()));
        }
    }
}

void TestStructureEdits::cleanup()
{
    book.reset();
    bookFile.close();
}

QSharedPointer<OneSubsection> TestStructureEdits::volume(qint64 id)
{
    return book->findSubById(id);
}

void TestStructureEdits::twoThreads_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("insert chapter") << "insert chapter";
    QTest::newRow("insert volume") << "insert volume";
    QTest::newRow("move") << "move";
    QTest::newRow("move to another volume") << "move to another volume";
    QTest::newRow("rename while saving") << "rename while saving";
    QTest::newRow("every edit at once") << "every edit";
}

void TestStructureEdits::twoThreads()
{
    QFETCH(QString, operation);
    const QSharedPointer<OneSubsection> v1 = volume(first);
    const QSharedPointer<OneSubsection> v2 = volume(second);
    const QSharedPointer<OneChapter> renamed = v1->getCacheChapters(false).value(2);
    QVERIFY(v1 && v2 && renamed);

    // Mixed with other edits, a position read before the call may be gone by then.
    const bool positionsHold = operation != "every edit";
    QAtomicInt failures;
    const auto check = [&failures, positionsHold](bool ok) {
        if (!ok && positionsHold) {
            failures.ref();
        }
    };
    const QHash<QString, Step> steps{
        {"insert chapter",
         [&](int t, int i) {
             const QSharedPointer<OneSubsection>& target = i % 3 == 0 ? v2 : v1;
             check(!target->insertChapterToNext(sizeOf(book, target) - 1, QStringLiteral("新%1-%2").arg(t).arg(i), 0,
                                               QString(), {}, {}).isNull());
         }},
        {"insert volume",
         [&](int t, int i) {
             qsizetype count = 0;
             {
                 book->getCacheSubs(false);
                 ModelLocker locker(book);
                 count = book->getCacheSubs(false).size();
             }
             check(!book->insertSubsectionToNext(count - 1, QStringLiteral("卷%1-%2").arg(t).arg(i), 0, QDateTime()).isNull());
         }},
        {"move",
         [&](int t, int i) {
             const qsizetype count = sizeOf(book, v1);
             const int from = int((i * 7 + t * 3) % count);
             const int to = int((i * 5 + t) % (count + 1));
             check(v1->moveChapter(from, to));
         }},
        {"move to another volume",
         [&](int t, int i) {
             const QSharedPointer<OneSubsection>& source = t == 0 ? v1 : v2;
             const QSharedPointer<OneSubsection>& target = t == 0 ? v2 : v1;
             const qsizetype count = sizeOf(book, source);
             if (count > 1) {
                 check(source->moveChapterToSub(int(i % count), target, int(i % (sizeOf(book, target) + 1))));
             }
         }},
        {"rename while saving",
         [&](int t, int i) {
             if (t == 0) {
                 renamed->setName(QStringLiteral("改名%1").arg(i));
             } else {
                 check(renamed->setText(QStringLiteral("第%1稿").arg(i), QVariant(), QDateTime()));
             }
         }},
    };
    QList<Step> chosen;
    if (operation == "every edit") {
        chosen = steps.values();
    } else {
        chosen << steps.value(operation);
    }

    constexpr int ROUNDS = 150;
    QList<QThread*> threads;
    for (int t = 0; t < 2; ++t) {
        threads << QThread::create([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                chosen.at((i + t) % chosen.size())(t, i);
            }
        });
    }
    for (QThread* thread : threads) {
        thread->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(120000));
        delete thread;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    verifyBook(operation == "move to another volume" || operation == "every edit");
    if (operation == "rename while saving") {
        QCOMPARE(cell(*book, "GvChapter", "name", renamed->sortId()), QStringLiteral("改名%1").arg(ROUNDS - 1));
        QCOMPARE(renamed->getText(), QStringLiteral("第%1稿").arg(ROUNDS - 1));
    }

    // A new book object loads what the file holds as the same lists.
    const QString before = storedSubs(*book);
    QMap<qint64, QString> chains;
    for (const QSharedPointer<OneSubsection>& sub : book->getCacheSubs(false)) {
        chains.insert(sub->sortId(), storedChapters(*book, sub->sortId()));
    }
    book.reset();
    bookFile.close();
    book = BookManager::openOneBook(QFile(bookFile.path()));
    QVERIFY(book);
    QCOMPARE(names(book->getSubs()), before);
    for (const QSharedPointer<OneSubsection>& sub : book->getCacheSubs(false)) {
        QCOMPARE(names(sub->getCacheChapters(false)), chains.value(sub->sortId()));
    }
}

void TestStructureEdits::verifyBook(bool movedAway)
{
    const QList<QSharedPointer<OneSubsection>> subs = book->getCacheSubs(false);
    QVERIFY(storedSubs(*book) != "broken");
    QCOMPARE(storedSubs(*book), names(subs));
    qint64 live = 0;
    for (const QSharedPointer<OneSubsection>& sub : subs) {
        const QString stored = storedChapters(*book, sub->sortId());
        QVERIFY2(stored != "broken", qPrintable(sub->name()));
        QCOMPARE(stored, names(sub->getCacheChapters(false)));
        live += sub->getCacheChapters(false).size();
    }
    QSqlQuery count = book->getMaster().execSql("select count(*) from GvChapter c join GvSub s on c.subId = s.id "
                                                "where c.isDelete = 0 and s.isDelete = 0 and s.subType != 2");
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toLongLong(), live);

    QSqlQuery rows = book->getMaster().execSql(
        "select c.md5, t.md5, t.text from GvChapter c join GvText t on t.id = c.textId");
    int chapters = 0;
    while (rows.next()) {
        ++chapters;
        const QByteArray blob = rows.value(2).toByteArray();
        QCOMPARE(rows.value(1).toString(), blob.isEmpty() ? QString() : EncryptUtil::md5(blob));
        if (!movedAway || !rows.value(0).toString().isEmpty()) {
            QCOMPARE(rows.value(0).toString(), rows.value(1).toString());
        }
    }
    QVERIFY(chapters >= 12);
}

// A worker in a transaction (holding the writer lock) needs the model lock next, while
// this thread holds the model lock and asks for an edit and a list load: the edit is
// refused and the load reads without rewriting links, instead of both waiting for ever.
void TestStructureEdits::modelLockHolderNeverWaitsForAnEdit()
{
    const QSharedPointer<OneSubsection> v1 = volume(first);
    const qint64 unloadedId = addSub(*book, "U", 0, -1, true); // a volume outside the list
    addChapter(*book, unloadedId, "u1");
    const QSharedPointer<OneSubsection> unloaded = book->getOneSubsection(*book->getMaster().subDao.findById(unloadedId));
    const QSharedPointer<OneChapter> chapter = v1->getCacheChapters(false).value(0);
    QAtomicInt inTransaction;
    QAtomicInt release;
    QScopedPointer<QThread> worker(QThread::create([&] {
        TransUtil::transaction(book->getMaster().file, [&] {
            inTransaction.storeRelaxed(1);
            while (!release.loadRelaxed()) {
                QThread::yieldCurrentThread();
            }
            chapter->setSelection(7); // takes the model lock
        });
    }));
    LogCapture log;
    {
        ModelLocker locker(book);
        worker->start();
        QTRY_VERIFY(inTransaction.loadRelaxed());
        QVERIFY(!v1->insertChapterToNext(-1, "新", 0, QString(), {}, {}));
        QCOMPARE(names(unloaded->getCacheChapters(false)), QStringLiteral("u1"));
        release.storeRelaxed(1);
    }
    QVERIFY(worker->wait(30000));
    QCOMPARE(log.count(QtCriticalMsg, "OneBook::insertChapterToNext:"), 1);
    QCOMPARE(cell(*book, "GvChapter", "selection", chapter->sortId()), QStringLiteral("7"));
    verifyBook(false);
}

QTEST_MAIN(TestStructureEdits)
#include "tst_structureedits.moc"
