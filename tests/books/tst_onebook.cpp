/*
 * Exercises one book file through OneBook and BookDaoMaster: named messages in GvBookMsg, the
 * cover, status data, deletion, connections and use from several threads. The tests usually act
 * through the book and look at the file with rawSql, or change the file behind the book's back,
 * which tells the book's memory from what is stored. init supplies a fresh path for each test and
 * cleanup closes it. openNew creates the file the first time and reopens it later, so a second
 * book object shows what really survived.
 */
#include "booktest.h"

#include "books/bookdaomaster.h"
#include "store/transutil.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <functional>

namespace {

// Typed access to one book message: the getter's value and the setter.
struct MessageAccess {
    // Both sides speak QVariant so that a single data-driven test can handle messages of different
    // types.
    std::function<QVariant(OneBook&)> get;
    std::function<bool(OneBook&, const QVariant&)> set;
};

// T is deduced from the getter and the setter together, so a pair whose types disagree does not
// compile. The QString pointer is passed as null because only the bool result is checked.
template <typename T>
MessageAccess typed(T (OneBook::*get)(), bool (OneBook::*set)(const T&, QString*))
{
    return {[get](OneBook& book) { return QVariant::fromValue((book.*get)()); },
            [set](OneBook& book, const QVariant& value) { return (book.*set)(value.value<T>(), nullptr); }};
}

// Messages without a typed getter are read raw.
MessageAccess raw(const QString& key, bool (OneBook::*set)(const QString&, QString*))
{
    return {[key](OneBook& book) { return book.getBookMsg(key, QString()); },
            [set](OneBook& book, const QVariant& value) { return (book.*set)(value.toString(), nullptr); }};
}

const QHash<QString, MessageAccess>& accessors()
{
    // bookImage goes through getBookMsg and setBookMsg because setBookImage takes a picture and
    // encodes it, while the test wants exactly its own bytes back.
    static const QHash<QString, MessageAccess> table = {
        {"bookName", typed(&OneBook::getBookName, &OneBook::setBookName)},
        {"progress", typed(&OneBook::getProgress, &OneBook::setProgress)},
        {"updatedAt", typed(&OneBook::getUpdatedAt, &OneBook::setUpdatedAt)},
        {"yunUpdatedAt", typed(&OneBook::getYunUpdatedAt, &OneBook::setYunUpdatedAt)},
        {"subNamePrefix", typed(&OneBook::getSubNamePrefix, &OneBook::setSubNamePrefix)},
        {"chapNamePrefix", typed(&OneBook::getChapNamePrefix, &OneBook::setChapNamePrefix)},
        {"selectType", typed(&OneBook::getSelectType, &OneBook::setSelectType)},
        {"selectSub", typed(&OneBook::getSelectSub, &OneBook::setSelectSub)},
        {"selectChap", typed(&OneBook::getSelectChap, &OneBook::setSelectChap)},
        {"selectOutline", typed(&OneBook::getSelectOutline, &OneBook::setSelectOutline)},
        {"createdTime", typed(&OneBook::getCreatedTime, &OneBook::setCreatedTime)},
        {"yunId", typed(&OneBook::getYunId, &OneBook::setYunId)},
        {"feePrice", typed(&OneBook::getFeePrice, &OneBook::setFeePrice)},
        {"bookGroup", typed(&OneBook::getBookGroup, &OneBook::setBookGroup)},
        {"bookImage",
         {[](OneBook& book) { return QVariant(book.getBookMsg("bookImage", QString()).toByteArray()); },
          [](OneBook& book, const QVariant& value) { return book.setBookMsg("bookImage", value); }}},
        {"imageUrl", raw("imageUrl", &OneBook::setImageUrl)},
        {"introduction", typed(&OneBook::getIntroduction, &OneBook::setIntroduction)},
        {"autoDivider", typed(&OneBook::getAutoDivider, &OneBook::setAutoDivider)},
        {"userId", typed(&OneBook::getUserId, &OneBook::setUserId)},
    };
    return table;
}

// Wider than high, whereas a stored cover is 120 by 160, so storing it has to change both size and
// shape.
QPixmap landscape()
{
    QPixmap pixmap(600, 400);
    pixmap.fill(Qt::darkRed);
    QPainter painter(&pixmap);
    painter.fillRect(0, 0, 300, 400, Qt::yellow);
    return pixmap;
}

// Exactly three digits of milliseconds and nothing after them: 2024-03-05T21:07:09.123 matches,
// the same text with a trailing Z does not.
const QRegularExpression isoWithMs(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)"));

} // namespace

