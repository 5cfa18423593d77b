/*
 * Runs the nine CloudUtil calls against a ServiceDouble and checks three sides of each exchange:
 * the request that went out, what the callback received, and the books the double then holds. The
 * table tests start a call by name through startCall(), which turns any kind of result into JSON
 * in an Outcome; the scenario tests use await() and awaitStatus() to get typed results. Both ways
 * spin the event loop until the callback has run. The client's login and the double's state are
 * shared by the tests, so init() and cleanup() reset them around each row.
 */
#include "servicetest.h"

#include "service/cloudmanager.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// One minute apart, so that "newer" and "older" are plain in the upload tests: the service
// compares these times to decide which side's record or text counts.
const QDateTime T0 = QDateTime::fromMSecsSinceEpoch(1700000000000);
const QDateTime T1 = T0.addSecs(60);
const QDateTime T2 = T0.addSecs(120);

// 32 bytes; a test value, not the program's key.
const QByteArray TEST_KEY = "cloud-books-test-key-32-bytes-ok";

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Id 0 stands for a chapter the service has not seen; its reply carries the id it gave. The
// record's own time is fixed at T0, so a test that needs a newer record sets it afterwards, while
// textTime dates the text alone.
UploadChap chapter(qint64 chapId, const QString& name, qint64 position, const QString& md5 = QString(),
                   const QDateTime& textTime = T0)
{
    UploadChap chap;
    chap.setChapId(chapId);
    chap.setChapName(name);
    chap.setChapLength(0);
    chap.setMd5(md5);
    chap.setPosition(position);
    chap.setSelection(0);
    chap.setUpdatedAt(T0);
    chap.setTextUpdatedAt(textTime);
    return chap;
}

// Ids 0 and above name ordinary volumes, 0 being a new one. The tests send -1 with "|relate|" and
// -2 with "|outline|", and expect those two ids back unchanged.
UploadSub volume(qint64 subId, const QString& name, qint64 position, const QList<UploadChap>& chapters,
                 const QDateTime& updatedAt = T0)
{
    UploadSub sub;
    sub.setSubId(subId);
    sub.setSubName(name);
    sub.setPosition(position);
    sub.setUpdatedAt(updatedAt);
    sub.setUploadChaps(chapters);
    return sub;
}

UploadBook book(qint64 bookId, const QString& name, const QList<UploadSub>& volumes, const QDateTime& updatedAt = T0)
{
    UploadBook record;
    record.setBookId(bookId);
    record.setBookName(name);
    record.setProgress("连载中");
    record.setGroup("默认");
    record.setIntroduction("简介");
    record.setUpdateAt(updatedAt);
    record.setUploadSubs(volumes);
    return record;
}

// The samples the request-shape and membership tables send; texts with the characters
// a form encodes.
UploadBook sampleBook()
{
    return book(0, "书 & 名=+/%?#", {volume(0, "第一卷", 3, {chapter(0, "第一章", 7)})});
}

UploadChap sampleChap()
{
    return chapter(44, "第一章 风起&=+/%", 7, "0123456789ABCDEF0123456789ABCDEF");
}

// Sets one field by its JSON key, so that the record serializes to that id alone. The delete rows
// of requestShapes_data() compare the exact text, for example [{"bookId":45}], and a further field
// would break them.
template <typename T>
T onlyId(const char* key, qint64 id)
{
    T record;
    record.set(key, id);
    return record;
}

// What one of the nine calls handed to its callback, the result as JSON: a list as an
// array of objects, a record as its object, a text as a string (null for a null text),
// nothing for a status.
struct Outcome {
    // Look at this before result: an untouched result is JSON null, which is also how a null text
    // is stored.
    bool done = false;
    bool ok = false;
    QString message;
    QJsonValue result;
    // The thread the callback ran on; membership() compares it with the calling thread.
    QThread* thread = nullptr;
};
using OutcomePtr = std::shared_ptr<Outcome>;

// These names are the keys of the branches in startCall(), and membership_data() derives the
// expected empty result from them, by the "delete" prefix among others. A renamed or added call
// has to be changed in all of these places.
const QStringList NINE_CALLS = {"getCloudBooks",     "getCloudBook",    "getCloudChapterText",
                                "getCloudChapter",   "uploadBookMsg",   "uploadChapterText",
                                "deleteUserBooks",   "deleteUserSubs",  "deleteUserChaps"};

