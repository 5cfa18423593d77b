#include "servicetest.h"

#include "core/appconfig.h"
#include "core/bus.h"
#include "core/encryptutil.h"
#include "core/utils.h"
#include "service/cloudmanager.h"
#include "tests/books/booktest.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

const QDateTime T0(QDate(2024, 5, 1), QTime(10, 0));
// The failure of a push pressed while an earlier one may still be landing.
const QString STILL_LANDING = QStringLiteral("上次上传未收到服务器答复，可能仍在处理中，请稍后再试");
// A cloud chapter record that holds no text.
const QString NO_TEXT = QStringLiteral("<no text>");

// What one sync handed to its completion.
struct Outcome {
    std::atomic<bool> done{false};
    QList<ConflictItem> conflicts;
    QThread* thread = nullptr;
};
using OutcomePtr = std::shared_ptr<Outcome>;

OutcomePtr startSync(const QSharedPointer<OneBook>& book, bool pull, bool fullText)
{
    auto out = std::make_shared<Outcome>();
    CloudManager::syncCloudBook(book, pull, !pull, fullText,
                                [out](const QSharedPointer<OneBook>&, const QList<ConflictItem>& conflicts) {
                                    out->conflicts = conflicts;
                                    out->thread = QThread::currentThread();
                                    out->done.store(true);
                                });
    return out;
}

// Waits (at most 20 s) until the sync has called back and the book is idle again.
bool finished(const QSharedPointer<OneBook>& book, const OutcomePtr& out)
{
    return QTest::qWaitFor([&] { return out->done.load() && !book->getItemData().busy; }, 20000);
}

// A pull (push false) or a push of the book, waited for; the conflicts found.
QList<ConflictItem> sync(const QSharedPointer<OneBook>& book, bool pull, bool fullText = true)
{
    const OutcomePtr out = startSync(book, pull, fullText);
    if (!finished(book, out)) {
        qWarning("the sync did not finish");
    }
    return out->conflicts;
}

QList<QSharedPointer<OneSubsection>> volumesOf(const QSharedPointer<OneBook>& book)
{
    ModelLocker locker(book);
    return book->getCacheSubs(false);
}

QList<QSharedPointer<OneChapter>> chaptersOf(const QSharedPointer<OneSubsection>& volume)
{
    volume->getCacheChapters(false);
    ModelLocker locker(volume->getOneBook());
    return volume->getCacheChapters(false);
}

// Every live chapter of the book, the outline's included.
QList<QSharedPointer<OneChapter>> allChapters(const QSharedPointer<OneBook>& book)
{
    QList<QSharedPointer<OneChapter>> all;
    for (const QSharedPointer<OneSubsection>& volume : volumesOf(book)) {
        all << chaptersOf(volume);
    }
    all << chaptersOf(book->getOutlineSub());
    return all;
}

QSharedPointer<OneChapter> chapterNamed(const QSharedPointer<OneBook>& book, const QString& name)
{
    for (const QSharedPointer<OneChapter>& chapter : allChapters(book)) {
        if (chapter->row().name() == name) {
            return chapter;
        }
    }
    return nullptr;
}

QSharedPointer<OneSubsection> volumeNamed(const QSharedPointer<OneBook>& book, const QString& name)
{
    for (const QSharedPointer<OneSubsection>& volume : volumesOf(book)) {
        if (volume->row().name() == name) {
            return volume;
        }
    }
    return nullptr;
}

// The book as the file holds it, read by a new book object: "volume: chapter chapter"
// per volume in order, the outline last.
QStringList structureOnDisk(const QSharedPointer<OneBook>& book)
{
    const QSharedPointer<OneBook> copy = BookManager::openOneBook(QFile(book->getFile()->fileName()));
    QStringList out;
    QList<QSharedPointer<OneSubsection>> volumes = copy->getSubs();
    volumes << copy->getOutlineSub();
    for (const QSharedPointer<OneSubsection>& volume : volumes) {
        QStringList names;
        for (const QSharedPointer<OneChapter>& chapter : volume->getChapters()) {
            names << chapter->row().name();
        }
        out << volume->row().name() + ": " + names.join(' ');
    }
    return out;
}

// Chapter name -> text, md5 of every chapter.
QMap<QString, QString> textsOf(const QSharedPointer<OneBook>& book)
{
    QMap<QString, QString> texts;
    for (const QSharedPointer<OneChapter>& chapter : allChapters(book)) {
        texts.insert(chapter->row().name(), chapter->getText() + " | " + chapter->row().md5());
    }
    return texts;
}

int requestsTo(const ServiceDouble& service, const QString& path)
{
    int count = 0;
    for (const DoubleRequest& request : service.requests) {
        count += request.path == path ? 1 : 0;
    }
    return count;
}

// Random letters (gzip gains little on them), the same on every run.
QString randomLetters(int length)
{
    QRandomGenerator generator(20240501);
    QString text;
    for (int i = 0; i < length; ++i) {
        text += QChar(u'a' + char16_t(generator.bounded(26)));
    }
    return text;
}

// Keeps the book's status record as every EVENT_BOOK_CLOUD_MSG found it.
class StatusLog : public QObject
{
    Q_OBJECT
public:
    explicit StatusLog(const QSharedPointer<OneBook>& book)
        : book(book)
    {
        EventBus::getDefault()->subscribe(this, {EVENT_BOOK_CLOUD_MSG, EVENT_CHAPTER_TEXT_CHANGED});
    }
    ~StatusLog() override { EventBus::getDefault()->unsubscribe(this, {}); }
    QList<BookItemData> states;
    int textEvents = 0;

public slots:
    void onEventBus(int event, void* msg)
    {
        if (event == EVENT_CHAPTER_TEXT_CHANGED) {
            ++textEvents;
        } else if (Bus::payload<EVENT_BOOK_CLOUD_MSG>(msg) == book.data()) {
            states << book->getItemData();
        }
    }

private:
    QSharedPointer<OneBook> book;
};

} // namespace

class TestCloudSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoDevices();
    void textDecisions_data();
    void textDecisions();
    void unseenCloudText_data();
    void unseenCloudText();
    void writtenWhereTheCloudTextNeverCame_data();
    void writtenWhereTheCloudTextNeverCame();
    void pullKeepsTheReplacedText_data();
    void pullKeepsTheReplacedText();
    void readableTextReplacedFromAThirdComputerIsKept();
    void pullWithoutTexts();
    void cloudOrder();
    void moves_data();
    void moves();
    void localOrderStands();
    void orderWithinVolume_data();
    void orderWithinVolume();
    void faults_data();
    void faults();
    void unmadeChapterKeepsTheBookHalfPulled_data();
    void unmadeChapterKeepsTheBookHalfPulled();
    void closingMidRun_data();
    void closingMidRun();
    void poolOfOneThread();
    void pullNeedsCloudCopy();
    void anotherBookIsNotMerged();

private:
    // The request to path (sent once) run by the service, which then drops the connection:
    // the caller gets the failure text, and the service ran it once.
    void sentOnce(const QString& path, const QString& failure);
    // A new book of the user with the chapters (name, text) in its first volume after
    // "序章", written at T0.
    QSharedPointer<OneBook> newBook(const QList<QPair<QString, QString>>& chapters);
    // The user's second device: a new book file that only knows the cloud id.
    QSharedPointer<OneBook> secondDevice(qint64 cloudId);
    // The cloud copy of a chapter of the book.
    CloudChapterCopy* cloudChapter(const QSharedPointer<OneBook>& book, const QSharedPointer<OneChapter>& chapter);
    // Another device's text upload, made in the double.
    void editInCloud(const QSharedPointer<OneBook>& book, const QSharedPointer<OneChapter>& chapter, const QString& text,
                     const QDateTime& time);

    ServiceDouble m_service;
    qint64 m_user = 0;
    QString m_token;
};

void TestCloudSync::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", "1500");
    QVERIFY(startService(m_service));
    m_user = m_service.state().addUser("writer@gavro.test", "pw");
}

void TestCloudSync::init()
{
    m_service.state().setMembership(m_user, 600000);
    m_token = m_service.state().issueToken(m_user);
    CloudUtil::setToken(m_token, QJsonObject{{"id", m_user}, {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + 600000}});
    m_service.requests.clear();
}

void TestCloudSync::cleanup()
{
    Utils::clearAppCloseFlag();
    m_service.clearFaults();
    m_service.useAsService();
    m_service.state().cloud.canUpload = nullptr;
    qunsetenv("GAVRO_SYNC_MAX_CHAPTERS");
    CloudUtil::logout();
}

