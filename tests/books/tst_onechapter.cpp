/*
 * Tests chapters and volumes of a book through their public methods, then checks the rows in the
 * book's SQLite file against what the objects hold in memory. Each test, and each data row of a
 * test, starts from a new book with one volume and the chain A -> B -> C, so that no state passes
 * from one to the next. A typical test takes a starting value (the change counter, the clock or a
 * row id), makes one change through an object, and reads the file back with cell(), rawSql() or
 * storedChapters(). Log lines are part of the contract too: LogCapture has to exist before the
 * call whose messages are counted.
 */
#include "booktest.h"

#include "core/encryptutil.h"
#include "store/transutil.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <functional>

namespace {

using Setter = std::function<void(OneChapter&, OneSubsection&, const QVariant&)>;

// Lets a data row choose its setter by text. The prefix before the dot tells which object is
// changed, and the rest has to be the exact column name, because settersWriteOnlyOnChange reads
// that column back. A key not in the table yields an empty std::function, and calling that throws.
const QHash<QString, Setter>& setters()
{
    static const QHash<QString, Setter> table = {
        {"chapter.name", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setName(v.toString()); }},
        {"chapter.subId", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setSubId(v); }},
        {"chapter.count", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setCount(v); }},
        {"chapter.selection", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setSelection(v); }},
        {"chapter.nextId", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setNextId(v); }},
        {"chapter.yunId", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setYunId(v); }},
        {"chapter.md5", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setMd5(v.toString()); }},
        {"chapter.yunMd5", [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setYunMd5(v.toString()); }},
        {"chapter.yunUpdatedAt",
         [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setYunUpdatedAt(v.toDateTime()); }},
        {"chapter.yunTextUpdatedAt",
         [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setYunTextUpdatedAt(v.toDateTime()); }},
        {"chapter.textUpdatedAt",
         [](OneChapter& c, OneSubsection&, const QVariant& v) { c.setTextUpdatedAt(v.toDateTime()); }},
        {"volume.name", [](OneChapter&, OneSubsection& s, const QVariant& v) { s.setName(v.toString()); }},
        {"volume.subNext", [](OneChapter&, OneSubsection& s, const QVariant& v) { s.setSubNext(v); }},
        {"volume.yunId", [](OneChapter&, OneSubsection& s, const QVariant& v) { s.setYunId(v); }},
        {"volume.yunUpdatedAt",
         [](OneChapter&, OneSubsection& s, const QVariant& v) { s.setYunUpdatedAt(v.toDateTime()); }},
    };
    return table;
}

// Has no time zone given, so it is local time, and the file is expected to hold it as local text,
// "2024-01-01T08:00:00.000". Rows of the fixture start with this as updatedAt; any other value
// there means that a setter stamped the row.
const QDateTime FIXTURE_TIME(QDate(2024, 1, 1), QTime(8, 0));

// The word count as defined: runs of printable ASCII become one ".", then ASCII whitespace,
// U+3000 and U+2014 go, and the UTF-16 units left are counted.
qint64 regexCount(QString text)
{
    // Has to run before the whitespace is removed, because a space is what separates two words.
    // "ab cd" becomes ". ." and then "..", which counts 2; with the steps swapped it would be
    // "abcd" and count 1.
    text.replace(QRegularExpression(QStringLiteral("[!-~]+")), QStringLiteral("."));
    text.remove(QRegularExpression(QStringLiteral("\\s|\u3000|\u2014")));
    return text.size();
}

// Upper case matters: the md5 columns hold upper-case hex and the tests compare them as plain
// strings.
QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace

// Qt Test finds the private slots through the meta-object. A slot ending in _data fills the table
// for the slot of the same name, and init() and cleanup() run around each data row, not just
// around each test function.
class TestOneChapter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settersWriteOnlyOnChange_data();
    void settersWriteOnlyOnChange();
    void chapterStaysInItsBook();
    void concurrentRenamesEndAsMemory();
    void failedWriteRollsBackTheCallersTransaction();
    void wordCount_data();
    void wordCount();
    void wordCountEqualsTheDefinition();
    void textKnownAnswer_data();
    void textKnownAnswer();
    void textIsCut_data();
    void textIsCut();
    void unreadableTextIsNotEmpty_data();
    void unreadableTextIsNotEmpty();
    void historyLimit_data();
    void historyLimit();
    void historyOfTheCurrentText();
    void deleteRelinksThePredecessor_data();
    void deleteRelinksThePredecessor();
    void deleteThenEditKeepsTheChain();
    void deleteCompletelyRemovesEveryText();
    void recoverComesBackAsAChainEnd_data();
    void recoverComesBackAsAChainEnd();