class TestOneBook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void bookMessages_data();
    void bookMessages();
    void firstDefaultIsRemembered();
    void failedLookupIsNotRemembered();
    void failedSaveKeepsTheCache();
    void messagesFollowTheCommit_data();
    void messagesFollowTheCommit();
    void coverIsStoredAsSmallJpeg();
    void nullPixmapChangesNothing();
    void bookWithoutCoverShowsTheDefault();
    void undecodableCoverShowsTheDefaultOnce();
    void deleteBookLeavesOnlyTheRecycledFile();
    void closeDropsEveryConnection();
    void messagesFromSeveralThreads();
    void itemDataIsACopy();
    void bookTravelsInQueuedSignals();
    void concurrentItemDataUpdatesLoseNothing();
    void masterNeverCreatesItsFile();
    void masterKeepsTheLastFailure_data();
    void masterKeepsTheLastFailure();

private:
    QSharedPointer<OneBook> openNew();

    FreshBookFile bookFile;
    // Path of the current test's book, set by init; nothing exists there until the test creates
    // it.
    QString file;
};

void TestOneBook::init()
{
    file = bookFile.next();
}

void TestOneBook::cleanup()
{
    bookFile.close();
}

// The first call in a test creates the file, later calls open it again as a new object that
// remembers nothing. newBookFile leaves GvBookMsg empty, unlike createOneBook, and the row counts
// below rely on that.
QSharedPointer<OneBook> TestOneBook::openNew()
{
    return QFileInfo::exists(file) ? BookManager::openOneBook(QFile(file)) : BookManager::newBookFile(file);
}

void TestOneBook::bookMessages_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored"); // what reads back, also from a new book object

    // The 123 milliseconds reveal any storage that keeps only whole seconds.
    const QDateTime time(QDate(2024, 3, 5), QTime(21, 7, 9, 123));
    // Holds bytes above 127, which a detour through text could change; it never has to decode as a
    // picture.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 not really a picture", 24);
    auto row = [](const char* key, const QVariant& defaultValue, const QVariant& value, const QVariant& stored) {
        QTest::newRow(key) << QString::fromLatin1(key) << defaultValue << value << stored;
    };
    // The setter drops / : * and ? but keeps the space and the full stop, so what reads back
    // differs from what was set.
    row("bookName", QString(), QStringLiteral("星/河:纪*元? 上."), QStringLiteral("星河纪元 上."));
    row("progress", QStringLiteral("暂无"), QStringLiteral("第三章 风起"), QStringLiteral("第三章 风起"));
    row("updatedAt", QDateTime(), time, time);
    row("yunUpdatedAt", QDateTime(), time.addDays(1), time.addDays(1));
    row("subNamePrefix", QStringLiteral("第%n卷"), QStringLiteral("第%N部"), QStringLiteral("第%N部"));
    row("chapNamePrefix", QStringLiteral("第%n章"), QStringLiteral("%n."), QStringLiteral("%n."));
    row("selectType", 0, 1, 1);
    row("selectSub", qint64(0), qint64(12), qint64(12));
    // 1 << 40 does not fit into 32 bits, so an id narrowed anywhere on the way would come back
    // changed.
    row("selectChap", qint64(0), qint64(1) << 40, qint64(1) << 40);
    row("selectOutline", qint64(0), qint64(6), qint64(6));
    row("createdTime", QDateTime(), time.addSecs(-3600), time.addSecs(-3600));
    row("yunId", qint64(0), qint64(42), qint64(42));
    row("feePrice", 0.0f, 12.5f, 12.5f);
    row("bookGroup", QString(), QStringLiteral("玄幻"), QStringLiteral("玄幻"));
    row("bookImage", QByteArray(), jpeg, jpeg);
    row("imageUrl", QString(), QStringLiteral("cover/42.jpg"), QStringLiteral("cover/42.jpg"));
    row("introduction", QString(), QStringLiteral("第一行\n第二行"), QStringLiteral("第一行\n第二行"));
    row("autoDivider", 0, 3000, 3000);
    row("userId", qint64(0), qint64(7), qint64(7));
}