QSharedPointer<OneBook> TestCloudSync::newBook(const QList<QPair<QString, QString>>& chapters)
{
    const QSharedPointer<OneBook> book = BookManager::createOneBook("双机之书", m_user, QImage(), "默认", false, 0, "", "");
    if (!book) {
        return book;
    }
    const QSharedPointer<OneSubsection> first = volumesOf(book).value(1);
    chaptersOf(first).first()->setText("序章的文字", QVariant(), T0);
    for (const auto& [name, text] : chapters) {
        const QSharedPointer<OneChapter> chapter =
            first->insertChapterToNext(chaptersOf(first).size() - 1, name, 0, QString(), QDateTime(), QDateTime());
        chapter->setText(text, QVariant(), T0);
    }
    return book;
}

QSharedPointer<OneBook> TestCloudSync::secondDevice(qint64 cloudId)
{
    return BookManager::createOneBook("双机之书", m_user, QImage(), "默认", true, cloudId, "", "");
}

CloudChapterCopy* TestCloudSync::cloudChapter(const QSharedPointer<OneBook>& book,
                                              const QSharedPointer<OneChapter>& chapter)
{
    CloudBookCopy& copy = m_service.state().cloud.books[book->getYunId()];
    for (CloudVolumeCopy& volume : copy.volumes) {
        for (CloudChapterCopy& stored : volume.chapters) {
            if (stored.id == chapter->row().yunId().toLongLong()) {
                return &stored;
            }
        }
    }
    return nullptr;
}

void TestCloudSync::editInCloud(const QSharedPointer<OneBook>& book, const QSharedPointer<OneChapter>& chapter,
                                const QString& text, const QDateTime& time)
{
    CloudChapterCopy* stored = cloudChapter(book, chapter);
    QVERIFY(stored);
    QString encoded;
    QString error;
    QVERIFY(CloudManager::encryptText(text, &encoded, &error));
    stored->text = encoded;
    stored->md5 = md5Of(text);
    stored->length = OneChapter::getChineseCount(text);
    stored->textUpdatedAt = time.toMSecsSinceEpoch();
}

void TestCloudSync::twoDevices()
{
    // Device A writes a book and pushes it.
    const QSharedPointer<OneBook> a = newBook({{"第一章", "甲的第一章"}, {"第二章", "甲的第二章"}});
    QVERIFY(a);
    QVERIFY(sync(a, false).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString(""));
    QVERIFY(a->getYunId() > 0);
    for (const QSharedPointer<OneChapter>& chapter : allChapters(a)) {
        QVERIFY(chapter->row().yunId().toLongLong() > 0);
        QCOMPARE(chapter->row().yunMd5(), chapter->row().md5());
    }
    QCOMPARE(volumesOf(a).value(1)->row().yunId().toLongLong() > 0, true);
    QCOMPARE(a->getCloudStatus(true), 1);

    // Device B pulls the whole book: the same volumes, chapters, order and texts.
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    StatusLog status(b);
    // Marked busy before the call returns.
    const OutcomePtr pulling = startSync(b, true, true);
    QVERIFY(b->getItemData().busy);
    QCOMPARE(b->getItemData().operation, QString("拉取云端"));
    QVERIFY(finished(b, pulling));
    QVERIFY(pulling->conflicts.isEmpty());
    QVERIFY(pulling->thread != QThread::currentThread());
    QCOMPARE(b->getItemData().errorText, QString(""));
    QCOMPARE(structureOnDisk(b), structureOnDisk(a));
    QCOMPARE(textsOf(b), textsOf(a));
    QCOMPARE(b->getBookName(), QString("双机之书"));
    QCOMPARE(b->getCloudStatus(true), 1);
    // The status record as the bookshelf saw it: busy with per-chapter steps, idle at the end.
    QTRY_VERIFY(!status.states.isEmpty() && !status.states.last().busy);
    QCOMPARE(status.states.first().message, QString("正在获取"));
    QVERIFY(status.states.first().busy);
    const QString firstVolume = volumesOf(a).value(1)->row().name();
    QVERIFY(std::any_of(status.states.cbegin(), status.states.cend(), [&](const BookItemData& state) {
        return state.busy && state.message == QString("【%1】第二章").arg(firstVolume) && state.progress > 0.5f;
    }));
    QCOMPARE(status.states.last().progress, 0.0f);
    QCOMPARE(status.textEvents, allChapters(b).size());

    // B edits both chapters and pushes; then A edits the first chapter too and pulls.
    chapterNamed(b, "第一章")->setText("乙改的第一章", QVariant(), T0.addSecs(120));
    chapterNamed(b, "第二章")->setText("乙改的第二章", QVariant(), T0.addSecs(120));
    QVERIFY(sync(b, false).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString(""));
    chapterNamed(a, "第一章")->setText("甲改的第一章", QVariant(), T0.addSecs(60));
    const QString aMd5 = chapterNamed(a, "第一章")->row().md5();
    const QList<ConflictItem> conflicts = sync(a, true, false);
    QCOMPARE(a->getItemData().errorText, QString(""));

    // The chapter changed on both sides is a conflict, and A's writing is still there.
    QCOMPARE(conflicts.size(), 1);
    QCOMPARE(conflicts.first().localChapter, chapterNamed(a, "第一章"));
    QCOMPARE(conflicts.first().cloudChapter.md5(), md5Of("乙改的第一章"));
    QCOMPARE(chapterNamed(a, "第一章")->getText(), QString("甲改的第一章"));
    QCOMPARE(chapterNamed(a, "第一章")->row().md5(), aMd5);
    // The chapter only B changed came over; B kept its own texts.
    QCOMPARE(chapterNamed(a, "第二章")->getText(), QString("乙改的第二章"));
    QCOMPARE(chapterNamed(b, "第一章")->getText(), QString("乙改的第一章"));
    QCOMPARE(structureOnDisk(a), structureOnDisk(b));
}

void TestCloudSync::textDecisions_data()
{
    QTest::addColumn<QString>("localText"); // empty: not edited on this device
    QTest::addColumn<int>("localSecs");
    QTest::addColumn<QString>("cloudText"); // empty: not edited in the cloud
    QTest::addColumn<int>("cloudSecs");
    QTest::addColumn<bool>("conflict");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("downloads");

    QTest::newRow("cloud newer, unchanged here: fetched") << "" << 0 << "云端改" << 60 << false << "云端改" << true;
    QTest::newRow("same text, newer cloud time: marks only") << "" << 0 << "原文" << 60 << false << "原文" << false;
    QTest::newRow("changed here, cloud later: conflict") << "本地改" << 30 << "云端改" << 60 << true << "本地改" << false;
    QTest::newRow("changed here later than cloud: conflict") << "本地改" << 90 << "云端改" << 60 << true << "本地改"
                                                             << false;
    QTest::newRow("changed here only: kept for the push") << "本地改" << 30 << "" << 0 << false << "本地改" << false;
    QTest::newRow("same change on both: in sync") << "同文" << 90 << "同文" << 60 << false << "同文" << false;
    // A text upload that never arrived: the record has no md5 and no text time.
    QTest::newRow("cloud record without text: kept for the push")
        << "本地改" << 30 << NO_TEXT << 0 << false << "本地改" << false;
}

void TestCloudSync::textDecisions()
{
    QFETCH(QString, localText);
    QFETCH(int, localSecs);
    QFETCH(QString, cloudText);
    QFETCH(int, cloudSecs);
    QFETCH(bool, conflict);
    QFETCH(QString, textAfter);
    QFETCH(bool, downloads);

    const QSharedPointer<OneBook> book = newBook({{"第一章", "原文"}});
    QVERIFY(sync(book, false).isEmpty());
    const QSharedPointer<OneChapter> chapter = chapterNamed(book, "第一章");
    if (!localText.isEmpty()) {
        chapter->setText(localText, QVariant(), T0.addSecs(localSecs));
    }
    if (cloudText == NO_TEXT) {
        CloudChapterCopy* stored = cloudChapter(book, chapter);
        stored->text.clear();
        stored->md5.clear();
        stored->length = 0;
        stored->textUpdatedAt = 0;
    } else if (!cloudText.isEmpty()) {
        editInCloud(book, chapter, cloudText, T0.addSecs(cloudSecs));
    }
    const GvChapter before = chapter->row();
    m_service.requests.clear();

    const QList<ConflictItem> conflicts = sync(book, true, false);
    QCOMPARE(book->getItemData().errorText, QString(""));
    QCOMPARE(conflicts.size(), conflict ? 1 : 0);
    QCOMPARE(chapter->getText(), textAfter);
    QCOMPARE(requestsTo(m_service, "cloud/action/getUserChapText"), downloads ? 1 : 0);
    const GvChapter after = chapter->row();
    if (conflict) {
        // Nothing of the text or its marks is written.
        QCOMPARE(after.md5(), before.md5());
        QCOMPARE(after.yunMd5(), before.yunMd5());
        QCOMPARE(after.yunTextUpdatedAt(), before.yunTextUpdatedAt());
        QCOMPARE(after.textUpdatedAt(), before.textUpdatedAt());
    } else if (!cloudText.isEmpty() && cloudText != NO_TEXT) {
        // In sync with the cloud: a second pull finds nothing to do.
        QCOMPARE(after.md5(), md5Of(textAfter));
        QCOMPARE(after.yunMd5(), after.md5());
        QCOMPARE(after.textUpdatedAt(), T0.addSecs(cloudSecs));
        QCOMPARE(after.yunTextUpdatedAt(), T0.addSecs(cloudSecs));
        m_service.requests.clear();
        QVERIFY(sync(book, true, false).isEmpty());
        QCOMPARE(requestsTo(m_service, "cloud/action/getUserChapText"), 0);
    } else {
        // Newer here only: the next push sends it.
        QVERIFY(after.md5() != after.yunMd5());
        m_service.requests.clear();
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(requestsTo(m_service, "cloud/action/uploadUserChap"), 1);
        QCOMPARE(cloudChapter(book, chapter)->md5, after.md5());
    }
}