// Starts one of the nine calls with the sample arguments.
void startCall(const QString& name, const OutcomePtr& out)
{
    // Holds the Outcome by shared pointer, so a callback that comes after the wait has timed out
    // still writes to live memory.
    const auto finish = [out](const QJsonValue& result, bool ok, const QString& message) {
        *out = {true, ok, message, result, QThread::currentThread()};
    };
    // Book and chapter records both bind to const Entity&, so this one callback serves the four
    // calls that return a record.
    const auto record = [finish](const Entity& record, bool ok, const QString& message) {
        finish(record.getJson(), ok, message);
    };
    // Undefined, unlike null, says that the call has no result at all.
    const auto status = [finish](bool ok, const QString& message) { finish(QJsonValue::Undefined, ok, message); };
    if (name == "getCloudBooks") {
        CloudUtil::getCloudBooks([finish](const QList<CloudBook>& list, bool ok, const QString& message) {
            QJsonArray array;
            for (const CloudBook& entry : list) {
                array.append(entry.getJson());
            }
            finish(array, ok, message);
        });
    } else if (name == "getCloudBook") {
        // The calls that take an id use different ones, 41 to 47, so that a request carrying
        // another call's argument shows up in requestShapes().
        CloudUtil::getCloudBook(41, record);
    } else if (name == "getCloudChapterText") {
        CloudUtil::getCloudChapterText(42, [finish](const QString& text, bool ok, const QString& message) {
            // A QJsonValue made from a null QString would be an empty string, so null is passed on
            // explicitly to keep the two apart.
            finish(text.isNull() ? QJsonValue() : QJsonValue(text), ok, message);
        });
    } else if (name == "getCloudChapter") {
        CloudUtil::getCloudChapter(43, record);
    } else if (name == "uploadBookMsg") {
        CloudUtil::uploadBookMsg(sampleBook(), record);
    } else if (name == "uploadChapterText") {
        CloudUtil::uploadChapterText(sampleChap(), "", record);
    } else if (name == "deleteUserBooks") {
        CloudUtil::deleteUserBooks({onlyId<UploadBook>("bookId", 45)}, status);
    } else if (name == "deleteUserSubs") {
        CloudUtil::deleteUserSubs({onlyId<UploadSub>("subId", 46)}, status);
    } else if (name == "deleteUserChaps") {
        UploadChap chap = onlyId<UploadChap>("chapId", 47);
        // A chapter deletion can name its volume as well; the expected request carries both chapId
        // and subId.
        chap.setSubId(-2);
        CloudUtil::deleteUserChaps({chap}, status);
    } else {
        // QFAIL returns from this function only. The test goes on with an Outcome that is not done
        // and fails there too.
        QFAIL(qPrintable("no such call: " + name));
    }
}

// Waits by running the event loop, in which the reply arrives. The wait's own result is dropped
// because the returned copy carries done, which the callers check.
Outcome finished(const OutcomePtr& out)
{
    static_cast<void>(QTest::qWaitFor([out] { return out->done; }, 15000));
    return *out;
}

// A typed call's result once its callback ran (at most 15 s).
template <typename Result>
struct Got {
    bool done = false;
    Result result{};
    bool ok = false;
    QString message;
};

// Result has to be named by the caller, as it cannot be deduced from a generic lambda. The call
// gets the finished callback as its argument and only has to pass it on. The callback shares
// ownership of got, so a reply after the timeout does no harm.
template <typename Result, typename Call>
Got<Result> await(Call call)
{
    auto got = std::make_shared<Got<Result>>();
    call([got](const Result& result, bool ok, const QString& message) { *got = {true, result, ok, message}; });
    static_cast<void>(QTest::qWaitFor([got] { return got->done; }, 15000));
    return *got;
}

// The same for calls that report only success: result repeats ok, so the fields of Got<bool>
// agree.
template <typename Call>
Got<bool> awaitStatus(Call call)
{
    auto got = std::make_shared<Got<bool>>();
    call([got](bool ok, const QString& message) { *got = {true, ok, ok, message}; });
    static_cast<void>(QTest::qWaitFor([got] { return got->done; }, 15000));
    return *got;
}

// Names in list order, so that comparing them checks the order of the chapters as well as their
// presence.
QStringList chapterNames(const UploadSub& sub)
{
    QStringList names;
    for (const UploadChap& chap : sub.uploadChaps()) {
        names << chap.chapName();
    }
    return names;
}