private:
    QSharedPointer<OneChapter> chapter(const QString& name);

    // Owns the file behind book and volume, so cleanup() lets go of those two before it closes
    // this one.
    FreshBookFile bookFile;
    QString file;
    QSharedPointer<OneBook> book;
    QSharedPointer<OneSubsection> volume;
    qint64 volumeId = 0;
    // Row ids of the fixture's chapters by name. init() overwrites them for each new book, so an
    // id must not be carried over from one test to another.
    QHash<QString, qint64> ids;
};

void TestOneChapter::initTestCase()
{
    // Once for the whole run and before any book is opened. The cipher text expected in
    // textKnownAnswer holds for this key alone.
    useTestKey();
}

// Volume V holding the chain A -> B -> C.
void TestOneChapter::init()
{
    book = bookFile.open();
    file = bookFile.path();
    QVERIFY(book);
    volumeId = addSub(*book, QStringLiteral("V"));
    // Built from the end backwards, since a chapter is inserted with the id of its successor and
    // that row has to exist first.
    ids["C"] = addChapter(*book, volumeId, QStringLiteral("C"));
    ids["B"] = addChapter(*book, volumeId, QStringLiteral("B"), ids["C"]);
    ids["A"] = addChapter(*book, volumeId, QStringLiteral("A"), ids["B"]);
    volume = book->findSubById(volumeId);
    QVERIFY(volume);
    // Stops here if the chain doesn't read back in order, as later expectations such as "A C"
    // after deleting B build on it.
    QCOMPARE(names(volume->getCacheChapters(false)), QStringLiteral("A B C"));
}

void TestOneChapter::cleanup()
{
    volume.reset();
    book.reset();
    bookFile.close();
}

QSharedPointer<OneChapter> TestOneChapter::chapter(const QString& name)
{
    // value() gives 0 for a name not in ids and, unlike operator[], adds no entry for it.
    return volume->findChapterById(ids.value(name));
}

void TestOneChapter::settersWriteOnlyOnChange_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<bool>("stamps"); // updatedAt becomes now
    // Text that cell() should return for the column afterwards. An SQL null reads as "NULL", which
    // keeps it apart from an empty string.
    QTest::addColumn<QString>("stored");

    // The fixture's chapter A: count 0, selection 0, yunId 0, md5 "", cloud times unset,
    // textUpdatedAt FIXTURE_TIME; volume V: subNext -1, yunId 0.
    QTest::newRow("count same, as a double") << "chapter.count" << QVariant(0.0) << false << false << "0";
    // Setters that take a QVariant have to compare by value, not by type: 0.0, "0", 0u and
    // qint64(0) all equal the stored 0 and must not cause a write.
    QTest::newRow("count same, as text") << "chapter.count" << QVariant("0") << false << false << "0";
    QTest::newRow("count changed") << "chapter.count" << QVariant(12) << true << false << "12";
    QTest::newRow("selection same") << "chapter.selection" << QVariant(qint64(0)) << false << false << "0";
    QTest::newRow("nextId changed") << "chapter.nextId" << QVariant(-1) << true << false << "-1";
    QTest::newRow("yunId same") << "chapter.yunId" << QVariant(0u) << false << false << "0";
    QTest::newRow("md5 same") << "chapter.md5" << QVariant("") << false << false << "";
    QTest::newRow("yunMd5 changed") << "chapter.yunMd5" << QVariant("ABC") << true << false << "ABC";
    QTest::newRow("name same") << "chapter.name" << QVariant("A") << false << false << "A";
    // The setter drops "/" and ":" before it stores the name, so memory and file both get "abc".
    QTest::newRow("name cleaned") << "chapter.name" << QVariant("a/b:c") << true << true << "abc";
    // The comparison has to come after the cleaning: "A?" becomes "A", which is the present name,
    // so nothing is written and updatedAt stays.
    QTest::newRow("name same once cleaned") << "chapter.name" << QVariant("A?") << false << false << "A";
    // Moving a chapter to another volume stamps updatedAt, as a rename does. The other changing
    // rows, such as count, nextId and the cloud fields, write without a stamp.
    QTest::newRow("subId changed") << "chapter.subId" << QVariant(77) << true << true << "77";
    // An invalid QDateTime and a null column count as equal.
    QTest::newRow("yunUpdatedAt unset") << "chapter.yunUpdatedAt" << QVariant(QDateTime()) << false << false << "NULL";
    // QDateTime compares instants, so the same moment in UTC is no change and the stored text
    // stays in local time.
    QTest::newRow("textUpdatedAt same instant in UTC")
        << "chapter.textUpdatedAt" << QVariant(FIXTURE_TIME.toUTC()) << false << false << "2024-01-01T08:00:00.000";
    QTest::newRow("textUpdatedAt one ms later")
        << "chapter.textUpdatedAt" << QVariant(FIXTURE_TIME.addMSecs(1)) << true << false << "2024-01-01T08:00:00.001";
    QTest::newRow("yunTextUpdatedAt set")
        << "chapter.yunTextUpdatedAt" << QVariant(FIXTURE_TIME) << true << false << "2024-01-01T08:00:00.000";
    QTest::newRow("volume name same") << "volume.name" << QVariant("V") << false << false << "V";
    QTest::newRow("volume name changed") << "volume.name" << QVariant("第一卷") << true << true << "第一卷";
    QTest::newRow("volume subNext same") << "volume.subNext" << QVariant(qint64(-1)) << false << false << "-1";
    QTest::newRow("volume subNext changed") << "volume.subNext" << QVariant(9) << true << false << "9";
    QTest::newRow("volume yunId same as text") << "volume.yunId" << QVariant("0") << false << false << "0";
    QTest::newRow("volume yunUpdatedAt set")
        << "volume.yunUpdatedAt" << QVariant(FIXTURE_TIME) << true << false << "2024-01-01T08:00:00.000";
}