void TestCloudSync::unseenCloudText_data()
{
    // Whether B pulls (and postpones the conflict) before its push.
    QTest::addColumn<bool>("pullFirst");
    QTest::newRow("push, push, pull") << false;
    QTest::newRow("pull with a conflict, postpone, push") << true;
}

void TestCloudSync::unseenCloudText()
{
    QFETCH(bool, pullFirst);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "原文"}});
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());

    // A edits and pushes; B edits the same chapter, later, without having seen A's text.
    chapterNamed(a, "第一章")->setText("甲改", QVariant(), T0.addSecs(60));
    QVERIFY(sync(a, false).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString(""));
    chapterNamed(b, "第一章")->setText("乙改", QVariant(), T0.addSecs(120));
    if (pullFirst) {
        QCOMPARE(sync(b, true, false).size(), 1); // postponed: nothing is written
    }
    m_service.requests.clear();
    QVERIFY(sync(b, false).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString("● 上传章节【第一章】失败，云端内容已更新，请先拉取\n"));
    QCOMPARE(requestsTo(m_service, "cloud/action/uploadUserChap"), 0);
    QCOMPARE(cloudChapter(a, chapterNamed(a, "第一章"))->md5, md5Of("甲改"));

    // Both texts are still there: B's pull shows the conflict, A's pull changes nothing.
    const QList<ConflictItem> conflicts = sync(b, true, false);
    QCOMPARE(conflicts.size(), 1);
    QCOMPARE(conflicts.first().cloudChapter.md5(), md5Of("甲改"));
    QCOMPARE(chapterNamed(b, "第一章")->getText(), QString("乙改"));
    QVERIFY(sync(a, true).isEmpty());
    QCOMPARE(chapterNamed(a, "第一章")->getText(), QString("甲改"));
}

void TestCloudSync::writtenWhereTheCloudTextNeverCame_data()
{
    // How the cloud text of 第一章 failed to come to the second computer.
    QTest::addColumn<QString>("missed");
    // Whether the author pulls (and postpones the conflict) before the push.
    QTest::addColumn<bool>("pullFirst");
    for (const bool pullFirst : {false, true}) {
        const char* then = pullFirst ? "pull, push" : "push";
        QTest::addRow("pulled without texts, %s", then) << "without texts" << pullFirst;
        QTest::addRow("text reads cut, %s", then) << "reads cut" << pullFirst;
        QTest::addRow("text that does not decrypt, %s", then) << "bad cipher" << pullFirst;
        // Pulled without texts by an earlier version, which kept the cloud's checksum.
        QTest::addRow("book file of an earlier version, %s", then) << "earlier file" << pullFirst;
    }
}

// A chapter whose cloud text never came here shows empty; a text the author writes into it
// meets the cloud's as a conflict, and no push replaces the cloud's with it.
void TestCloudSync::writtenWhereTheCloudTextNeverCame()
{
    QFETCH(QString, missed);
    QFETCH(bool, pullFirst);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "云端原文"}});
    QVERIFY(sync(a, false).isEmpty());
    QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    if (missed == "reads cut") {
        m_service.addFault("cloud/action/getUserChapText", Fault::dropConnection());
    } else if (missed == "bad cipher") {
        cloudChapter(a, chapterNamed(a, "第一章"))->text = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    }
    const bool withTexts = missed == "reads cut" || missed == "bad cipher";
    if (!withTexts) {
        QVERIFY(b->setPullUnfinished(false));
    }
    sync(b, true, withTexts);
    m_service.clearFaults();
    if (missed == "earlier file") {
        const QString path = b->getFile()->fileName();
        b->getMaster().execSql("update GvChapter set yunMd5 = ? where name = ?", {md5Of("云端原文"), "第一章"});
        b->getMaster().execSql("update DB_META set value = '0' where name = 'GvChapter_VERSION'");
        BookManager::closeBook(b);
        b = BookManager::openOneBook(QFile(path));
        QVERIFY(b);
    }
    const QSharedPointer<OneChapter> written = chapterNamed(b, "第一章");
    QVERIFY(written && !written->row().textUpdatedAt().isValid());
    QCOMPARE(written->getText(), QString());
    QVERIFY(written->setText("这里写的", QVariant(), QDateTime()));

    if (pullFirst) {
        const QList<ConflictItem> conflicts = sync(b, true, false);
        QCOMPARE(conflicts.size(), 1);
        QCOMPARE(conflicts.first().localChapter, written);
        QCOMPARE(written->getText(), QString("这里写的"));
    }
    m_service.requests.clear();
    sync(b, false);
    QVERIFY2(b->getItemData().errorText.contains("● 上传章节【第一章】失败，云端内容已更新，请先拉取"),
             qPrintable(b->getItemData().errorText));
    QCOMPARE(cloudChapter(a, chapterNamed(a, "第一章"))->md5, md5Of("云端原文"));
    QCOMPARE(written->getText(), QString("这里写的"));
    // The other computer's pull leaves its text alone.
    QVERIFY(sync(a, true).isEmpty());
    QCOMPARE(chapterNamed(a, "第一章")->getText(), QString("云端原文"));
}

void TestCloudSync::pullKeepsTheReplacedText_data()
{
    QTest::addColumn<bool>("fullText");
    QTest::addColumn<QString>("localText"); // the text this computer synced last
    QTest::addColumn<QString>("cloudText"); // another computer's newer text
    QTest::addColumn<QString>("cloudMd5");  // empty: the checksum of cloudText
    QTest::addColumn<int>("versionsBefore");
    QTest::addColumn<QStringList>("kept"); // every version afterwards, or its newest ones

    const QString local = QStringLiteral("这台电脑上的文字");
    const QString cloud = QStringLiteral("另一台电脑写的新文字");
    QTest::newRow("pull with every text") << true << local << cloud << "" << 0 << QStringList{local};
    // Also the pull of the bookshelf's 云端同步.
    QTest::newRow("pull of the changed texts") << false << local << cloud << "" << 0 << QStringList{local};
    QTest::newRow("history at its limit") << true << local << cloud << "" << 40 << QStringList{local};
    QTest::newRow("empty chapter filled") << true << "" << cloud << "" << 0 << QStringList{};
    QTest::newRow("the same text under another checksum")
        << true << local << local << "0123456789ABCDEF0123456789ABCDEF" << 0 << QStringList{};
}

