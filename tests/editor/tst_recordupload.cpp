// The upload of the day's writing records against the service double, what starts it in
// the writing page, and the page's feed of the PK room count.
#include "editortest.h"

#include "editor/editpage.h"
#include "editor/writerecordupload.h"
#include "store/records/writerecordmanager.h"
#include "tests/service/servicetest.h"

#include <QPointer>
#include <QTest>
#include <QThreadPool>

#include <memory>

namespace {

// Runs the upload against a service double in the same process and compares both sides: the flags
// of the local rows, and the requests and records the double received. Each test starts with no
// rows, requests or toasts, adds records for one user and then starts an upload, either directly
// or through an EditPage. The answers arrive through the event loop, so results are waited for
// with the QTRY macros. The last test needs no upload and checks only the callback that is given
// the typed words.
const QString UPLOAD_PATH = QStringLiteral("user/action/addDayCount");

} // namespace

class TestRecordUpload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void successMarksRows();
    void failureKeepsRows();
    void pageTriggers();
    void pkCount();

private:
    // A failed QVERIFY leaves only this helper, though the test is still marked as failed.
    void addRecord(qint64 count) { QVERIFY(WriteRecordManager::getInstance()->insert(user, count, 2000, 0, false)); }
    int uploads() const;
    // The upload flags of the rows, oldest first.
    QStringList flags() const;

    ServiceDouble service;
    qint64 user = 0;
    // One window for all the tests. Their pages are its children, which cleanup() removes.
    QWidget window;
    QSharedPointer<OneBook> book;
    std::unique_ptr<ToastWatcher> toasts;
};

void TestRecordUpload::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    useTestKey();
    QVERIFY(startService(service));
    user = service.state().addUser("writer@gavro.test", "pw");
    // The token comes from the double itself, so the uploads count as this user's.
    CloudUtil::setToken(service.state().issueToken(user), QJsonObject{{"id", user}});
    window.resize(1013, 591);
    window.show();
}

void TestRecordUpload::init()
{
    // Called for its effect alone: the raw delete below needs the table to be there.
    WriteRecordManager::getInstance();
    rawSql(recordsFile(), QStringList{QStringLiteral("delete from WriteRecord")});
    service.state().social.writeRecords.clear();
    service.requests.clear();
    toasts = std::make_unique<ToastWatcher>();
}

void TestRecordUpload::cleanup()
{
    // Jobs still running in the pool have to end before the widgets they may have been started for
    // are deleted.
    QThreadPool::globalInstance()->waitForDone();
    // Direct children only, as each deletes its own. A recursive list would also hold widgets that
    // their parents have already deleted.
    qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    service.clearFaults();
    toasts.reset();
    book.reset();
}

int TestRecordUpload::uploads() const
{
    return int(std::count_if(service.requests.cbegin(), service.requests.cend(),
                             [](const DoubleRequest& request) { return request.path == UPLOAD_PATH; }));
}

QStringList TestRecordUpload::flags() const
{
    QStringList flags;
    for (const QString& row : writeRecords()) {
        // Takes the fields from the fourth on, so a row "a|b|c|1" gives "1".
        flags << row.section(QLatin1Char('|'), 3);
    }
    return flags;
}

void TestRecordUpload::successMarksRows()
{
    addRecord(30);
    addRecord(45);
    const QJsonArray sent = WriteRecordUpload::toJson(WriteRecordManager::getInstance()->todayNotUploadRecord(user));
    QCOMPARE(sent.size(), 2);
    // QJsonObject returns its keys sorted, so this list is in alphabetical order.
    QCOMPARE(sent.at(0).toObject().keys(),
             QStringList({"count", "createAt", "id", "isBlackHome", "upload", "useTime"}));
    QCOMPARE(sent.at(1).toObject().value("count").toInteger(), 45);
    // The time is in milliseconds since the epoch, and a minute is allowed between adding the row
    // and this check.
    QVERIFY(qAbs(sent.at(0).toObject().value("createAt").toInteger() - QDateTime::currentMSecsSinceEpoch()) < 60000);

    WriteRecordUpload::uploadWordCount(&window);
    // Nothing is flagged before the service has answered.
    QCOMPARE(flags(), QStringList({"0", "0"}));
    QTRY_COMPARE(flags(), QStringList({"1", "1"}));
    QCOMPARE(service.state().social.writeRecords.value(user).size(), 2);
    // The sum of both records, 30 + 45.
    QCOMPARE(service.state().users[user].profile.value("dayCount").toInteger(), 75);
    // Nothing left to send: no request.
    WriteRecordUpload::uploadWordCount(&window);
    QCOMPARE(uploads(), 1);
    QVERIFY(toasts->texts.isEmpty());
}