void TestOneBook::bookMessages()
{
    QFETCH(QString, key);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    // A key without an entry in accessors() gives empty functions, and calling one throws, so a
    // new row in the data needs its entry there too.
    const MessageAccess& access = accessors()[key];

    {
        const QSharedPointer<OneBook> book = openNew();
        QCOMPARE(access.get(*book), defaultValue);
        // Reading a default must not write it: the table still has no rows.
        QCOMPARE(rawSql(file, QStringLiteral("select count(*) from GvBookMsg")), QStringList{"0"});
        QVERIFY(access.set(*book, value));
        // The setter may add its own row and no other.
        QCOMPARE(rawSql(file, QStringLiteral("select name from GvBookMsg")), QStringList{key});
        QCOMPARE(access.get(*book), stored);
    }
    // The first object is gone by now, so this value can only come from the file.
    const QSharedPointer<OneBook> reopened = openNew();
    QCOMPARE(access.get(*reopened), stored);
}

// The first lookup of an absent key keeps the default it was given, and later defaults are ignored
// until the key is set. Callers sharing a key therefore have to agree on its default.
void TestOneBook::firstDefaultIsRemembered()
{
    const QSharedPointer<OneBook> book = openNew();
    QCOMPARE(book->getBookMsg("custom", "first"), QVariant("first"));
    QCOMPARE(book->getBookMsg("custom", "second"), QVariant("first"));
    QVERIFY(book->setBookMsg("custom", "set"));
    QCOMPARE(book->getBookMsg("custom", "third"), QVariant("set"));
}

void TestOneBook::failedLookupIsNotRemembered()
{
    // No tables yet: the lookup fails instead of finding no row.
    QFile created(file);
    // SQLite takes an empty file for a valid database without tables, so it opens and only the
    // query fails.
    QVERIFY(created.open(QIODevice::WriteOnly));
    created.close();
    OneBook book(file);
    LogCapture log;
    QCOMPARE(book.getUserId(), qint64(0));
    QCOMPARE(log.count(QtCriticalMsg, "OneBook::getBookMsg:"), 1);
    rawSql(file, {"create table GvBookMsg(name text primary key not null,value text)",
                  "insert into GvBookMsg(name,value) values('userId','42')"});
    // The table and its row were added behind the book's back. Getting 42 shows that the 0
    // returned after the failure was not kept.
    QCOMPARE(book.getUserId(), qint64(42));
}

void TestOneBook::failedSaveKeepsTheCache()
{
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setProgress("第一章"));
    // Without the table the next save must fail, and the value read at the end can come only from
    // the book's memory, which must still hold the last one that was saved.
    rawSql(file, "drop table GvBookMsg");
    LogCapture log;
    QVERIFY(!book->setProgress("第二章"));
    QCOMPARE(log.count(QtCriticalMsg, "OneBook::setBookMsg:"), 1);
    QCOMPARE(book->getProgress(), "第一章");
}

void TestOneBook::messagesFollowTheCommit_data()
{
    QTest::addColumn<bool>("commits");
    QTest::newRow("committed") << true;
    QTest::newRow("COMMIT refused") << false;
}