QStringList volumeNames(const UploadBook& record)
{
    QStringList names;
    for (const UploadSub& sub : record.uploadSubs()) {
        names << sub.subName();
    }
    return names;
}

} // namespace

// One service double lives for the whole run, with two users created at its start. Tests act as
// m_member unless they log in as m_other.
class TestCloudBooks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void membership_data();
    void membership();
    void requestShapes_data();
    void requestShapes();
    void replies_data();
    void replies();
    void textRoundTrip();
    void twoClientsOfOneUser();
    void otherUsersCopies();

private:
    // Logs in with the user's new token and a stored membership ending at now plus ms.
    void login(qint64 userId, qint64 membershipMs);

    ServiceDouble m_service;
    // User ids given by the double in initTestCase().
    qint64 m_member = 0;
    qint64 m_other = 0;
    // The token of the latest login(), which requestShapes() expects in the request's "token"
    // header.
    QString m_token;
};

void TestCloudBooks::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // CloudManager reads the chapter key from this variable, in Base64. textRoundTrip() encrypts
    // and decrypts under it.
    qputenv("GAVRO_CHAPTER_KEY", TEST_KEY.toBase64());
    QVERIFY(startService(m_service));
    m_member = m_service.state().addUser("member@gavro.test", "pw");
    m_other = m_service.state().addUser("other@gavro.test", "pw");
    // Set once for the run; init() renews only m_member's.
    m_service.state().setMembership(m_other, 600000);
}

void TestCloudBooks::init()
{
    // membership() leaves the service's side ended, so it is renewed before each row, together
    // with the client's side in login().
    m_service.state().setMembership(m_member, 600000);
    m_service.state().cloud.books.clear();
    login(m_member, 600000);
    // Comes last, so that the tests count only the requests they cause themselves.
    m_service.requests.clear();
}

void TestCloudBooks::cleanup()
{
    m_service.clearFaults();
    // twoClientsOfOneUser() installs a function here. Resetting it in cleanup() works even when a
    // failed check has left the test early.
    m_service.state().cloud.canUpload = nullptr;
    CloudUtil::logout();
}

// Changes only what the client has stored: a membershipMs of -1000 gives an end one second ago.
// The service's own view is set with setMembership(), and membership() makes the two disagree on
// purpose.
void TestCloudBooks::login(qint64 userId, qint64 membershipMs)
{
    m_token = m_service.state().issueToken(userId);
    CloudUtil::setToken(m_token, QJsonObject{{"id", userId},
                                             {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + membershipMs}});
}

void TestCloudBooks::membership_data()
{
    QTest::addColumn<QString>("call");
    // The empty result of the refusal.
    QTest::addColumn<QJsonValue>("empty");
    for (const QString& call : NINE_CALLS) {
        // Stays Undefined for the three delete calls, which hand over no result.
        QJsonValue empty = QJsonValue::Undefined;
        if (call == "getCloudBooks") {
            empty = QJsonArray();
        } else if (call == "getCloudChapterText") {
            // Null here, while a refusal that comes from the service gives an empty text, as the
            // "text refused" row of replies_data() shows.
            empty = QJsonValue::Null;
        } else if (!call.startsWith("delete")) {
            empty = QJsonObject();
        }
        QTest::newRow(qPrintable(call)) << call << empty;
    }
}

void TestCloudBooks::membership()
{
    QFETCH(QString, call);
    QFETCH(QJsonValue, empty);

    // The stored membership has ended: nothing is sent, and the callback has run before
    // the call returns, on the calling thread.
    login(m_member, -1000);
    m_service.requests.clear();
    auto out = std::make_shared<Outcome>();
    startCall(call, out);
    // Checked without waiting: the refusal has to arrive inside startCall().
    QVERIFY(out->done);
    QCOMPARE(out->thread, QThread::currentThread());
    QVERIFY(!out->ok);
    QCOMPARE(out->message, QString("您不是会员"));
    QCOMPARE(out->result, empty);
    // Gives a request that was merely queued the chance to go out, so that the next check does not
    // pass just by being early.
    QCoreApplication::processEvents();
    QVERIFY(m_service.requests.isEmpty());

    // Stored as a member while the service knows the membership has ended: the service refuses.
    login(m_member, 600000);
    m_service.state().setMembership(m_member, -1000);
    // A fresh Outcome, since the first is already done and finished() would return at once with
    // the old answer.
    out = std::make_shared<Outcome>();
    startCall(call, out);
    const Outcome served = finished(out);
    QVERIFY(served.done);
    QVERIFY(!served.ok);
    QCOMPARE(served.message, QString("您不是会员"));
    // The text is the same as that of the local refusal, so only the request shows that this one
    // came from the service.
    QCOMPARE(m_service.requests.size(), 1);
}