void TestOneChapter::settersWriteOnlyOnChange()
{
    QFETCH(QString, setter);
    QFETCH(QVariant, value);
    QFETCH(bool, writes);
    QFETCH(bool, stamps);
    QFETCH(QString, stored);

    const QSharedPointer<OneChapter> a = chapter("A");
    const bool onVolume = setter.startsWith("volume.");
    const QString table = onVolume ? "GvSub" : "GvChapter";
    const qint64 id = onVolume ? volumeId : ids["A"];
    // Takes everything after the first dot: "chapter.yunMd5" gives the column yunMd5.
    const QString column = setter.section('.', 1);
    LogCapture log;
    const qint64 before = changes(*book);
    setters().value(setter)(*a, *volume, value);

    // The counter runs on over the book's life, so only the difference tells how many rows this
    // one call changed.
    QCOMPARE(changes(*book) - before, writes ? 1 : 0);
    QCOMPARE(cell(*book, table, column, id), stored);
    const QDateTime updatedAt = onVolume ? volume->updatedAt() : a->updatedAt();
    QCOMPARE(updatedAt != FIXTURE_TIME, stamps);
    // Holds whether or not the row was stamped: memory and file must agree to the millisecond, so
    // a stamp kept in memory alone would fail here.
    QCOMPARE(cell(*book, table, "updatedAt", id), updatedAt.toString(Qt::ISODateWithMs));
    // setSubNext logs one debug line when it really writes. For an unchanged value, and for each
    // of the other setters, the count has to be 0.
    QCOMPARE(log.count(QtDebugMsg, "OneSubsection::setSubNext"), setter == "volume.subNext" && writes ? 1 : 0);
}

void TestOneChapter::chapterStaysInItsBook()
{
    const QString otherFile = bookFile.folder() + QStringLiteral("/other-%1").arg(QFileInfo(file).fileName());
    const QSharedPointer<OneBook> other = BookManager::newBookFile(otherFile);
    const QSharedPointer<OneSubsection> foreign = other->findSubById(addSub(*other, "W"));
    const QSharedPointer<OneChapter> a = chapter("A");
    const qint64 before = changes(*book);

    // A volume of another book is refused, and the chapter keeps both its volume object and its
    // subId.
    QVERIFY(!a->setOneSubsection(foreign));
    // The inner call creates X in the other book, so it doesn't add to this book's change counter.
    // Only the outer insert could do that, and it has to be refused.
    QVERIFY(!volume->insertChapter(0, foreign->insertChapterToNext(-1, "X", 0, {}, {}, {})));
    QCOMPARE(a->getOneSubsection(), volume);
    QCOMPARE(a->subId().toLongLong(), volumeId);
    QCOMPARE(changes(*book), before);
    // The second book was opened outside bookFile, so the test removes its database itself.
    DBUtil::removeDatabase(otherFile);
}