// A text of this computer that a pull replaces stays in the chapter's history, within
// the member's limit of versions; a pull that brings nothing new keeps nothing.
void TestCloudSync::pullKeepsTheReplacedText()
{
    QFETCH(bool, fullText);
    QFETCH(QString, localText);
    QFETCH(QString, cloudText);
    QFETCH(QString, cloudMd5);
    QFETCH(int, versionsBefore);
    QFETCH(QStringList, kept);

    const QSharedPointer<OneBook> book = newBook({{"第一章", localText}});
    QVERIFY(sync(book, false).isEmpty());
    QCOMPARE(book->getItemData().errorText, QString(""));
    const QSharedPointer<OneChapter> chapter = chapterNamed(book, "第一章");
    for (int i = 0; i < versionsBefore; ++i) {
        QVERIFY(chapter->saveHistory(QString("早先的版本%1").arg(i), QVariant(), 100));
    }
    editInCloud(book, chapter, cloudText, T0.addSecs(60));
    if (!cloudMd5.isEmpty()) {
        cloudChapter(book, chapter)->md5 = cloudMd5;
    }
    m_service.requests.clear();

    QVERIFY(sync(book, true, fullText).isEmpty());
    QCOMPARE(book->getItemData().errorText, QString(""));
    QCOMPARE(requestsTo(m_service, "cloud/action/getUserChapText"), 1);
    QCOMPARE(chapter->getText(), cloudText);
    const QStringList versions = historyTexts(*chapter);
    if (versionsBefore == 0) {
        QCOMPARE(versions, kept);
    } else {
        // A member's chapter keeps 32 text rows, its current text among them.
        QCOMPARE(versions.size(), 4 * OneChapter::DEFAULT_MAX_HISTORY_COUNT - 1);
        QVERIFY(versions.contains(kept.first()));
    }
}

// The cloud's copy of 第二章 no longer decrypts while the first computer still holds its
// text. A new computer writes into the chapter the pull left empty, the author keeps that
// text over the unreadable one and it goes up; the first computer's next pull replaces
// its text with it, and its own text stays in the chapter's history.
void TestCloudSync::readableTextReplacedFromAThirdComputerIsKept()
{
    const QString readable = QString("第一台电脑上能读的文字。").repeated(500);
    const QSharedPointer<OneBook> first = newBook({{"第二章", readable}});
    QVERIFY(sync(first, false).isEmpty());
    cloudChapter(first, chapterNamed(first, "第二章"))->text = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

    const QSharedPointer<OneBook> third = secondDevice(first->getYunId());
    sync(third, true);
    QVERIFY2(third->getItemData().errorText.contains("● 拉取章节【第二章】失败，解密数据失败"),
             qPrintable(third->getItemData().errorText));
    const QSharedPointer<OneChapter> written = chapterNamed(third, "第二章");
    QCOMPARE(written->getText(), QString());
    QVERIFY(written->setText("新电脑上写的十一个字。", QVariant(), QDateTime()));
    const QList<ConflictItem> conflicts = sync(third, true, false);
    QCOMPARE(conflicts.size(), 1);
    // 应用本地 over a cloud text that does not decrypt: its marks are taken as seen.
    written->setYunMd5(conflicts.first().cloudChapter.md5());
    written->setYunTextUpdatedAt(conflicts.first().cloudChapter.textUpdatedAt());
    QVERIFY(sync(third, false).isEmpty());
    QCOMPARE(third->getItemData().errorText, QString(""));
    QCOMPARE(cloudChapter(first, chapterNamed(first, "第二章"))->md5, md5Of("新电脑上写的十一个字。"));

    QVERIFY(sync(first, true, false).isEmpty());
    QCOMPARE(first->getItemData().errorText, QString(""));
    const QSharedPointer<OneChapter> replaced = chapterNamed(first, "第二章");
    QCOMPARE(replaced->getText(), QString("新电脑上写的十一个字。"));
    QCOMPARE(historyTexts(*replaced), QStringList{readable});
}

void TestCloudSync::pullWithoutTexts()
{
    const QSharedPointer<OneBook> a = newBook({{"第一章", "甲的第一章"}});
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    // Taken as whole already: a copy still marked half pulled would take every text.
    QVERIFY(b->setPullUnfinished(false));
    m_service.requests.clear();
    QVERIFY(sync(b, true, false).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString(""));
    QCOMPARE(requestsTo(m_service, "cloud/action/getUserChapText"), 0);
    QCOMPARE(structureOnDisk(b), structureOnDisk(a));
    // Names, counts and cloud marks, but no text.
    const QSharedPointer<OneChapter> pulled = chapterNamed(b, "第一章");
    const GvChapter row = pulled->row();
    QCOMPARE(row.count().toLongLong(), chapterNamed(a, "第一章")->row().count().toLongLong());
    // The cloud's checksum stands for a text held here: none yet.
    QCOMPARE(row.yunMd5(), QString());
    QCOMPARE(row.yunTextUpdatedAt().toMSecsSinceEpoch(), cloudChapter(a, chapterNamed(a, "第一章"))->textUpdatedAt);
    QVERIFY(!row.textUpdatedAt().isValid());
    QCOMPARE(pulled->getText(), QString());

    // Its push never sends the text it does not have, even when the service asks for it.
    m_service.state().cloud.canUpload = [](const QJsonObject&, const CloudChapterCopy*) { return true; };
    m_service.requests.clear();
    QVERIFY(sync(b, false).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString(""));
    QCOMPARE(requestsTo(m_service, "cloud/action/uploadUserChap"), 0);
    QCOMPARE(cloudChapter(a, chapterNamed(a, "第一章"))->md5, md5Of("甲的第一章"));

    // A pull with the texts fetches them.
    QVERIFY(sync(b, true, true).isEmpty());
    QCOMPARE(textsOf(b), textsOf(a));
}

void TestCloudSync::cloudOrder()
{
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}, {"第二章", "二"}});
    const QSharedPointer<OneSubsection> first = volumesOf(a).value(1);
    a->insertSubsectionToNext(1, "第二卷", 0, QDateTime())
        ->insertChapterToNext(-1, "第三章", 0, QString(), QDateTime(), QDateTime())
        ->setText("三", QVariant(), T0);
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());

    // B adds a volume between the two and a chapter between the first two, and moves the
    // second chapter into the last volume.
    b->insertSubsectionToNext(1, "插入卷", 0, QDateTime())
        ->insertChapterToNext(-1, "插入卷的章", 0, QString(), QDateTime(), QDateTime())
        ->setText("新", QVariant(), QDateTime());
    volumeNamed(b, first->row().name())
        ->insertChapterToNext(1, "插入章", 0, QString(), QDateTime(), QDateTime())
        ->setText("插", QVariant(), QDateTime());
    const QSharedPointer<OneSubsection> bFirst = volumeNamed(b, first->row().name());
    QVERIFY(bFirst->moveChapterToSub(3, volumeNamed(b, "第二卷"), 1));
    QVERIFY(sync(b, false).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString(""));

    QVERIFY(sync(a, true).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString(""));
    const QStringList expected = {
        "作品相关: ",
        first->row().name() + ": 序章 第一章 插入章",
        "插入卷: 插入卷的章",
        "第二卷: 第三章 第二章",
        "默认大纲: 主线 辅线 支线 事件线 感情线 身世线 事业线 伙伴线 明线 暗线",
    };
    QCOMPARE(structureOnDisk(b), expected);
    QCOMPARE(structureOnDisk(a), expected);
    QCOMPARE(storedSubs(*a), "作品相关 " + first->row().name() + " 插入卷 第二卷");
    // Moved, not copied; its text came along with it.
    QCOMPARE(allChapters(a).size(), allChapters(b).size());
    QCOMPARE(chapterNamed(a, "第二章")->getText(), QString("二"));
    QCOMPARE(chapterNamed(a, "插入章")->getText(), QString("插"));
    QCOMPARE(a->getCloudStatus(true) & 2, 0);
}

void TestCloudSync::moves_data()
{
    // What A does to the moved chapter's new volume ("rename") or to the chapter ("edit").
    QTest::addColumn<QString>("change");
    // Whether B pushes its move before A pushes its change.
    QTest::addColumn<bool>("moverFirst");
    QTest::newRow("mover pushes first, the volume renamed on the other device") << "rename" << true;
    QTest::newRow("moved to another volume, then edited on the other device") << "edit" << false;
    QTest::newRow("mover pushes first") << "edit" << true;
}

void TestCloudSync::moves()
{
    QFETCH(QString, change);
    QFETCH(bool, moverFirst);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}, {"第二章", "二"}});
    a->insertSubsectionToNext(1, "第二卷", 0, QDateTime());
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());
    const QString first = volumesOf(a).value(1)->row().name();

    // B moves 第二章 into the second volume; A renames that volume or edits the chapter.
    QVERIFY(volumeNamed(b, first)->moveChapterToSub(2, volumeNamed(b, "第二卷"), 0));
    if (moverFirst) {
        QVERIFY(sync(b, false).isEmpty());
    }
    if (change == "rename") {
        volumeNamed(a, "第二卷")->setName("改名卷");
    } else {
        QVERIFY(chapterNamed(a, "第二章")->setText("甲改的第二章", QVariant(), T0.addSecs(60)));
    }
    QVERIFY(sync(a, false).isEmpty());

    // Two full rounds: neither device finds a conflict, and both end alike.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(sync(b, true).isEmpty());
        QVERIFY(sync(b, false).isEmpty());
        QVERIFY(sync(a, true).isEmpty());
        QVERIFY(sync(a, false).isEmpty());
        QCOMPARE(a->getItemData().errorText, QString(""));
        QCOMPARE(b->getItemData().errorText, QString(""));
    }
    QCOMPARE(structureOnDisk(a), structureOnDisk(b));
    QCOMPARE(structureOnDisk(a).value(2), change == "rename" ? QString("改名卷: 第二章") : QString("第二卷: 第二章"));
    QCOMPARE(textsOf(a), textsOf(b));
    QCOMPARE(chapterNamed(b, "第二章")->getText(), change == "rename" ? QString("二") : QString("甲改的第二章"));
    QCOMPARE(a->getCloudStatus(true), 1);
    QCOMPARE(b->getCloudStatus(true), 1);
}