void TestRecordUpload::failureKeepsRows()
{
    addRecord(30);
    service.addFault(UPLOAD_PATH, Fault::answer(DoubleReply::failure(QStringLiteral("服务器维护中"), 500)));
    auto* page = new QWidget(&window);
    page->show();
    WriteRecordUpload::uploadWordCount(page);
    // The toast joins a fixed beginning to the message the service sent.
    QTRY_COMPARE(toasts->texts, QStringList({QStringLiteral("上传码字字数失败，服务器维护中")}));
    QCOMPARE(flags(), QStringList({"0"}));
    QVERIFY(service.state().social.writeRecords.value(user).isEmpty());

    // The next upload of the day sends the row again; a page gone by the answer leaves
    // the toast to the active window.
    service.clearFaults();
    service.addFault(UPLOAD_PATH, Fault::dropConnection());
    WriteRecordUpload::uploadWordCount(page);
    // Deleted while the request is still under way, so the answer finds its page gone.
    delete page;
    QTRY_COMPARE(toasts->texts.size(), 2);
    // Only the beginning is compared, as the rest describes the broken connection and is not fixed
    // by this test.
    QVERIFY(toasts->texts.last().startsWith(QStringLiteral("上传码字字数失败，")));
    QCOMPARE(flags(), QStringList({"0"}));

    service.clearFaults();
    WriteRecordUpload::uploadWordCount(&window);
    QTRY_COMPARE(flags(), QStringList({"1"}));
}

void TestRecordUpload::pageTriggers()
{
    book = makeFixtureBook();
    QVERIFY(book);
    auto* page = new EditPage(book, &window);
    page->resize(window.size());
    page->show();
    addRecord(30);
    page->onTextCountAdd(30);
    QCOMPARE(uploads(), 0);
    // Removed words count as work too: 30 added words send nothing, but 25 removed after them
    // start the upload, although the net change is only 5.
    page->onTextCountAdd(-25);
    QTRY_COMPARE(uploads(), 1);
    QCOMPARE(page->statistics().pendingCount(), 0);
    QTRY_COMPARE(flags(), QStringList({"1"}));

    // Hiding with nothing pending sends nothing; with one word pending it uploads.
    addRecord(5);
    // A row is waiting at this point, yet hiding goes by the page's pending count, which is 0, and
    // not by the rows.
    page->hide();
    page->show();
    page->onTextCountAdd(1);
    // Lets queued events run, so that an unwanted request from the hide would have a chance to
    // show up in the count.
    QTest::qWait(0);
    QCOMPARE(uploads(), 1);
    page->hide();
    QTRY_COMPARE(uploads(), 2);
    QTRY_COMPARE(flags(), QStringList({"1", "1"}));

    // Closing uploads with nothing pending when today's rows are not all sent.
    page->show();
    addRecord(8);
    page->close();
    QTRY_COMPARE(uploads(), 3);
    QTRY_COMPARE(flags(), QStringList({"1", "1", "1"}));
}

void TestRecordUpload::pkCount()
{
    book = makeFixtureBook();
    QVERIFY(book);
    auto* page = new EditPage(book, &window);
    // Without a report the words go nowhere.
    page->onTextCountAdd(12);
    QList<int> reported;
    // The report belongs to the class, not to this page, and the lambda refers to a local list. It
    // is therefore taken away again below, before the list goes out of scope.
    EditPage::setTypedWordsReport([&reported](int words) { reported << words; });
    page->onTextCountAdd(12);
    page->onTextCountAdd(-20);
    page->onTextCountAdd(0);
    // Amounts are passed on without their sign, so -20 arrives as 20, and a change of 0 is
    // reported as well.
    QCOMPARE(reported, (QList<int>{12, 20, 0}));
    EditPage::setTypedWordsReport({});
    page->onTextCountAdd(12);
    QCOMPARE(reported.size(), 3);
}

QTEST_MAIN(TestRecordUpload)
#include "tst_recordupload.moc"