// Each row gives the path and the exact payload of one call. Ids are written as strings because a
// form carries nothing but text.
void TestCloudBooks::requestShapes_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    // "empty": no body, labelled JSON; "form": the fields; "json": the fields as the body.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("fields");

    QTest::newRow("getCloudBooks") << "getCloudBooks" << "cloud/action/getAllUserBooks" << "empty" << QJsonObject();
    QTest::newRow("getCloudBook") << "getCloudBook" << "cloud/action/getUserBook" << "form"
                                  << QJsonObject{{"bookId", "41"}};
    QTest::newRow("getCloudChapterText") << "getCloudChapterText" << "cloud/action/getUserChapText" << "form"
                                         << QJsonObject{{"chapId", "42"}};
    QTest::newRow("getCloudChapter") << "getCloudChapter" << "cloud/action/getUserChap" << "form"
                                     << QJsonObject{{"chapId", "43"}};
    // The whole book is the JSON body here, whereas the other calls with arguments send form
    // fields.
    QTest::newRow("uploadBookMsg") << "uploadBookMsg" << "cloud/action/uploadMsg" << "json" << sampleBook().getJson();
    // The chapter travels as compact JSON inside a form field, so its own & = + / % must survive
    // the form encoding. The text field has to be present even when the text is empty.
    QTest::newRow("uploadChapterText, empty text")
        << "uploadChapterText" << "cloud/action/uploadUserChap" << "form"
        << QJsonObject{{"uploadChapJson", compact(sampleChap().getJson())}, {"textBase64", ""}};
    QTest::newRow("deleteUserBooks") << "deleteUserBooks" << "cloud/action/deleteUserBooks" << "form"
                                     << QJsonObject{{"uploadMsgsJson", R"([{"bookId":45}])"}};
    QTest::newRow("deleteUserSubs") << "deleteUserSubs" << "cloud/action/deleteUserSubs" << "form"
                                    << QJsonObject{{"uploadSubsJson", R"([{"subId":46}])"}};
    // QJsonObject writes its keys in sorted order, so chapId stands before subId whichever was set
    // first.
    QTest::newRow("deleteUserChaps") << "deleteUserChaps" << "cloud/action/deleteUserChaps" << "form"
                                     << QJsonObject{{"uploadChapsJson", R"([{"chapId":47,"subId":-2}])"}};
}

void TestCloudBooks::requestShapes()
{
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(QJsonObject, fields);

    auto out = std::make_shared<Outcome>();
    startCall(call, out);
    QVERIFY(finished(out).done);
    QCOMPARE(m_service.requests.size(), 1);
    const DoubleRequest& request = m_service.requests.first();
    QCOMPARE(request.method, QString("POST"));
    QCOMPARE(request.path, path);
    // Arguments belong in the body; none may appear in the URL.
    QVERIFY(request.query.isEmpty());
    QCOMPARE(request.header("token"), m_token.toUtf8());
    const QByteArray type = request.header("Content-Type");
    if (kind == "form") {
        // Only the start is compared, as a charset may follow the type.
        QVERIFY2(type.startsWith("application/x-www-form-urlencoded"), type.constData());
        QMap<QString, QString> expected;
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
            expected.insert(it.key(), it.value().toString());
        }
        // Compares the whole map: a missing field fails, and so does an extra one, while their
        // order is free.
        QCOMPARE(request.form(), expected);
    } else {
        QVERIFY2(type.startsWith("application/json"), type.constData());
        // Compared byte for byte, so the body has to be compact JSON. A call without arguments
        // sends no bytes but still has the JSON label.
        QCOMPARE(request.body, kind == "json" ? QJsonDocument(fields).toJson(QJsonDocument::Compact) : QByteArray());
    }
}