void TestCloudSync::localOrderStands()
{
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}});
    a->insertSubsectionToNext(1, "第二卷", 0, QDateTime());
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());
    b->insertSubsectionToNext(1, "插入卷", 0, QDateTime());
    QVERIFY(sync(b, false).isEmpty());

    // A has renamed its last volume since: its own order stands, and the new volume joins at the end.
    volumeNamed(a, "第二卷")->setName("改名卷");
    QVERIFY(sync(a, true).isEmpty());
    const QString first = volumesOf(a).value(1)->row().name();
    QCOMPARE(storedSubs(*a), "作品相关 " + first + " 改名卷 插入卷");
    QCOMPARE(volumeNamed(a, "改名卷")->row().yunUpdatedAt().isValid(), true);
}

void TestCloudSync::orderWithinVolume_data()
{
    // What A, which has not pulled B's move, changes before its push ("rename", "move" to
    // the end, or "swap": moved in front of the chapter before it, both renamed) and the chapter.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("chapter");
    // The first volume in the cloud and on both devices in the end.
    QTest::addColumn<QString>("order");
    QTest::newRow("another chapter renamed") << "rename" << "第二章" << "第四章 序章 第一章 第二章改 第三章";
    QTest::newRow("the chapter it now stands before renamed") << "rename" << "序章" << "第四章 序章改 第一章 第二章 第三章";
    QTest::newRow("a chapter moved to the end") << "move" << "第一章" << "第四章 序章 第二章 第三章 第一章";
    QTest::newRow("two neighbours swapped and both renamed")
        << "swap" << "第三章" << "第四章 序章 第一章 第三章改 第二章改";
}

// B moves a chapter within its volume and pushes; A pushes a change without having pulled:
// what A's push does not change keeps the place B gave it.
void TestCloudSync::orderWithinVolume()
{
    QFETCH(QString, change);
    QFETCH(QString, chapter);
    QFETCH(QString, order);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}, {"第二章", "二"}, {"第三章", "三"}, {"第四章", "四"}});
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());
    const QString first = volumesOf(a).value(1)->row().name();
    const auto cloudOrder = [&] {
        QStringList names;
        for (const CloudVolumeCopy& volume : m_service.state().cloud.books.value(a->getYunId()).volumes) {
            for (const CloudChapterCopy& stored : volume.chapters) {
                names << stored.name;
            }
            if (volume.name == first) {
                return names.join(' ');
            }
            names.clear();
        }
        return QString();
    };

    // A push that moves a chapter moves it in the cloud.
    QVERIFY(volumeNamed(b, first)->moveChapter(4, 0));
    QVERIFY(sync(b, false).isEmpty());
    QCOMPARE(cloudOrder(), QString("第四章 序章 第一章 第二章 第三章"));

    const QSharedPointer<OneSubsection> volume = volumeNamed(a, first);
    const QList<QSharedPointer<OneChapter>> chapters = chaptersOf(volume);
    const QSharedPointer<OneChapter> changed = chapterNamed(a, chapter);
    const int at = int(chapters.indexOf(changed));
    if (change == "move") {
        QVERIFY(volume->moveChapter(at, int(chapters.size())));
    } else if (change == "swap") {
        QVERIFY(volume->moveChapter(at, at - 1));
        chapters.at(at - 1)->setName(chapters.at(at - 1)->row().name() + "改");
    }
    if (change != "move") {
        changed->setName(chapter + "改");
    }
    QVERIFY(sync(a, false).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString(""));
    QCOMPARE(cloudOrder(), order);

    QVERIFY(sync(a, true).isEmpty());
    QVERIFY(sync(b, true).isEmpty());
    QCOMPARE(structureOnDisk(a).value(1), first + ": " + order);
    QCOMPARE(structureOnDisk(b), structureOnDisk(a));
}

void TestCloudSync::faults_data()
{
    QTest::addColumn<bool>("pull");
    QTest::addColumn<QString>("fault");
    // Lines the run must leave in errorText.
    QTest::addColumn<QStringList>("lines");
    // Requests of chapter texts (fetched in a pull, sent in a push).
    QTest::addColumn<int>("texts");

    // The book: 序章, 第一章, 第二章 and ten empty outline entries.
    QTest::newRow("no answer to the book request")
        << true << "hang" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("book reply without a book") << true << "no book" << QStringList{"服务器返回数据错误"} << 0;
    QTest::newRow("signed out in the service") << true << "signed out" << QStringList{"登录已失效，请重新登录"} << 0;
    QTest::newRow("second chapter text refused")
        << true << "text refused" << QStringList{"● 拉取章节【第一章】失败，章节服务忙"} << 13;
    QTest::newRow("cloud text that does not decrypt")
        << true << "bad cipher" << QStringList{"● 拉取章节【第一章】失败，解密数据失败"} << 13;
    QTest::newRow("cloud text over 60000 characters")
        << true << "long text" << QStringList{"● 拉取章节【第一章】失败，章节超过60000字"} << 13;
    QTest::newRow("wrong position echo")
        << false << "wrong position" << QStringList{"● 上传章节【第一章】回传唯一标识【ID=999999】错误"} << 0;
    QTest::newRow("records left out of the reply")
        << false << "omitted" << QStringList{"● 上传章节【第二章】未收到云端唯一标识"} << 0;
    QTest::newRow("one chapter text refused")
        << false << "upload refused" << QStringList{"● 上传章节【第一章】失败，章节服务忙"} << 13;
    QTest::newRow("compressed text over 20000 bytes")
        << false << "too large" << QStringList{"● 上传章节【第一章】失败，单章字节数大于了20KB(2万字左右)"} << 12;
    QTest::newRow("membership ended in the service") << false << "no member" << QStringList{"您不是会员"} << 0;
    QTest::newRow("service declines the changed texts")
        << false << "declined" << QStringList{"● 服务器未接收3章的内容，这些章节未上传"} << 0;
    // The reply to a stored text is lost: the next push records it as synced.
    QTest::newRow("reply of a stored text lost")
        << false << "lost reply" << QStringList{"● 上传章节【序章】失败，无法连接到服务器，或服务器维护中"} << 13;
    // The answer to a structure push the service stored is lost: the next push takes over
    // what it made instead of making it again.
    QTest::newRow("structure reply lost on the first push")
        << false << "lost structure" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("structure reply lost after a new chapter")
        << false << "lost structure, new chapter" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // The service stops after running the push: the connection closes without an answer.
    QTest::newRow("the service ran the push and went away before answering")
        << false << "lost structure, service gone" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // Qt would send the push again on a new connection, and the service would run it twice.
    // Sent once, the push fails; the next press takes over what it made.
    QTest::newRow("the service ran the push, dropped the connection and was back at once")
        << false << "lost structure, dropped" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // A gateway cut the program off and passed the push on: the service stores it later.
    QTest::newRow("connection cut at once, the push stored 2 s later")
        << false << "lost structure, stored later" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // The next press's read of the cloud is asked while the push may still be landing and
    // answered once it no longer can: what it shows is no final word on the push.
    QTest::newRow("connection cut at once, the push stored 2 s later, a read of it answered late")
        << false << "lost structure, stored later, read late" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // A gateway's status while the service stores the push (a time-out, a proxy's 503, a
    // content network's 52x): no answer of the service's, whatever its message says, and
    // the author reads the program's own text.
    QTest::newRow("gateway time-out with a message after the service stored the push")
        << false << "lost structure, gateway 504" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("proxy's 503 with a message after the service stored the push")
        << false << "lost structure, gateway 503" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("content network's 524 with a message after the service stored the push")
        << false << "lost structure, gateway 524" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // A kept connection dropped while idle (a gateway on the way, the service's idle close):
    // the push fails, and the next press, which finds nothing it made, sends it.
    QTest::newRow("kept connection reset before the push is read")
        << false << "kept connection reset" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("kept connection reset under the push and under the next press")
        << false << "kept connection reset twice" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // Requests with an effect are sent once: the service ran them and dropped the
    // connection; Qt would send them again, and the service would run them twice.
    QTest::newRow("chat sent, answer lost")
        << false << "sent once: push/chat/sendChat" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("tickets given, answer lost")
        << false << "sent once: user/action/giveTickTo" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("keys changed to tickets, answer lost")
        << false << "sent once: user/action/changeKeyToTick" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("day's words added, answer lost")
        << false << "sent once: user/action/addDayCount" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // The same backup imported on another computer (or twice here) was pushed from there
    // first. The push that made a cloud book is recognised among the look-alikes; one that
    // never reached the service takes over nothing: each book gets a cloud book of its own.
    QTest::newRow("lost structure reply, the same book pushed from another device")
        << false << "copy there, lost structure" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("same book on two devices, first push never reached the service")
        << false << "copy there, unreached" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("same book on two devices, connection refused")
        << false << "copy there without texts, refused" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    QTest::newRow("same book twice here, first push never reached the service")
        << false << "copy here without texts, unreached" << QStringList{"无法连接到服务器，或服务器维护中"} << 0;
    // The service stops answering after the first text: three waits, then the job stops.
    QTest::newRow("service gone mid-push")
        << false << "gone" << QStringList{"● 连续3次无法连接到服务器，同步已停止"} << 4;
    QTest::newRow("service gone mid-pull")
        << true << "gone" << QStringList{"● 连续3次无法连接到服务器，同步已停止", "● 拉取章节【第一章】失败，无法连接"} << 4;
    QTest::newRow("every text refused: a short report")
        << true << "all refused"
        << QStringList{"● 拉取章节【序章】失败，章节服务忙", "● …等13章失败"} << 13;
    QTest::newRow("cloud book beyond the size a pull takes")
        << true << "too many" << QStringList{"云端书籍超过5个分卷和章节，无法拉取"} << 0;
    QTest::newRow("names longer than a local name")
        << true << "long names" << QStringList{} << 13;
    QTest::newRow("text saved while it downloads") << true << "saved meanwhile" << QStringList{} << 13;
}