// Outside a transaction a failed row write is logged and the call goes on; inside one it
// is thrown on, so the caller's transaction rolls back as a whole.
// Two threads renaming one chapter at once: whichever wins, the file holds what memory does.
void TestOneChapter::concurrentRenamesEndAsMemory()
{
    const QSharedPointer<OneChapter> a = chapter("A");
    const qint64 id = ids.value("A");
    int differing = 0;
    for (int round = 0; round < 200; ++round) {
        // Start gate, new for each round. Each thread counts itself in and spins until both have
        // arrived, which makes the two setName calls overlap as closely as possible.
        QAtomicInt ready;
        const auto rename = [&a, &ready, round](const QString& side) {
            ready.fetchAndAddOrdered(1);
            while (ready.loadAcquire() < 2) {
            }
            // Side and round make every name new, for example 甲-7 and 乙-7, so neither call can be
            // skipped as an unchanged name.
            a->setName(QStringLiteral("%1-%2").arg(side).arg(round));
        };
        QThread* first = QThread::create(rename, QStringLiteral("甲"));
        QThread* second = QThread::create(rename, QStringLiteral("乙"));
        first->start();
        second->start();
        // Both threads must have ended before the round goes on: they use ready by reference, and
        // a QThread must not be deleted while it runs.
        first->wait();
        second->wait();
        delete first;
        delete second;
        if (cell(*book, "GvChapter", "name", id) != a->name()) {
            // Counts on instead of stopping at the first mismatch, so a failure shows in how many
            // of the 200 rounds file and memory differed.
            ++differing;
        }
    }
    QCOMPARE(differing, 0);
}

void TestOneChapter::failedWriteRollsBackTheCallersTransaction()
{
    const QSharedPointer<OneChapter> a = chapter("A");
    const QSharedPointer<OneChapter> b = chapter("B");
    // Makes updates of row A fail inside SQLite while those of row B still work.
    rawSql(file, QStringLiteral("create trigger failing before update on GvChapter when old.id = %1 begin "
                                "select raise(abort, 'injected failure'); end")
                     .arg(ids["A"]));
    LogCapture log;

    // Outside a transaction: the call returns as usual, and the failure shows only as one critical
    // log line.
    a->setCount(5);
    QCOMPARE(log.count(QtCriticalMsg, "OneChapter::updateThis:"), 1);
    bool thrown = false;
    try {
        // B is written first and succeeds, then A fails and a QString is thrown out of the lambda.
        // The order matters: with A first there would be no finished write to roll back.
        TransUtil::transaction(file, [&] {
            b->setCount(6);
            a->setCount(7);
        });
    } catch (const QString&) {
        thrown = true;
    }

    QVERIFY(thrown);
    // B's own update had worked, so a stored 0 instead of 6 shows that the whole transaction was
    // undone.
    QCOMPARE(cell(*book, "GvChapter", "count", ids["B"]), QStringLiteral("0"));
    QCOMPARE(cell(*book, "GvChapter", "count", ids["A"]), QStringLiteral("0"));
}

void TestOneChapter::wordCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("count");

    // Three Chinese characters plus the runs "Hello," and "world!" make 5; punctuation belongs to
    // its run.
    QTest::newRow("Chinese and ASCII words") << QStringLiteral("你好世 Hello, world!") << qint64(5);
    QTest::newRow("empty") << QString() << qint64(0);
    QTest::newRow("em dashes") << QStringLiteral("——") << qint64(0);
    QTest::newRow("ideographic spaces") << QStringLiteral("\u3000\u3000你好") << qint64(2);
    // Outside the basic plane, so it takes two UTF-16 units and counts 2.
    QTest::newRow("emoji") << QStringLiteral("😀") << qint64(2);
    QTest::newRow("tab, CR, LF, VT, FF") << QStringLiteral("\t\r\n\v\f ") << qint64(0);
    // The dash lies outside the ASCII range and ends the run: ".—." loses the dash and leaves
    // "..", so 2.
    QTest::newRow("runs split by a dash") << QStringLiteral("ab—cd") << qint64(2);
    QTest::newRow("run beside Chinese") << QStringLiteral("第1章") << qint64(3);
    QTest::newRow("no-break space counts") << QStringLiteral("a\u00A0b") << qint64(3);
    // Full-width letters are outside "!" to "~" and don't merge into a run, so each counts by
    // itself.
    QTest::newRow("full-width letters count") << QStringLiteral("ＡＢ") << qint64(2);
}

void TestOneChapter::wordCount()
{
    QFETCH(QString, text);
    QFETCH(qint64, count);
    QCOMPARE(OneChapter::getChineseCount(text), count);
    // Checks the regex version against the same hand-made numbers, because
    // wordCountEqualsTheDefinition uses it as the reference.
    QCOMPARE(regexCount(text), count);
}