void TestCloudBooks::replies_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QJsonValue>("result");

    // Sent with HTTP status 200: the refusal is told by the success field in the body, and the
    // message goes to the callback as it is.
    const QByteArray refused = R"({"code":500,"message":"忙","success":false})";
    // 5, "x" and null are dropped without an error, leaving ids 1 and 2 in their order.
    QTest::newRow("books skip what is no object")
        << "getCloudBooks" << QByteArray(R"({"success":true,"data":[{"id":1},5,{"id":2},"x",null]})") << true << ""
        << QJsonValue(QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}});
    // Data of the wrong type is no failure: the call succeeds with an empty list, and likewise
    // with an empty text or record in the rows below.
    QTest::newRow("books from no array") << "getCloudBooks" << QByteArray(R"({"success":true,"data":{"id":1}})")
                                         << true << "" << QJsonValue(QJsonArray());
    QTest::newRow("books refused") << "getCloudBooks" << refused << false << "忙" << QJsonValue(QJsonArray());
    QTest::newRow("text that is no string") << "getCloudChapterText" << QByteArray(R"({"success":true,"data":12})")
                                            << true << "" << QJsonValue("");
    QTest::newRow("text refused") << "getCloudChapterText" << refused << false << "忙" << QJsonValue("");
    QTest::newRow("record from no object") << "getCloudChapter" << QByteArray(R"({"success":true,"data":"x"})")
                                           << true << "" << QJsonValue(QJsonObject());
    // The result is the entire refusal, not an empty record, so a caller has to look at ok before
    // it reads any field.
    QTest::newRow("record refused wraps the error")
        << "getCloudBook" << refused << false << "忙" << QJsonValue(QJsonDocument::fromJson(refused).object());
    QTest::newRow("status refused") << "deleteUserSubs" << refused << false << "忙" << QJsonValue(QJsonValue::Undefined);
}

void TestCloudBooks::replies()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QJsonValue, result);
    // The prepared reply replaces the service's own, so the row tests only how CloudUtil reads it.
    // cleanup() removes it again.
    m_service.addFault(QString(), Fault::answer(DoubleReply::raw(200, reply, "application/json")));
    auto out = std::make_shared<Outcome>();
    startCall(call, out);
    const Outcome outcome = finished(out);
    QVERIFY(outcome.done);
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(outcome.message, message);
    QCOMPARE(outcome.result, result);
}