// Messages set inside a transaction: the thread that writes them reads them back at once,
// every other reader (and the book's memory) only once the outermost level committed them;
// a transaction whose COMMIT is refused leaves the book as its file still is, its cover too.
void TestOneBook::messagesFollowTheCommit()
{
    QFETCH(bool, commits);
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setProgress("第一章"));
    QVERIFY(book->setYunId(0));
    // Loads the default cover into memory first, so the end of the test can tell whether the
    // commit replaced it.
    QVERIFY(!book->coverImage().isNull() && book->isDefaultBookImage());
    // A deferred foreign key broken in the transaction fails its COMMIT, as a full disk does.
    rawSql(file, {"create table parent(id integer primary key)",
                  "create table child(p integer references parent(id) deferrable initially deferred)"});
    QSqlQuery(DBUtil::getDatabase(file)).exec("PRAGMA foreign_keys=ON");
    // Reads on a second thread and waits for it, so the captured list needs no lock. It is also
    // called inside the open transaction: a reader that waited for the commit would hang the test
    // here.
    const auto readElsewhere = [&book] {
        QStringList seen;
        QThread* reader = QThread::create([&] {
            seen << QString::number(book->getYunId()) << book->getProgress() << book->getBookName();
        });
        reader->start();
        reader->wait();
        delete reader;
        return seen;
    };
    QStringList within;
    QStringList elsewhere;
    QString failure;
    try {
        TransUtil::transaction(file, [&] {
            QVERIFY(book->setYunId(42));
            QVERIFY(book->setProgress("第二章"));
            QVERIFY(book->setBookName("新名"));
            QVERIFY(book->setBookImage(landscape().toImage()));
            within << QString::number(book->getYunId()) << book->getProgress() << book->getBookName();
            elsewhere = readElsewhere();
            if (!commits) {
                // No parent has id 7. The constraint is deferred, so the insert itself succeeds
                // and only the COMMIT is refused.
                QSqlQuery(DBUtil::getDatabase(file)).exec("insert into child(p) values(7)");
            }
        });
    } catch (const QString& error) {
        failure = error;
    }
    QSqlQuery(DBUtil::getDatabase(file)).exec("PRAGMA foreign_keys=OFF");
    // A refused COMMIT reaches the caller as a thrown QString; a successful one throws nothing.
    QCOMPARE(failure.isEmpty(), commits);
    QCOMPARE(within, (QStringList{"42", "第二章", "新名"}));
    // Taken while the transaction was open, so the old values are expected in both rows; the book
    // name had never been set and reads as empty.
    QCOMPARE(elsewhere, (QStringList{"0", "第一章", ""}));
    const QStringList after = commits ? QStringList{"42", "第二章", "新名"} : QStringList{"0", "第一章", ""};
    QCOMPARE((QStringList{QString::number(book->getYunId()), book->getProgress(), book->getBookName()}), after);
    QCOMPARE(readElsewhere(), after);
    // Sorted by name, progress comes before yunId, hence the swapped indexes.
    QCOMPARE(rawSql(file, "select value from GvBookMsg where name in ('yunId', 'progress') order by name"),
             (QStringList{after.at(1), after.at(0)}));
    // The cover shown: the new one once committed, else still the default.
    QCOMPARE(book->isDefaultBookImage(), !commits);
    if (commits) {
        QCOMPARE(book->coverImage().size(), QSize(120, 160));
    }
}