void TestCloudSync::faults()
{
    QFETCH(bool, pull);
    QFETCH(QString, fault);
    QFETCH(QStringList, lines);
    QFETCH(int, texts);
    if (fault.startsWith("sent once: ")) {
        sentOnce(fault.mid(11), lines.value(0));
        return;
    }
    const QString textPath = pull ? "cloud/action/getUserChapText" : "cloud/action/uploadUserChap";

    const QSharedPointer<OneBook> a =
        newBook({{"第一章", fault == "too large" ? randomLetters(40000) : "一"}, {"第二章", "二"}});
    QSharedPointer<OneBook> book = a;
    // The copy of a's file on the other computer, or a second copy here.
    QSharedPointer<OneBook> copy;
    QTemporaryDir otherDevice;
    if (pull) {
        QVERIFY(sync(a, false).isEmpty());
        book = secondDevice(a->getYunId());
    }
    const DoubleReply busy = DoubleReply::failure("章节服务忙", 500);
    if (fault == "hang") {
        m_service.addFault("cloud/action/getUserBook", Fault::hang());
    } else if (fault == "no book") {
        m_service.addFault("cloud/action/getUserBook",
                           Fault::answer(DoubleReply::raw(200, R"({"success":true,"data":"x"})", "application/json")));
    } else if (fault == "text refused" || fault == "upload refused" || fault == "all refused") {
        Fault refused = Fault::answer(busy);
        if (fault != "all refused") {
            refused.skip = 1;
            refused.times = 1;
        }
        m_service.addFault(textPath, refused);
    } else if (fault == "declined") {
        m_service.state().cloud.canUpload = [](const QJsonObject&, const CloudChapterCopy*) { return false; };
    } else if (fault == "lost reply") {
        Fault late = Fault::delay(3000);
        late.times = 1;
        m_service.addFault(textPath, late);
    } else if (fault == "gone") {
        Fault hang = Fault::hang();
        hang.skip = 1;
        m_service.addFault(textPath, hang);
    } else if (fault.startsWith("copy")) {
        const QString path = fault.startsWith("copy here") ? BookManager::getCanNewBookPath(m_user)
                                                           : otherDevice.filePath("imported.gvb");
        QVERIFY(QFile::copy(a->getFile()->fileName(), path));
        copy = BookManager::openOneBook(QFile(path));
        QVERIFY(copy);
        if (fault.contains("without texts")) {
            // A cloud copy just like the one a's push would make: no chapter holds text.
            m_service.state().cloud.canUpload = [](const QJsonObject&, const CloudChapterCopy*) { return false; };
        }
        sync(copy, false);
        m_service.state().cloud.canUpload = nullptr;
        QVERIFY(copy->getYunId() > 0);
        if (fault.endsWith("refused")) {
            // Nothing listens at the service's address: the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            const QString address = QString("https://127.0.0.1:%1/").arg(closed.serverPort());
            closed.close();
            qputenv("GAVRO_SERVICE_URL", address.toUtf8());
        } else {
            Fault lost = fault.endsWith("unreached") ? Fault::hang() : Fault::delay(3000);
            lost.times = 1;
            m_service.addFault("cloud/action/uploadMsg", lost);
        }
    } else if (fault.startsWith("lost structure")) {
        if (fault.endsWith("new chapter")) {
            QVERIFY(sync(a, false).isEmpty());
            const QSharedPointer<OneSubsection> first = volumesOf(a).value(1);
            const QSharedPointer<OneChapter> added = first->insertChapterToNext(
                chaptersOf(first).size() - 1, "新章甲", 0, QString(), QDateTime(), QDateTime());
            QVERIFY(added && added->setText("新章甲的文字", QVariant(), T0.addSecs(60)));
        }
        const DoubleReply gateway = DoubleReply::raw(fault.section(' ', -1).toInt(),
                                                     R"({"message":"Endpoint request timed out"})", "application/json");
        Fault lost = fault.endsWith("service gone")   ? Fault::goAwayAfterRunning()
                     : fault.endsWith("dropped")      ? Fault::dropAfterRunning()
                     : fault.contains("stored later") ? Fault::dropThenRunLater(2000)
                     : fault.contains("gateway")      ? Fault::answerAfterRunning(gateway)
                                                      : Fault::delay(3000);
        lost.times = 1;
        m_service.addFault("cloud/action/uploadMsg", lost);
    } else if (fault.startsWith("kept connection reset")) {
        // A request answered, so a kept connection waits for the push.
        QVERIFY(cloudCall([](const CloudCallback& done) {
                    CloudUtil::getCloudBooks([done](const QList<CloudBook>&, bool ok, const QString& message) {
                        done(QJsonValue(), ok, message);
                    });
                }).ok);
        Fault reset = Fault::resetKeptConnection();
        reset.times = fault.endsWith("twice") ? 2 : 1;
        m_service.addFault("cloud/action/uploadMsg", reset);
    } else if (fault == "too many") {
        qputenv("GAVRO_SYNC_MAX_CHAPTERS", "5");
    } else if (fault == "long names") {
        CloudBookCopy& copy = m_service.state().cloud.books[a->getYunId()];
        copy.name = QString("书").repeated(100000);
        copy.updatedAt = QDateTime::currentMSecsSinceEpoch() + 60000;
        copy.volumes[0].name = QString("卷").repeated(100000);
        copy.volumes[0].chapters[1].name = QString("章").repeated(100000);
    } else if (fault == "saved meanwhile") {
        Fault late = Fault::delay(500);
        late.skip = 1;
        late.times = 1;
        m_service.addFault(textPath, late);
    } else if (fault == "bad cipher") {
        cloudChapter(a, chapterNamed(a, "第一章"))->text = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    } else if (fault == "long text") {
        editInCloud(a, chapterNamed(a, "第一章"), QString("长").repeated(60001), T0.addSecs(60));
    } else if (fault == "wrong position" || fault == "omitted") {
        const qint64 position = chapterNamed(a, fault == "omitted" ? "第二章" : "第一章")->row().id().toLongLong();
        m_service.addFault("cloud/action/uploadMsg", Fault::editEnvelope([position, fault](QJsonObject& envelope) {
            QJsonObject data = envelope["data"].toObject();
            QJsonArray subs = data["uploadSubs"].toArray();
            for (qsizetype s = 0; s < subs.size(); ++s) {
                QJsonObject sub = subs[s].toObject();
                QJsonArray chaps = sub["uploadChaps"].toArray();
                for (qsizetype c = chaps.size() - 1; c >= 0; --c) {
                    QJsonObject chap = chaps[c].toObject();
                    if (chap["position"].toInteger() != position) {
                        continue;
                    }
                    if (fault == "omitted") {
                        chaps.removeAt(c);
                    } else {
                        chap["position"] = 999999;
                        chaps[c] = chap;
                    }
                }
                sub["uploadChaps"] = chaps;
                subs[s] = sub;
            }
            data["uploadSubs"] = subs;
            envelope["data"] = data;
        }));
    } else if (fault == "no member") {
        m_service.state().setMembership(m_user, -1000);
    } else if (fault == "signed out") {
        m_service.state().revokeToken(m_token);
    }
    m_service.requests.clear();
    const qsizetype cloudBooks = m_service.state().cloud.books.size();
    const DoublePorts ports = m_service.ports();

    const OutcomePtr out = startSync(book, pull, true);
    if (fault == "saved meanwhile") {
        // The author saves 第一章 while its cloud text is on its way.
        QTRY_COMPARE(requestsTo(m_service, textPath), 2);
        QVERIFY(chapterNamed(book, "第一章")->setText("边拉边写", QVariant(), QDateTime()));
    }
    QVERIFY(finished(book, out));
    const QString errorText = book->getItemData().errorText;
    if (lines.isEmpty()) {
        QCOMPARE(errorText, QString(""));
    }
    for (const QString& line : lines) {
        QVERIFY2(errorText.contains(line), qPrintable(errorText));
    }
    QVERIFY(!book->getItemData().busy);
    QCOMPARE(requestsTo(m_service, textPath), texts);
    // A report never runs beyond its ten chapter lines and the summary.
    QVERIFY(errorText.count('\n') <= 12);
    if (fault == "saved meanwhile") {
        QCOMPARE(out->conflicts.size(), 1);
        QCOMPARE(out->conflicts.first().localChapter, chapterNamed(book, "第一章"));
        QCOMPARE(chapterNamed(book, "第一章")->getText(), QString("边拉边写"));
        return;
    }
    if (fault == "long names") {
        QCOMPARE(book->getBookName(), QString("书").repeated(BookManager::MAX_NAME_LENGTH));
        QVERIFY(volumeNamed(book, QString("卷").repeated(BookManager::MAX_NAME_LENGTH)));
        QVERIFY(chapterNamed(book, QString("章").repeated(BookManager::MAX_NAME_LENGTH)));
        return;
    }
    if (fault == "gone") {
        // Marked unfinished; a copy opened later says so.
        const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(book->getFile()->fileName()));
        QCOMPARE(reopened->getItemData().errorText.isEmpty(), !pull);
        return;
    }
    if (fault.startsWith("copy")) {
        m_service.useAsService();
        if (!fault.endsWith("refused")) {
            // The push failed unanswered, at about its time-out: a press within that time-out
            // since its send is held back, so this one comes once it has surely passed.
            QTest::qWait(AppConfig::serviceTimeoutMs());
        }
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        // One cloud book of a's own, made once, beside the copy's.
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks + 1);
        QVERIFY(book->getYunId() > 0);
        QVERIFY(book->getYunId() != copy->getYunId());
        QVERIFY(sync(copy, true).isEmpty());
        QVERIFY(sync(book, true).isEmpty());
        for (const QSharedPointer<OneBook>& device : {book, copy}) {
            QStringList names;
            for (const QSharedPointer<OneChapter>& chapter : allChapters(device)) {
                names << chapter->row().name();
            }
            QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
            QCOMPARE(names.size(), allChapters(a).size());
            QStringList cloud;
            for (const CloudVolumeCopy& volume : m_service.state().cloud.books.value(device->getYunId()).volumes) {
                for (const CloudChapterCopy& chapter : volume.chapters) {
                    cloud << chapter.name;
                }
            }
            QCOMPARE(cloud.size(), names.size());
        }
        QCOMPARE(chapterNamed(book, "第一章")->getText(), QString("一"));
        return;
    }
    if (fault.startsWith("kept connection reset")) {
        // The push went once and the service never ran it. A press at once is held back (the
        // push may still be landing); once a request's time-out has passed, the next press
        // sends it (reset again in the second row, then the press after it). One cloud
        // book, and a press after it makes none beside it.
        QCOMPARE(requestsTo(m_service, "cloud/action/uploadMsg"), 1);
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks);
        const int resets = fault.endsWith("twice") ? 2 : 1;
        for (int reset = 1; reset <= resets; ++reset) {
            QVERIFY(sync(book, false).isEmpty());
            QCOMPARE(book->getItemData().errorText, STILL_LANDING);
            QTest::qWait(AppConfig::serviceTimeoutMs());
            if (reset < resets) {
                QVERIFY(sync(book, false).isEmpty());
                QCOMPARE(book->getItemData().errorText, lines.first());
            }
        }
        QCOMPARE(requestsTo(m_service, "cloud/action/uploadMsg"), resets);
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks);
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks + 1);
        QVERIFY(book->getYunId() > 0);
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks + 1);
        return;
    }
    if (fault.startsWith("lost structure")) {
        // The next push makes no second cloud book and no second record of a chapter: the
        // cloud holds each chapter once, with its text.
        if (fault.endsWith("service gone")) {
            QVERIFY(m_service.start(ports));
            m_service.useAsService();
        }
        if (fault.endsWith("read late")) {
            // Pressed again within the push's time-out; the cloud's book list answers after it.
            QTest::qWait(AppConfig::serviceTimeoutMs() * 2 / 5);
            Fault late = Fault::delay(AppConfig::serviceTimeoutMs() * 2 / 3);
            late.times = 1;
            m_service.addFault("cloud/action/getAllUserBooks", late);
        }
        if (fault.contains("stored later")) {
            // Pressed again while the push may still be landing: held back.
            QVERIFY(sync(book, false).isEmpty());
            QCOMPARE(book->getItemData().errorText, STILL_LANDING);
        }
        // The push sent once and nothing else: the service stores it when it lands.
        QCOMPARE(requestsTo(m_service, "cloud/action/uploadMsg"), 1);
        const qsizetype made = fault.endsWith("new chapter") ? 0 : 1;
        QTRY_COMPARE_WITH_TIMEOUT(m_service.state().cloud.books.size(), cloudBooks + made, 5000);
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        QCOMPARE(m_service.state().cloud.books.size(), cloudBooks + made);
        QStringList cloud;
        for (const CloudVolumeCopy& volume : m_service.state().cloud.books.value(book->getYunId()).volumes) {
            for (const CloudChapterCopy& chapter : volume.chapters) {
                cloud << chapter.name + "=" + chapter.md5;
            }
        }
        QStringList local;
        for (const QSharedPointer<OneChapter>& chapter : allChapters(book)) {
            local << chapter->row().name() + "=" + chapter->row().md5();
        }
        cloud.sort();
        local.sort();
        QCOMPARE(cloud, local);
        // The book stands as after a whole push: nothing marked as changed here, and the
        // next push sends no text.
        QCOMPARE(book->getCloudStatus(true), 1);
        m_service.requests.clear();
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        QCOMPARE(requestsTo(m_service, "cloud/action/uploadUserChap"), 0);
        QCOMPARE(book->getCloudStatus(true), 1);
        return;
    }
    if (fault == "lost reply") {
        // The stored text is recognised on the next push, and the chapter counts as synced.
        const QSharedPointer<OneChapter> first = chapterNamed(book, "序章");
        QVERIFY(first->row().yunMd5() != first->row().md5());
        QVERIFY(sync(book, false).isEmpty());
        QCOMPARE(book->getItemData().errorText, QString(""));
        QCOMPARE(first->row().yunMd5(), first->row().md5());
        QCOMPARE(first->getCloudStatus(), 1);
        return;
    }
    if (pull && texts > 0 && fault != "all refused") {
        // The other chapters are merged all the same; the failed one holds no text.
        QCOMPARE(chapterNamed(book, "第二章")->getText(), QString("二"));
        QCOMPARE(chapterNamed(book, "第一章")->getText(), QString());
        // A text no later pull can read leaves the book whole as far as a pull can make it;
        // one refused for now leaves it half pulled, for the next pull to fill.
        QCOMPARE(book->isPullUnfinished(), fault == "text refused");
    }
}