void TestOneChapter::wordCountEqualsTheDefinition()
{
    // Mixes characters that are counted, collapsed and removed, along with surrogate pairs, so
    // that random pieces bring the different rules next to each other.
    static const QString pool = QStringLiteral("你好世界的一是了 \t\r\n\v\f\u3000\u2014\u00A0\u0085ＡａAz09!~.,\"'😀𠀋");
    // The fixed seed gives the same text in every run, so a mismatch can be reproduced.
    QRandomGenerator random(7);
    QString text;
    while (text.size() < 1000000) {
        // One to three UTF-16 units. The start is always inside the pool, so a piece is never
        // empty and front() and back() are valid.
        const QString piece = pool.mid(random.bounded(int(pool.size())), 1 + random.bounded(3));
        // Never a lone half of a pair: take whole characters only.
        if (piece.front().isLowSurrogate() || piece.back().isHighSurrogate()) {
            continue;
        }
        text += piece;
    }
    QCOMPARE(OneChapter::getChineseCount(text), regexCount(text));
}

void TestOneChapter::textKnownAnswer_data()
{
    QTest::addColumn<QDateTime>("time");
    // An invalid time asks setText to use the present moment.
    QTest::newRow("now") << QDateTime();
    QTest::newRow("given time") << QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 123));
}

// Cross-checked with: printf 你好 | openssl enc -aes-256-cbc -K <test key in hex> -iv 0...0
void TestOneChapter::textKnownAnswer()
{
    QFETCH(QDateTime, time);
    const QSharedPointer<OneChapter> a = chapter("A");
    const QDateTime before = QDateTime::currentDateTime();

    QVERIFY(a->setText(QStringLiteral("你好"), QVariant(), time));

    const qint64 textId = a->textId().toLongLong();
    // 你好 is 6 bytes in UTF-8 and is padded to one AES block of 16 bytes, hence 32 hex digits.
    QCOMPARE(cell(*book, "GvText", "hex(text)", textId), QStringLiteral("861CC233C9F4E46FEE78452F4F7590FA"));
    QCOMPARE(cell(*book, "GvText", "md5", textId), QStringLiteral("17B4070FACEBD0CF31A0B7DCC4D6BF65"));
    QCOMPARE(cell(*book, "GvText", "count", textId), QStringLiteral("2"));
    QCOMPARE(cell(*book, "GvText", "chapId", textId), QString::number(ids["A"]));
    QCOMPARE(cell(*book, "GvChapter", "md5", ids["A"]), QStringLiteral("17B4070FACEBD0CF31A0B7DCC4D6BF65"));
    QCOMPARE(cell(*book, "GvChapter", "count", ids["A"]), QStringLiteral("2"));
    QCOMPARE(a->md5(), QStringLiteral("17B4070FACEBD0CF31A0B7DCC4D6BF65"));
    if (time.isValid()) {
        QCOMPARE(a->textUpdatedAt(), time);
    } else {
        // The exact moment can't be known, so it has to lie between the time taken before the call
        // and now.
        QVERIFY(a->textUpdatedAt() >= before && a->textUpdatedAt() <= QDateTime::currentDateTime());
    }
    QCOMPARE(cell(*book, "GvChapter", "textUpdatedAt", ids["A"]), a->textUpdatedAt().toString(Qt::ISODateWithMs));
    // New text moves textUpdatedAt only; updatedAt stays as it was, in memory and in the file.
    QCOMPARE(a->updatedAt(), FIXTURE_TIME);
    QCOMPARE(cell(*book, "GvChapter", "updatedAt", ids["A"]), QStringLiteral("2024-01-01T08:00:00.000"));
    bool ok = false;
    QCOMPARE(a->getText(&ok), QStringLiteral("你好"));
    QVERIFY(ok);
}

void TestOneChapter::textIsCut_data()
{
    QTest::addColumn<QString>("text");
    // A null count lets setText count the text itself.
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<int>("kept");
    QTest::addColumn<qint64>("storedCount");

    // A text holds at most 60000 UTF-16 units, so 60001 lose the last one.
    QTest::newRow("one unit too long") << QString(60001, u'字') << QVariant() << 60000 << qint64(60000);
    // The emoji takes units 60000 and 60001, counted from 1. Cutting at 60000 would leave half a
    // pair, so the text ends one unit earlier, at 59999.
    QTest::newRow("pair across the cut") << QString(59999, u'字') + QStringLiteral("😀x") << QVariant() << 59999
                                         << qint64(59999);
    // 59998 + 2 is exactly 60000, so the pair stays whole and nothing is cut.
    QTest::newRow("pair just inside") << QString(59998, u'字') + QStringLiteral("😀") << QVariant() << 60000
                                      << qint64(60000);
    // A given count is stored as it is; counting "abc" would have given 1.
    QTest::newRow("count given") << QStringLiteral("abc") << QVariant(42) << 3 << qint64(42);
    QTest::newRow("empty") << QString() << QVariant() << 0 << qint64(0);
}