void TestOneBook::coverIsStoredAsSmallJpeg()
{
    const QSharedPointer<OneBook> book = openNew();
    // Gives the book an address first, so the test can see that storing a cover empties it.
    QVERIFY(book->setImageUrl("cover/1.jpg"));
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    QVERIFY(book->setBookImage(landscape().toImage()));

    // typeof tells a blob from text, and only the first two bytes of the blob are shown, as hex.
    // The three rows come in name order: bookImage, imageUrl, updatedAt.
    const QStringList rows =
        rawSql(file, "select name, typeof(value), case when typeof(value)='blob' then hex(substr(value,1,2)) else value "
                     "end from GvBookMsg order by name");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], "bookImage|blob|FFD8");
    QCOMPARE(rows[1], "imageUrl|text|");
    QVERIFY2(rows[2].startsWith("updatedAt|text|"), qPrintable(rows[2]));
    // Takes everything after the second bar, which is the stored time itself.
    const QString stamp = rows[2].section('|', 2);
    QVERIFY2(isoWithMs.match(stamp).hasMatch(), qPrintable(stamp));
    QVERIFY(QDateTime::fromString(stamp, Qt::ISODateWithMs) >= before);

    QImage cover;
    // Naming the format makes the load fail for any other kind of picture.
    QVERIFY(cover.loadFromData(book->getBookMsg("bookImage", QString()).toByteArray(), "JPEG"));
    // 600 by 400 becomes exactly 120 by 160; the proportions of the source are not kept.
    QCOMPARE(cover.size(), QSize(120, 160));
    QVERIFY(!book->isDefaultBookImage());
    QVERIFY(!book->getBookImage().isNull());

    const QSharedPointer<OneBook> reopened = openNew();
    QCOMPARE(reopened->getBookImage().pixmap(120, 160).size(), QSize(120, 160));
    QVERIFY(!reopened->isDefaultBookImage());
}

void TestOneBook::nullPixmapChangesNothing()
{
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setImageUrl("cover/1.jpg"));
    const QStringList before = rawSql(file, "select name, value from GvBookMsg order by name");
    // The refusal has to come before any write: the address set above stays and no updatedAt row
    // appears.
    QVERIFY(!book->setBookImage(QImage()));
    QCOMPARE(rawSql(file, "select name, value from GvBookMsg order by name"), before);
}

void TestOneBook::bookWithoutCoverShowsTheDefault()
{
    // If the resource were not linked into the test, the comparison below would have no real
    // picture to compare with.
    QVERIFY(QFileInfo::exists(":/res/image/default_book_image.png"));
    const QSharedPointer<OneBook> book = openNew();
    // The flag describes the cover once loaded, so it is still false before the first request.
    QVERIFY(!book->isDefaultBookImage());
    const QIcon icon = book->getBookImage();
    QVERIFY(book->isDefaultBookImage());
    QVERIFY(!icon.isNull());
    // Icons cannot be compared directly, so both are rendered at the same size and their pixels
    // compared.
    QCOMPARE(icon.pixmap(120, 160).toImage(), QIcon(":/res/image/default_book_image.png").pixmap(120, 160).toImage());
    QVERIFY(book->getItemData().defaultBookImage);
    // The default cover is only shown; nothing is written to the file for it.
    QCOMPARE(rawSql(file, "select count(*) from GvBookMsg"), QStringList{"0"});
}

// Stored bytes that do not decode: the default cover, decoded once and kept; the bytes
// stay; a new cover replaces it.
void TestOneBook::undecodableCoverShowsTheDefaultOnce()
{
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setBookMsg("bookImage", QByteArray("not a picture")));
    const QImage first = book->coverImage();
    QCOMPARE(first, QImage(":/res/image/default_book_image.png"));
    QVERIFY(book->isDefaultBookImage());
    // Equal cache keys mean that both images share the same data, so the second call did not
    // decode again.
    QCOMPARE(book->coverImage().cacheKey(), first.cacheKey());
    QCOMPARE(book->getItemData().cover.cacheKey(), first.cacheKey());
    QCOMPARE(rawSql(file, "select value from GvBookMsg where name = 'bookImage'"), QStringList{"not a picture"});
    QVERIFY(book->setBookImage(landscape().toImage()));
    QVERIFY(!book->isDefaultBookImage());
    QCOMPARE(book->coverImage().size(), QSize(120, 160));
}

void TestOneBook::deleteBookLeavesOnlyTheRecycledFile()
{
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setBookName("旧书"));
    QVERIFY(book->deleteBook());
    const QString name = QFileInfo(file).fileName();
    // The pattern also catches anything SQLite might leave beside the book, such as a journal;
    // only the .del file may remain.
    QCOMPARE(QDir(bookFile.folder()).entryList({name + "*"}, QDir::Files), QStringList{name + ".del"});
    // Still answered after the file has gone, from the book's memory.
    QCOMPARE(book->getBookName(), "旧书");

    // A taken recycle name makes the rename fail.
    const QSharedPointer<OneBook> second = openNew();
    // QFile::copy does not overwrite, so the file recycled by the first delete is removed before a
    // copy takes its name.
    QFile(file + ".del").remove();
    QFile(file).copy(file + ".del");
    QVERIFY(!second->deleteBook());
    QVERIFY(QFileInfo::exists(file));
}