void TestCloudSync::sentOnce(const QString& path, const QString& failure)
{
    QJsonObject& mine = m_service.state().users[m_user].profile;
    mine.insert("pkTicketCount", 5);
    mine.insert("lockCancelCount", 30);
    mine.insert("tokenTicketCount", 0);
    mine.insert("allCount", 0);
    const qint64 reader = m_service.state().addUser(QString("reader%1@gavro.test").arg(m_service.state().users.size()), "pw");
    const auto chatsToReader = [&] {
        int count = 0;
        for (const DoubleChat& chat : m_service.state().social.chats) {
            count += chat.message.value("toUserId").toInteger() == reader ? 1 : 0;
        }
        return count;
    };
    const QJsonArray records{QJsonObject{{"id", 1},
                                         {"count", 120},
                                         {"createAt", QDateTime::currentMSecsSinceEpoch()},
                                         {"useTime", 60000},
                                         {"isBlackHome", 0},
                                         {"upload", 0}}};
    const auto call = [&] {
        return cloudCall([&](const CloudCallback& done) {
            const auto status = [done](bool ok, const QString& message) { done(QJsonValue(), ok, message); };
            if (path == "push/chat/sendChat") {
                CloudUtil::sendChat(0, reader, "你好", status);
            } else if (path == "user/action/giveTickTo") {
                CloudUtil::giveTicketTo(reader, 2, status);
            } else if (path == "user/action/changeKeyToTick") {
                CloudUtil::transformToTicket(1, status);
            } else {
                CloudUtil::uploadDayCount(records, done);
            }
        });
    };
    // What the service holds of the request's effect.
    const auto effect = [&] {
        const QJsonObject profile = m_service.state().users.value(m_user).profile;
        if (path == "push/chat/sendChat") {
            return qint64(chatsToReader());
        }
        if (path == "user/action/giveTickTo") {
            return (5 - profile.value("pkTicketCount").toInteger()) / 2;
        }
        if (path == "user/action/changeKeyToTick") {
            return profile.value("tokenTicketCount").toInteger();
        }
        return profile.value("allCount").toInteger() / 120;
    };
    Fault lost = Fault::dropAfterRunning();
    lost.times = 1;
    m_service.addFault(path, lost);
    const CallResult result = call();
    QVERIFY(result.done);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, failure);
    QCOMPARE(requestsTo(m_service, path), 1);
    QCOMPARE(effect(), 1);
    // The same action again goes through; the writing records, kept for the next upload,
    // are known by their ids and count once.
    QVERIFY(call().ok);
    QCOMPARE(effect(), path == "user/action/addDayCount" ? 1 : 2);
}