void TestOneChapter::textIsCut()
{
    QFETCH(QString, text);
    QFETCH(QVariant, count);
    QFETCH(int, kept);
    QFETCH(qint64, storedCount);
    const QSharedPointer<OneChapter> a = chapter("A");
    // Puts other text there first, so that leftovers of an earlier text, count or md5 would show,
    // above all in the empty case.
    QVERIFY(a->setText(QStringLiteral("旧的内容"), QVariant(), QDateTime()));

    QVERIFY(a->setText(text, count, QDateTime()));

    bool ok = false;
    const QString stored = a->getText(&ok);
    QVERIFY(ok);
    QCOMPARE(stored, text.left(kept));
    // QCOMPARE treats a null and an empty string as equal, so nullness is checked apart: an empty
    // text reads back as null, with ok still true.
    QCOMPARE(stored.isNull(), kept == 0);
    QCOMPARE(a->count().toLongLong(), storedCount);
    const QByteArray blob = a->getTextBytes();
    // An empty text has an empty md5, not the digest of zero bytes.
    const QString md5 = kept == 0 ? QStringLiteral("") : md5Hex(blob);
    QCOMPARE(a->md5(), md5);
    QCOMPARE(cell(*book, "GvText", "md5", a->textId().toLongLong()), md5);
    QCOMPARE(cell(*book, "GvChapter", "md5", a->sortId()), md5);
}

void TestOneChapter::unreadableTextIsNotEmpty_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("critical");

    // This key is 32 bytes long as well, so its length is right and it is the decryption that
    // fails.
    QTest::newRow("other key") << EncryptUtil::encryptAES("another-key-of-thirty-two-bytes!", "你好，世界")
                               << "EncryptUtil::decryptAES: decrypt failed";
    // 15 bytes is not a multiple of the 16-byte AES block.
    QTest::newRow("damaged length") << QByteArray(15, 'x') << "EncryptUtil::decryptAES: data error";
    // Decrypts without an error under the test key; the failure comes one step later, when the
    // bytes are read as UTF-8.
    QTest::newRow("not UTF-8") << EncryptUtil::encryptAES(QByteArray::fromBase64(TEST_KEY_BASE64), "\xff\xfe\x80")
                               << "not UTF-8";
    // A null blob stands for the row itself gone (as a hostile file's replace left it).
    QTest::newRow("text row missing") << QByteArray() << "is missing";
}

void TestOneChapter::unreadableTextIsNotEmpty()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, critical);
    const QSharedPointer<OneChapter> a = chapter("A");
    if (blob.isNull()) {
        book->getMaster().execSql("delete from GvText where id=?", {a->textId()});
    } else {
        book->getMaster().execSql("update GvText set text=? where id=?", {blob, a->textId()});
    }
    LogCapture log;

    // Starts as true, so getText has to clear it. Both an empty and an unreadable text come back
    // as null, and ok is what tells a caller which it was.
    bool ok = true;
    QVERIFY(a->getText(&ok).isNull());
    QVERIFY(!ok);
    QCOMPARE(log.criticals().size(), 1);
    QVERIFY2(log.criticals().first().contains(critical), qPrintable(log.criticals().first()));
    if (blob.isNull()) {
        return;
    }

    // A null text column in a row that exists is an empty text, not an error, so ok, still false
    // from the call above, has to become true again.
    book->getMaster().execSql("update GvText set text=null where id=?", {a->textId()});
    QVERIFY(a->getText(&ok).isNull());
    QVERIFY(ok);
}

void TestOneChapter::historyLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("currentOldest");
    QTest::newRow("8, current text newest") << OneChapter::DEFAULT_MAX_HISTORY_COUNT << false;
    QTest::newRow("8, current text oldest") << OneChapter::DEFAULT_MAX_HISTORY_COUNT << true;
    QTest::newRow("32, current text newest") << 4 * OneChapter::DEFAULT_MAX_HISTORY_COUNT << false;
    QTest::newRow("32, current text oldest") << 4 * OneChapter::DEFAULT_MAX_HISTORY_COUNT << true;
}