void TestOneBook::closeDropsEveryConnection()
{
    const QSharedPointer<OneBook> book = openNew();
    QVERIFY(book->setYunId(5));
    bool workerStored = false;
    // Qt allows a connection to be used only in the thread that made it, so this write needs one
    // besides the main thread's.
    QThread* worker = QThread::create([&] { workerStored = book->setSelectType(1); });
    worker->start();
    worker->wait();
    delete worker;
    QVERIFY(workerStored);
    QVERIFY(book->setProgress("第一章"));
    // Connection names start with the file path and a dash. The path is escaped because its dots
    // would otherwise match any character.
    const auto connectionsToFile = [this] {
        return QSqlDatabase::connectionNames().filter(QRegularExpression("^" + QRegularExpression::escape(file) + "-"));
    };
    // Only the main thread's connection is left; the worker's went away with its thread.
    QCOMPARE(connectionsToFile().size(), 1);

    BookManager::closeBook(book);
    QVERIFY(connectionsToFile().isEmpty());
    // Some systems refuse to rename an open file, so moving it away and back also shows that no
    // handle is held.
    QVERIFY(QFile::rename(file, file + ".moved"));
    QVERIFY(QFile::rename(file + ".moved", file));
    // A closed book stays usable: the next write opens a new connection.
    QVERIFY(book->setYunId(6));
    QCOMPARE(connectionsToFile().size(), 1);
    QCOMPARE(rawSql(file, "select value from GvBookMsg where name='yunId'"), QStringList{"6"});
}

void TestOneBook::messagesFromSeveralThreads()
{
    const QSharedPointer<OneBook> book = openNew();
    const int threads = 4;
    const int keys = 40;
    QList<QThread*> workers;
    // Workers only count their failures, and the main thread judges them after all have finished.
    QAtomicInt failures;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&, t] {
            for (int k = 0; k < keys; ++k) {
                // Keys run from k0-0 to k3-39, so no two threads share one and the file must end
                // with 4 * 40 = 160 rows.
                const QString key = QStringLiteral("k%1-%2").arg(t).arg(k);
                if (!book->setBookMsg(key, k) || book->getBookMsg(key, -1).toInt() != k) {
                    failures.fetchAndAddRelaxed(1);
                }
            }
        });
        workers.last()->start();
    }
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    QCOMPARE(failures.loadRelaxed(), 0);
    QCOMPARE(rawSql(file, "select count(*) from GvBookMsg"), QStringList{QString::number(threads * keys)});
}

void TestOneBook::itemDataIsACopy()
{
    const QSharedPointer<OneBook> book = openNew();
    book->updateItemData([](BookItemData& data) {
        data.busy = true;
        data.operation = "导出TXT";
        data.progress = 0.5f;
    });
    // A snapshot: edits to it must not reach the book, whose data changes through updateItemData.
    BookItemData copy = book->getItemData();
    QVERIFY(copy.busy);
    QCOMPARE(copy.operation, "导出TXT");
    copy.operation = "导入TXT";
    copy.errorText = "● 失败\n";
    QCOMPARE(book->getItemData().operation, "导出TXT");
    QVERIFY(book->getItemData().errorText.isEmpty());
}

void TestOneBook::bookTravelsInQueuedSignals()
{
    // The lookup by name succeeds only if the type was registered under exactly this spelling,
    // which is how string-based queued connections find their argument types.
    const QMetaType type = QMetaType::fromName("QSharedPointer<OneBook>");
    QVERIFY(type.isValid());
    const QSharedPointer<OneBook> book = openNew();
    const QVariant variant = QVariant::fromValue(book);
    QCOMPARE(variant.metaType(), type);
    QVERIFY(variant.canConvert<QObject*>());
    QCOMPARE(variant.value<QObject*>(), book.data());
}