// Follows one book through its life: the records go up first and come back with ids, then the
// texts go up by those ids, and then everything is pulled, listed and deleted.
void TestCloudBooks::textRoundTrip()
{
    const auto uploaded = await<UploadBook>([](auto done) {
        CloudUtil::uploadBookMsg(book(0, "云端之书", {volume(0, "第一卷", 11, {chapter(0, "第一章", 21), chapter(0, "第二章", 22)})}),
                                 done);
    });
    QVERIFY(uploaded.ok);
    const qint64 bookId = uploaded.result.bookId();
    QVERIFY(bookId > 0);
    // value(0) gives a default record when the list is empty, so a bad reply fails at the next
    // check instead of crashing.
    const UploadSub sub = uploaded.result.uploadSubs().value(0);
    QVERIFY(sub.subId() > 0);
    // The book, the volume and the chapters were all sent with id 0. Positions that come back as
    // sent tie each new id to the record it belongs to.
    QCOMPARE(sub.position(), qint64(11));
    const QList<UploadChap> chaps = sub.uploadChaps();
    QCOMPARE(chaps.size(), 2);
    QCOMPARE(chaps[0].position(), qint64(21));
    QCOMPARE(chaps[1].position(), qint64(22));
    QVERIFY(chaps[0].chapId() > 0 && chaps[1].chapId() > 0 && chaps[0].chapId() != chaps[1].chapId());
    // The cloud has no text for either chapter yet, so it asks for both.
    QVERIFY(chaps[0].canUpload() && chaps[1].canUpload());

    const QString text = QString::fromUtf8("第一章 风起\n\u3000\u3000山门外落满了枫叶。😀\n").repeated(50);
    QString encoded;
    QString error;
    QVERIFY(CloudManager::encryptText(text, &encoded, &error));
    UploadChap first = chaps[0];
    // The mark and the text time come from the client, and the reply is expected to repeat them.
    first.setMd5("1F2E3D4C5B6A79881F2E3D4C5B6A7988");
    // size() counts UTF-16 units, in which the emoji takes two: one copy of the text is 21 units,
    // fifty are 1050.
    first.setChapLength(text.size());
    first.setTextUpdatedAt(T1);
    const auto stored = await<UploadChap>([&](auto done) { CloudUtil::uploadChapterText(first, encoded, done); });
    QVERIFY(stored.ok);
    QCOMPARE(stored.result.md5(), first.md5());
    QCOMPARE(stored.result.textUpdatedAt(), T1);
    // An empty text is a valid upload and is read back below as an empty text, not as an error.
    const auto emptied = await<UploadChap>([&](auto done) { CloudUtil::uploadChapterText(chaps[1], "", done); });
    QVERIFY(emptied.ok);

    // Another client pulls what was uploaded, exactly.
    const auto pulledText = await<QString>([&](auto done) { CloudUtil::getCloudChapterText(first.chapId(), done); });
    QVERIFY(pulledText.ok);
    QCOMPARE(pulledText.result, encoded);
    QCOMPARE(QString::fromUtf8(CloudManager::decryptText(pulledText.result)), text);
    const auto pulled = await<UploadChap>([&](auto done) { CloudUtil::getCloudChapter(first.chapId(), done); });
    QVERIFY(pulled.ok);
    // A single chapter comes with its text, still encrypted, in the form in which it was uploaded.
    QCOMPARE(pulled.result.text(), encoded);
    QCOMPARE(pulled.result.chapLength(), qint64(text.size()));
    QCOMPARE(pulled.result.subId(), sub.subId());
    const auto emptyText = await<QString>([&](auto done) { CloudUtil::getCloudChapterText(chaps[1].chapId(), done); });
    QVERIFY(emptyText.ok);
    QCOMPARE(emptyText.result, QString(""));

    const auto cloudBook = await<UploadBook>([&](auto done) { CloudUtil::getCloudBook(bookId, done); });
    QVERIFY(cloudBook.ok);
    QCOMPARE(cloudBook.result.bookName(), QString("云端之书"));
    QCOMPARE(volumeNames(cloudBook.result), QStringList({"第一卷"}));
    const QList<UploadChap> records = cloudBook.result.uploadSubs().value(0).uploadChaps();
    QCOMPARE(chapterNames(cloudBook.result.uploadSubs().value(0)), QStringList({"第一章", "第二章"}));
    QCOMPARE(records[0].md5(), first.md5());
    // Chapters listed within a book have no text key, unlike the answer of getCloudChapter(), so
    // their texts must be fetched separately.
    QVERIFY(!records[0].getJson().contains("text"));

    const auto list = await<QList<CloudBook>>([](auto done) { CloudUtil::getCloudBooks(done); });
    QVERIFY(list.ok);
    QCOMPARE(list.result.size(), 1);
    QCOMPARE(list.result.first().id(), bookId);
    QCOMPARE(list.result.first().userId(), m_member);
    QCOMPARE(list.result.first().group(), QString("默认"));

    QVERIFY(awaitStatus([&](auto done) { CloudUtil::deleteUserBooks({onlyId<UploadBook>("bookId", bookId)}, done); }).ok);
    QVERIFY(await<QList<CloudBook>>([](auto done) { CloudUtil::getCloudBooks(done); }).result.isEmpty());
}