// The chapter holds its current text row and limit - 1 versions; one more version pushes
// out the oldest version, never the current text row.
void TestOneChapter::historyLimit()
{
    QFETCH(int, limit);
    QFETCH(bool, currentOldest);
    const QSharedPointer<OneChapter> a = chapter("A");
    const qint64 current = a->textId().toLongLong();
    // Dates the current row before or after all versions. Pruning by age alone would delete it in
    // the "oldest" case.
    book->getMaster().execSql("update GvText set createdAt=? where id=?",
                              {currentOldest ? "2020-01-01T00:00:00.000" : "2099-01-01T00:00:00.000", current});
    QList<qint64> versions;
    for (int i = 0; i < limit - 1; ++i) {
        // One version a day from 2021-01-01. For limit 8 that makes 7 versions, the last from
        // 2021-01-07, and 8 rows with the current text.
        versions << insertRow(*book, "insert into GvText(chapId,md5,createdAt) values(?,'',?)",
                              {ids["A"], QDate(2021, 1, 1).addDays(i).toString(Qt::ISODate) + "T00:00:00.000"});
    }

    // The new version would be row 9, so the version of 2021-01-01 has to go and the count stays
    // at 8.
    QVERIFY(a->saveHistory(QStringLiteral("新版本"), QVariant(), limit));

    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from GvText where chapId=%1").arg(ids["A"])),
             QStringList{QString::number(limit)});
    QCOMPARE(cell(*book, "GvText", "id", current), QString::number(current));
    QCOMPARE(cell(*book, "GvText", "id", versions.first()), QStringLiteral("missing"));
    const QList<QSharedPointer<GvText>> history = a->getAllHistory();
    // The history leaves out the current text row, hence limit - 1, and comes newest first.
    QCOMPARE(history.size(), limit - 1);
    QCOMPARE(OneChapter::bytesToText(history.first()->text()), QStringLiteral("新版本"));
    for (qsizetype i = 0; i < history.size(); ++i) {
        QVERIFY(history.at(i)->id().toLongLong() != current);
        QVERIFY(i == 0 || history.at(i - 1)->createdAt() >= history.at(i)->createdAt());
    }
}

void TestOneChapter::historyOfTheCurrentText()
{
    const QSharedPointer<OneChapter> a = chapter("A");
    // 20 versions are saved under a limit of 8 rows. The current text takes one of them, so the 7
    // newest versions remain, 第13稿 to 第19稿.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(a->setText(QStringLiteral("第%1稿").arg(i), QVariant(), QDateTime()));
        QVERIFY(a->saveHistory(OneChapter::DEFAULT_MAX_HISTORY_COUNT));
        QThread::msleep(2); // versions a millisecond apart keep their order
    }
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from GvText where chapId=%1").arg(ids["A"])),
             QStringList{"8"});
    QCOMPARE(cell(*book, "GvText", "chapId", a->textId().toLongLong()), QString::number(ids["A"]));
    const QList<QSharedPointer<GvText>> history = a->getAllHistory();
    QCOMPARE(history.size(), 7);
    QCOMPARE(OneChapter::bytesToText(history.first()->text()), QStringLiteral("第19稿"));
    // A version saved from the current text takes over its md5 and count.
    QCOMPARE(history.first()->md5(), a->md5());
    QCOMPARE(history.first()->count().toLongLong(), a->count().toLongLong());
}

void TestOneChapter::deleteRelinksThePredecessor_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chainAfter");
    QTest::addColumn<int>("rowsChanged");
    // Nothing points to A, so only its own row changes. For B and C the predecessor's nextId is
    // rewritten as well, which makes two rows.
    QTest::newRow("first") << "A" << "B C" << 1;
    QTest::newRow("middle") << "B" << "A C" << 2;
    QTest::newRow("last") << "C" << "A B" << 2;
}

void TestOneChapter::deleteRelinksThePredecessor()
{
    QFETCH(QString, name);
    QFETCH(QString, chainAfter);
    QFETCH(int, rowsChanged);
    const QSharedPointer<OneChapter> deleted = chapter(name);
    // Gives the cloud fields values first, since the delete is expected to clear them and cleared
    // fields would look the same as untouched ones.
    deleted->setYunId(5);
    deleted->setYunMd5("X");
    deleted->setYunUpdatedAt(FIXTURE_TIME);
    deleted->setYunTextUpdatedAt(FIXTURE_TIME);
    const QDateTime before = QDateTime::currentDateTime();
    // Read after the four setters above, so that their own writes are not counted.
    const qint64 changed = changes(*book);

    QVERIFY(deleted->deleteThisChapter());

    QCOMPARE(changes(*book) - changed, rowsChanged);
    QCOMPARE(storedChapters(*book, volumeId), chainAfter);
    // The row stays, marked as deleted, with yunId 0, an empty yunMd5 and null cloud times. It
    // keeps its subId, which still tells the volume it came from.
    QCOMPARE(rawSql(file, QStringLiteral("select isDelete, yunId, yunMd5, yunUpdatedAt, yunTextUpdatedAt, subId "
                                         "from GvChapter where id=%1")
                              .arg(ids[name])),
             QStringList{QStringLiteral("1|0||NULL|NULL|%1").arg(volumeId)});
    QVERIFY(deleted->updatedAt() >= before);
    QCOMPARE(cell(*book, "GvChapter", "updatedAt", ids[name]), deleted->updatedAt().toString(Qt::ISODateWithMs));
    // The loaded predecessor follows the file.
    volume->getCacheChapters(false).removeOne(deleted);
    // The relinking has to reach the loaded objects too: a nextId left pointing at the deleted
    // chapter would be written back with the next whole-row update.
    for (const QSharedPointer<OneChapter>& live : volume->getCacheChapters(false)) {
        QCOMPARE(live->nextId().toLongLong(), cell(*book, "GvChapter", "nextId", live->sortId()).toLongLong());
    }
}