void TestOneBook::concurrentItemDataUpdatesLoseNothing()
{
    const QSharedPointer<OneBook> book = openNew();
    const int threads = 4;
    const int rounds = 10000;
    QList<QThread*> workers;
    for (int t = 0; t < threads; ++t) {
        workers << QThread::create([&] {
            for (int i = 0; i < rounds; ++i) {
                // Both fields change in one call and the message is derived from the progress just
                // written, so a lost or interleaved update shows in the totals. 4 * 10000 = 40000
                // is small enough for a float to count exactly.
                book->updateItemData([](BookItemData& data) {
                    data.progress += 1;
                    data.message = QString::number(qint64(data.progress));
                });
                book->getItemData();
            }
        });
        workers.last()->start();
    }
    for (QThread* worker : workers) {
        worker->wait();
        delete worker;
    }
    const BookItemData data = book->getItemData();
    QCOMPARE(qint64(data.progress), qint64(threads * rounds));
    QCOMPARE(data.message, QString::number(threads * rounds));
}

// A book file that is gone (moved to the recycle bin under a running job) is not made
// anew as an empty file: statements on it fail.
void TestOneBook::masterNeverCreatesItsFile()
{
    // Set up outside the inner blocks, so it also catches what the destructors log.
    LogCapture log;
    {
        BookDaoMaster master(file);
        QVERIFY(!QFileInfo::exists(file));
        QString error;
        try {
            master.execSql("create table t(a)");
        } catch (const QString& text) {
            error = text;
        }
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(file));
    }
    QCOMPARE(log.count(QtDebugMsg, "BookDaoMaster Release"), 1);
    QCOMPARE(log.count(QtDebugMsg, "DBUtil::removeDatabase(filename):"), 1);
    {
        // No statement runs on this one, so there is no connection to remove: the release count
        // rises to 2 while the removal count stays at 1.
        BookDaoMaster unused(bookFile.folder() + "/unused.gvb");
    }
    QCOMPARE(log.count(QtDebugMsg, "BookDaoMaster Release"), 2);
    QCOMPARE(log.count(QtDebugMsg, "DBUtil::removeDatabase(filename):"), 1);
    QVERIFY(!QFileInfo::exists(bookFile.folder() + "/unused.gvb"));
}

void TestOneBook::masterKeepsTheLastFailure_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown table") << "select * from missing" << QVariantList() << "no such table";
    QTest::newRow("more placeholders than values") << "insert into t(a, b) values(?, ?)" << QVariantList{1}
                                                   << "Parameter count mismatch";
    // The invalid QVariant is bound as null, which column b refuses. This row fails when the
    // statement runs, with both values bound.
    QTest::newRow("constraint") << "insert into t(a, b) values(?, ?)" << QVariantList{1, QVariant()} << "NOT NULL";
}

void TestOneBook::masterKeepsTheLastFailure()
{
    QFETCH(QString, sql);
    QFETCH(QVariantList, values);
    QFETCH(QString, error);

    // The empty file has to be made by hand, because the master does not create a file that is
    // absent.
    QFile created(file);
    QVERIFY(created.open(QIODevice::WriteOnly));
    created.close();
    BookDaoMaster master(file);
    master.execSql("create table t(a integer not null, b integer not null)");
    QVERIFY(master.lastError().isEmpty());
    QString thrown;
    try {
        master.execSql(sql, values);
    } catch (const QString& text) {
        thrown = text;
    }
    QVERIFY2(thrown.contains(error, Qt::CaseInsensitive), qPrintable(thrown));
    QCOMPARE(master.lastError(), thrown);

    QSqlQuery query = master.execSql("select count(*) from t where a = ?", {3});
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 0);
    // A later success does not clear the error. lastError() tells what failed last, not whether
    // the latest statement worked.
    QCOMPARE(master.lastError(), thrown);
}

QTEST_MAIN(TestOneBook)
#include "tst_onebook.moc"