void TestCloudBooks::twoClientsOfOneUser()
{
    // The first book file uploads related material, a volume and the outline.
    const auto first = await<UploadBook>([](auto done) {
        CloudUtil::uploadBookMsg(book(0, "书", {volume(-1, "|relate|", 1, {chapter(0, "人物", 2)}),
                                                volume(0, "第一卷", 3, {chapter(0, "甲", 4), chapter(0, "乙", 5)}),
                                                volume(-2, "|outline|", 6, {chapter(0, "大纲", 7)})}),
                                 done);
    });
    QVERIFY(first.ok);
    const qint64 bookId = first.result.bookId();
    const QList<UploadSub> subs = first.result.uploadSubs();
    QCOMPARE(subs.size(), 3);
    // The fixed ids come back as they are, while the volume between them, sent with 0, gets an id
    // of its own.
    QCOMPARE(subs[0].subId(), qint64(-1));
    QCOMPARE(subs[2].subId(), qint64(-2));
    const qint64 volumeId = subs[1].subId();
    UploadChap a = subs[1].uploadChaps().value(0);
    UploadChap b = subs[1].uploadChaps().value(1);
    // Goes through pointers so that a and b themselves are changed; the comparison with &a picks
    // the mark for each.
    for (UploadChap* chap : {&a, &b}) {
        chap->setMd5(chap == &a ? "MD5-A1" : "MD5-B1");
        chap->setTextUpdatedAt(T1);
        QVERIFY(await<UploadChap>([&](auto done) { CloudUtil::uploadChapterText(*chap, "eA==", done); }).ok);
    }

    // The second book file (pulled earlier) renames the book, has a new chapter between
    // a and b, moves b to a new volume, and sends neither the related material nor the
    // outline. a's text changed there later, b's earlier than the cloud's.
    UploadChap a2 = chapter(a.chapId(), "甲", 40, "MD5-A2", T2);
    UploadChap b2 = chapter(b.chapId(), "乙", 42, "MD5-B2", T0);
    // The move made b's record newer there.
    b2.setUpdatedAt(T2);
    // Dated a minute before T0, so the old volume name loses to the cloud's while its position 30
    // is still taken over.
    UploadSub renamedLate = volume(volumeId, "旧卷名", 30, {a2, chapter(0, "丙", 41)}, T0.addSecs(-60));
    const auto second = await<UploadBook>([&](auto done) {
        CloudUtil::uploadBookMsg(book(bookId, "新书名", {renamedLate, volume(0, "第二卷", 31, {b2})}, T2), done);
    });
    QVERIFY(second.ok);
    QCOMPARE(second.result.bookId(), bookId);
    QCOMPARE(second.result.bookName(), QString("新书名"));
    const QList<UploadSub> replySubs = second.result.uploadSubs();
    // The reply covers only the volumes just sent, although the cloud copy now has four.
    QCOMPARE(replySubs.size(), 2);
    QCOMPARE(replySubs[0].position(), qint64(30));
    QCOMPARE(replySubs[0].subName(), QString("第一卷"));
    QList<bool> wanted;
    QList<qint64> positions;
    for (const UploadSub& sub : replySubs) {
        for (const UploadChap& chap : sub.uploadChaps()) {
            wanted << chap.canUpload();
            positions << chap.position();
        }
    }
    QCOMPARE(positions, QList<qint64>({40, 41, 42}));
    // a's text is from T2 and the cloud's from T1, so it is wanted. The new chapter has no text
    // there yet. b's is from T0, older than the cloud's, so it is not wanted although its mark
    // differs.
    QCOMPARE(wanted, QList<bool>({true, true, false}));
    const qint64 newVolume = replySubs[1].subId();
    QVERIFY(newVolume > 0 && newVolume != volumeId);

    // One copy holds what both sent, in the order last sent.
    const auto cloud = await<UploadBook>([&](auto done) { CloudUtil::getCloudBook(bookId, done); });
    QVERIFY(cloud.ok);
    // The volumes not sent this time follow those that were. The order is not one of position:
    // "|relate|" was sent with 1 and still stands behind the volume with 30.
    QCOMPARE(volumeNames(cloud.result), QStringList({"第一卷", "第二卷", "|relate|", "|outline|"}));
    const QList<UploadSub> cloudSubs = cloud.result.uploadSubs();
    QCOMPARE(chapterNames(cloudSubs[0]), QStringList({"甲", "丙"}));
    QCOMPARE(chapterNames(cloudSubs[1]), QStringList({"乙"}));
    QCOMPARE(chapterNames(cloudSubs[2]), QStringList({"人物"}));
    QCOMPARE(chapterNames(cloudSubs[3]), QStringList({"大纲"}));
    // Texts and their marks change only with a text upload.
    QCOMPARE(cloudSubs[0].uploadChaps()[0].md5(), QString("MD5-A1"));
    // b's newer record moved it to the second volume, yet its text stays the one uploaded earlier.
    QCOMPARE(cloudSubs[1].uploadChaps()[0].subId(), newVolume);
    QCOMPARE(await<QString>([&](auto done) { CloudUtil::getCloudChapterText(b.chapId(), done); }).result, QString("eA=="));

    // The service's wish for texts can be set per test.
    m_service.state().cloud.canUpload = [](const QJsonObject&, const CloudChapterCopy*) { return false; };
    // Even a brand-new chapter is not asked for now. This upload also puts its volume in front,
    // which the order checked after the deletions relies on.
    const auto none = await<UploadBook>([&](auto done) { CloudUtil::uploadBookMsg(book(bookId, "新书名", {volume(0, "卷", 50, {chapter(0, "新", 51)})}), done); });
    QVERIFY(!none.result.uploadSubs().value(0).uploadChaps().value(0).canUpload());

    // Deletions.
    UploadChap gone = onlyId<UploadChap>("chapId", cloudSubs[0].uploadChaps()[1].chapId());
    gone.setSubId(volumeId);
    QVERIFY(awaitStatus([&](auto done) { CloudUtil::deleteUserChaps({gone}, done); }).ok);
    QVERIFY(awaitStatus([&](auto done) { CloudUtil::deleteUserSubs({onlyId<UploadSub>("subId", newVolume)}, done); }).ok);
    const auto after = await<UploadBook>([&](auto done) { CloudUtil::getCloudBook(bookId, done); });
    QCOMPARE(volumeNames(after.result), QStringList({"卷", "第一卷", "|relate|", "|outline|"}));
    QCOMPARE(chapterNames(after.result.uploadSubs()[1]), QStringList({"甲"}));
    // b had been moved into the volume deleted above, so it went with it, and a request for it
    // fails like one for an unknown id.
    const auto movedAway = await<UploadChap>([&](auto done) { CloudUtil::getCloudChapter(b.chapId(), done); });
    QVERIFY(!movedAway.ok);
    QCOMPARE(movedAway.message, QString("章节不存在"));
    QVERIFY(awaitStatus([&](auto done) { CloudUtil::deleteUserBooks({onlyId<UploadBook>("bookId", bookId)}, done); }).ok);
}