void TestCloudSync::unmadeChapterKeepsTheBookHalfPulled_data()
{
    // A trigger of the book file that refuses one new row.
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("line");
    // The chapters the first pull cannot bring.
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("a chapter") << "create trigger refused before insert on GvChapter when new.name = '第二章' "
                                  "begin select raise(abort, 'refused'); end"
                               << "● 创建本地章节【第二章】失败" << QStringList{"第二章"};
    QTest::newRow("a volume") << "create trigger refused before insert on GvSub when new.name = '第二卷' "
                                 "begin select raise(abort, 'refused'); end"
                              << "● 创建本地分卷【第二卷】失败." << QStringList{"第三章"};
}

// A cloud chapter that could not be made here is one a later pull can still bring: the
// book stays marked half pulled until it came.
void TestCloudSync::unmadeChapterKeepsTheBookHalfPulled()
{
    QFETCH(QString, refusal);
    QFETCH(QString, line);
    QFETCH(QStringList, missing);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}, {"第二章", "二"}});
    a->insertSubsectionToNext(1, "第二卷", 0, QDateTime())
        ->insertChapterToNext(-1, "第三章", 0, QString(), QDateTime(), QDateTime())
        ->setText("三", QVariant(), T0);
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(b->isPullUnfinished());
    b->getMaster().execSql(refusal);

    QVERIFY(sync(b, true).isEmpty());
    QVERIFY2(b->getItemData().errorText.contains(line), qPrintable(b->getItemData().errorText));
    QCOMPARE(chapterNamed(b, "第一章")->getText(), QString("一"));
    QVERIFY(b->isPullUnfinished());

    b->getMaster().execSql("drop trigger refused");
    // Every other chapter came, those after the refused one too, in the file as in memory.
    const QString onDisk = structureOnDisk(b).join('\n');
    for (const QSharedPointer<OneChapter>& chapter : allChapters(a)) {
        const QString name = chapter->row().name();
        const QSharedPointer<OneChapter> pulled = chapterNamed(b, name);
        QCOMPARE(!pulled, missing.contains(name));
        QCOMPARE(onDisk.contains(name), !missing.contains(name));
        if (pulled) {
            QCOMPARE(pulled->getText(), chapter->getText());
        }
    }
    QVERIFY(sync(b, true).isEmpty());
    QCOMPARE(b->getItemData().errorText, QString(""));
    QCOMPARE(textsOf(b), textsOf(a));
    QVERIFY(!b->isPullUnfinished());
}

void TestCloudSync::closingMidRun_data()
{
    QTest::addColumn<bool>("pull");
    QTest::newRow("pull") << true;
    QTest::newRow("push") << false;
}

void TestCloudSync::closingMidRun()
{
    QFETCH(bool, pull);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}, {"第二章", "二"}});
    QSharedPointer<OneBook> book = a;
    if (pull) {
        QVERIFY(sync(a, false).isEmpty());
        book = secondDevice(a->getYunId());
    }
    const QString textPath = pull ? "cloud/action/getUserChapText" : "cloud/action/uploadUserChap";
    m_service.addFault(textPath, Fault::delay(200));
    m_service.requests.clear();

    const OutcomePtr out = startSync(book, pull, true);
    QTRY_VERIFY(requestsTo(m_service, textPath) == 2);
    Utils::setCloseApp();
    // Every job calls its completion and ends; no pool thread is left waiting.
    QTRY_VERIFY(out->done.load());
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCOMPARE(requestsTo(m_service, textPath), 2);
    if (pull) {
        // The chapter stored before the close keeps its text; the book is marked half pulled.
        QCOMPARE(chapterNamed(book, "序章")->getText(), QString("序章的文字"));
        const QSharedPointer<OneBook> reopened = BookManager::openOneBook(QFile(book->getFile()->fileName()));
        QCOMPARE(reopened->getItemData().errorText, QString("● 拉取云端未完成，书中内容可能不全\n"));
    }
    // While closing, a sync completes at once and sends nothing.
    bool completed = false;
    CloudManager::syncCloudBook(book, pull, !pull, true,
                                [&completed](const QSharedPointer<OneBook>&, const QList<ConflictItem>&) { completed = true; });
    QVERIFY(completed);
}

void TestCloudSync::poolOfOneThread()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const QSharedPointer<OneBook> a = newBook({{"第一章", "一"}});
    QVERIFY(sync(a, false).isEmpty());
    const QSharedPointer<OneBook> b = secondDevice(a->getYunId());
    QVERIFY(sync(b, true).isEmpty());
    pool->setMaxThreadCount(threads);
    QCOMPARE(a->getItemData().errorText, QString(""));
    QCOMPARE(b->getItemData().errorText, QString(""));
    QCOMPARE(textsOf(b), textsOf(a));
}

void TestCloudSync::pullNeedsCloudCopy()
{
    const QSharedPointer<OneBook> a = newBook({});
    m_service.requests.clear();
    QVERIFY(sync(a, true).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString("当前书籍未上传书籍"));
    QVERIFY(m_service.requests.isEmpty());
}

// The cloud copy under the book's id holds another book (a service that gave its ids
// twice): nothing of it is merged.
void TestCloudSync::anotherBookIsNotMerged()
{
    const QSharedPointer<OneBook> a = newBook({{"第一章", "甲的第一章"}});
    QVERIFY(sync(a, false).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString(""));
    const QStringList before = structureOnDisk(a);
    const QString name = a->getBookName();

    CloudBookCopy& copy = m_service.state().cloud.books[a->getYunId()];
    copy.name = "别人的书";
    copy.updatedAt = QDateTime::currentMSecsSinceEpoch() + 60000;
    qint64 foreignId = 900000;
    for (CloudVolumeCopy& volume : copy.volumes) {
        if (volume.id > 0) {
            volume.id = ++foreignId;
        }
        for (CloudChapterCopy& chapter : volume.chapters) {
            chapter.id = ++foreignId;
            chapter.name = "别人的章";
        }
    }
    QVERIFY(sync(a, true).isEmpty());
    QCOMPARE(a->getItemData().errorText, QString("云端书籍与本书不符，未合并"));
    QCOMPARE(structureOnDisk(a), before);
    QCOMPARE(a->getBookName(), name);
}

QTEST_GUILESS_MAIN(TestCloudSync)
#include "tst_cloudsync.moc"