// A whole-row write of a loaded chapter after the delete keeps the relinked chain.
void TestOneChapter::deleteThenEditKeepsTheChain()
{
    QVERIFY(chapter("B")->deleteThisChapter());
    volume->getCacheChapters(false).removeOne(chapter("B"));

    QVERIFY(chapter("A")->setText(QStringLiteral("改过"), QVariant(), QDateTime()));
    // The fixture's selection is 0, so 3 is a real change and does cause a write.
    chapter("A")->setSelection(3);

    QCOMPARE(storedChapters(*book, volumeId), QStringLiteral("A C"));
    QCOMPARE(names(volume->getChapters()), QStringLiteral("A C"));
}

void TestOneChapter::deleteCompletelyRemovesEveryText()
{
    const QSharedPointer<OneChapter> b = chapter("B");
    QVERIFY(b->setText(QStringLiteral("正文"), QVariant(), QDateTime()));
    // Adds history beside the current text, so deleting only the row named by textId would leave
    // rows with this chapId behind.
    QVERIFY(b->saveHistory(8));
    QVERIFY(b->saveHistory(8));

    QVERIFY(b->deleteThisChapterCompletely());

    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from GvText where chapId=%1").arg(ids["B"])), QStringList{"0"});
    // Here the chapter row itself is gone, where deleteThisChapter only marks it.
    QCOMPARE(cell(*book, "GvChapter", "id", ids["B"]), QStringLiteral("missing"));
    QCOMPARE(storedChapters(*book, volumeId), QStringLiteral("A C"));
    QCOMPARE(chapter("A")->nextId().toLongLong(), ids["C"]);
}

void TestOneChapter::recoverComesBackAsAChainEnd_data()
{
    QTest::addColumn<bool>("volumeDeleted");
    QTest::addColumn<QString>("volumeAfter"); // isDelete|yunId
    QTest::newRow("live cloud volume keeps its cloud id") << false << "0|55";
    QTest::newRow("deleted volume comes back") << true << "0|0";
}

void TestOneChapter::recoverComesBackAsAChainEnd()
{
    QFETCH(bool, volumeDeleted);
    QFETCH(QString, volumeAfter);
    const QSharedPointer<OneChapter> b = chapter("B");
    QVERIFY(b->deleteThisChapter());
    // Set after B's deletion and before the volume's, so the first case shows that recovering a
    // chapter leaves the cloud id of a live volume alone.
    volume->setYunId(55);
    if (volumeDeleted) {
        QVERIFY(volume->deleteThisSubsection());
    }
    // Taken after the volume's deletion, so the updatedAt checked below has to come from the
    // recovery.
    const QDateTime before = QDateTime::currentDateTime();

    QVERIFY(b->recoverDeletedThisChapter(QVariant()));

    // B doesn't return to its place between A and C. A took over the link to C when B was deleted,
    // so B comes back with nextId -1, in its old volume.
    QCOMPARE(rawSql(file, QStringLiteral("select isDelete, nextId, subId from GvChapter where id=%1").arg(ids["B"])),
             QStringList{QStringLiteral("0|-1|%1").arg(volumeId)});
    QCOMPARE(rawSql(file, QStringLiteral("select isDelete, yunId from GvSub where id=%1").arg(volumeId)),
             QStringList{volumeAfter});
    QVERIFY(volume->updatedAt() >= before);
    QCOMPARE(b->nextId().toLongLong(), -1);
    QCOMPARE(b->isDelete().toLongLong(), 0);
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// class definition.
QTEST_MAIN(TestOneChapter)
#include "tst_onechapter.moc"