// Uploads as one user, then tries every kind of access to that book as another. Reading and
// overwriting answer as if the book did not exist, whereas deleting is refused by name.
void TestCloudBooks::otherUsersCopies()
{
    const auto mine = await<UploadBook>([](auto done) {
        CloudUtil::uploadBookMsg(book(0, "我的书", {volume(0, "第一卷", 1, {chapter(0, "第一章", 2)})}), done);
    });
    QVERIFY(mine.ok);
    const qint64 bookId = mine.result.bookId();
    const UploadChap chap = mine.result.uploadSubs().value(0).uploadChaps().value(0);
    const qint64 volumeId = mine.result.uploadSubs().value(0).subId();

    login(m_other, 600000);
    QVERIFY(await<QList<CloudBook>>([](auto done) { CloudUtil::getCloudBooks(done); }).result.isEmpty());
    const auto book = await<UploadBook>([&](auto done) { CloudUtil::getCloudBook(bookId, done); });
    QVERIFY(!book.ok);
    QCOMPARE(book.message, QString("云端书籍不存在"));
    // The local variable book hides the helper function, hence the ::. An upload under a foreign
    // id must fail and not create a new book.
    const auto overwrite = await<UploadBook>([&](auto done) { CloudUtil::uploadBookMsg(::book(bookId, "抢", {}), done); });
    QVERIFY(!overwrite.ok);
    QCOMPARE(overwrite.message, QString("云端书籍不存在"));
    QCOMPARE(await<UploadChap>([&](auto done) { CloudUtil::uploadChapterText(chap, "eA==", done); }).message,
             QString("章节不存在"));
    // Deleting another user's book, volume or chapter fails and deletes nothing.
    const QString refused("无权删除他人的云端数据");
    QCOMPARE(awaitStatus([&](auto done) { CloudUtil::deleteUserBooks({onlyId<UploadBook>("bookId", bookId)}, done); }).message,
             refused);
    QCOMPARE(awaitStatus([&](auto done) { CloudUtil::deleteUserSubs({onlyId<UploadSub>("subId", volumeId)}, done); }).message,
             refused);
    QCOMPARE(awaitStatus([&](auto done) {
                 CloudUtil::deleteUserChaps({onlyId<UploadChap>("chapId", chap.chapId())}, done);
             }).message,
             refused);

    // Back to the owner, whose copy shows whether any of the refused calls had an effect.
    login(m_member, 600000);
    const auto still = await<UploadBook>([&](auto done) { CloudUtil::getCloudBook(bookId, done); });
    QVERIFY(still.ok);
    QCOMPARE(still.result.bookName(), QString("我的书"));
    QCOMPARE(chapterNames(still.result.uploadSubs().value(0)), QStringList({"第一章"}));
    // Still empty: had the other user's text upload gone through, its text would be here.
    QCOMPARE(await<QString>([&](auto done) { CloudUtil::getCloudChapterText(chap.chapId(), done); }).result, QString(""));
    QVERIFY(awaitStatus([&](auto done) { CloudUtil::deleteUserBooks({onlyId<UploadBook>("bookId", bookId)}, done); }).ok);
}

// The network replies need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestCloudBooks)
#include "tst_cloudbooks.moc"
