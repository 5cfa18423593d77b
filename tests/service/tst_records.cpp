/*
 * Pins down how the record classes read and write the JSON objects they wrap. A table of rows
 * pairs a JSON text with a named accessor and the value expected from it, mostly for odd input
 * such as other key spellings, wrong types and absent fields. Separate tests cover writing: which
 * key a setter uses, how dates are stored, and how a room's cached member list relates to its
 * JSON. No service or event loop takes part.
 */
#include "service/cloudrecords.h"
#include "service/messagerecords.h"
#include "service/pkrecords.h"
#include "service/userrecords.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// Malformed JSON gives an empty object, so a typo in a row reads like a record with every field
// absent.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

using Reader = std::function<QVariant(const QJsonObject&)>;

// The accessors the table reads, by name.
const QHash<QString, Reader>& readers()
{
    // Each reader wraps its result in a QVariant, so accessors of different types share one table
    // and one expected-value column. It is built on the first call and then kept, which makes
    // returning a reference valid.
    static const QHash<QString, Reader> table{
        {"get QQ is null", [](const QJsonObject& o) { return QVariant(Entity(o).get("QQ").isNull()); }},
        {"User::QQ", [](const QJsonObject& o) { return QVariant(User(o).QQ()); }},
        {"User::name", [](const QJsonObject& o) { return QVariant(User(o).name()); }},
        {"User::id", [](const QJsonObject& o) { return QVariant(User(o).id()); }},
        {"User::sex", [](const QJsonObject& o) { return QVariant(User(o).sex()); }},
        {"User::vipOverDate", [](const QJsonObject& o) { return QVariant(User(o).vipOverDate().toMSecsSinceEpoch()); }},
        {"Friend::isEachOther", [](const QJsonObject& o) { return QVariant(Friend(o).isEachOther()); }},
        {"Response::success", [](const QJsonObject& o) { return QVariant(Response(o).success()); }},
        {"UploadChap::text", [](const QJsonObject& o) { return QVariant(UploadChap(o).text()); }},
        {"UploadSub::chapIds", [](const QJsonObject& o) {
             QVariantList ids;
             // Collects one id per list element in order, so the result shows both how many
             // elements were kept and what each was read as.
             for (const UploadChap& chapter : UploadSub(o).uploadChaps()) {
                 ids.append(chapter.chapId());
             }
             return QVariant(ids);
         }},
        {"PkRoom::userId", [](const QJsonObject& o) { return QVariant(PkRoom(o).userId()); }},
        {"PkRoom::isLock", [](const QJsonObject& o) { return QVariant(PkRoom(o).isLock()); }},
        {"PkUser::isReady", [](const QJsonObject& o) { return QVariant(PkUser(o).isReady()); }},
    };
    return table;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void setKeepsTheSpelling();
    void datesRoundTrip();
    void pkRoomMembers();
};

void TestRecords::read_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QVariant>("value");

    // A key is found as written, in all lower case or in all upper case. A mixed spelling such as
    // "Qq" for "QQ" is not.
    QTest::newRow("key as written") << QByteArray(R"({"QQ":"1"})") << "User::QQ" << QVariant("1");
    QTest::newRow("key in lower case") << QByteArray(R"({"qq":"2"})") << "User::QQ" << QVariant("2");
    QTest::newRow("key in upper case") << QByteArray(R"({"NAME":"n"})") << "User::name" << QVariant("n");
    QTest::newRow("other mixed case misses") << QByteArray(R"({"Qq":"3"})") << "get QQ is null" << QVariant(true);
    QTest::newRow("absent text") << QByteArray("{}") << "User::name" << QVariant("");
    QTest::newRow("absent date is the epoch") << QByteArray("{}") << "User::vipOverDate" << QVariant(qint64(0));
    // Values of the wrong type are not converted but give the default: 1 is not true, and "12" is
    // not 12.
    QTest::newRow("number as boolean") << QByteArray(R"({"sex":1})") << "User::sex" << QVariant(false);
    QTest::newRow("id as text") << QByteArray(R"({"id":"12"})") << "User::id" << QVariant(qint64(0));
    // The fraction is not cut off to 1; the whole value is rejected and 0 returned.
    QTest::newRow("id with a fraction") << QByteArray(R"({"id":1.5})") << "User::id" << QVariant(qint64(0));
    // This is 2^53 + 1, the first positive integer a double cannot hold. Reading the id through a
    // double would give 9007199254740992.
    QTest::newRow("large id") << QByteArray(R"({"id":9007199254740993})") << "User::id"
                              << QVariant(qint64(9007199254740993));
    QTest::newRow("int as text") << QByteArray(R"({"isEachOther":"1"})") << "Friend::isEachOther" << QVariant(0);
    QTest::newRow("envelope in upper case") << QByteArray(R"({"SUCCESS":true})") << "Response::success" << QVariant(true);
    QTest::newRow("text that is a number") << QByteArray(R"({"text":5})") << "UploadChap::text" << QVariant("");
    // Elements that are no objects are not dropped: 3, {} and "x" each become a chapter with id 0,
    // so the list keeps its length of 4.
    QTest::newRow("list elements that are no objects")
        << QByteArray(R"({"uploadChaps":[{"chapId":4},3,{},"x"]})") << "UploadSub::chapIds"
        << QVariant(QVariantList{qint64(4), qint64(0), qint64(0), qint64(0)});
    QTest::newRow("list that is an object") << QByteArray(R"({"uploadChaps":{"chapId":4}})") << "UploadSub::chapIds"
                                            << QVariant(QVariantList());
    // userId wins when both are there, but a 0 in it counts as absent and userID is used instead.
    QTest::newRow("owner as userId") << QByteArray(R"({"userId":4,"userID":5})") << "PkRoom::userId" << QVariant(qint64(4));
    QTest::newRow("owner as userID") << QByteArray(R"({"userID":5})") << "PkRoom::userId" << QVariant(qint64(5));
    QTest::newRow("owner 0 then userID") << QByteArray(R"({"userId":0,"userID":5})") << "PkRoom::userId"
                                         << QVariant(qint64(5));
    QTest::newRow("lock as isLock") << QByteArray(R"({"isLock":true})") << "PkRoom::isLock" << QVariant(true);
    // Either key being true is enough, so a false isLock does not override lock. Each has to be a
    // real boolean, as the next row shows with 1.
    QTest::newRow("lock as lock") << QByteArray(R"({"isLock":false,"lock":true})") << "PkRoom::isLock" << QVariant(true);
    QTest::newRow("no lock") << QByteArray(R"({"lock":1})") << "PkRoom::isLock" << QVariant(false);
    QTest::newRow("ready") << QByteArray(R"({"ready":true})") << "PkUser::isReady" << QVariant(true);
    // Readiness comes from a boolean ready or from the exact text "true" in isReady, whichever
    // says yes.
    QTest::newRow("ready as text") << QByteArray(R"({"ready":false,"isReady":"true"})") << "PkUser::isReady"
                                   << QVariant(true);
    QTest::newRow("ready text is case-sensitive") << QByteArray(R"({"isReady":"True"})") << "PkUser::isReady"
                                                  << QVariant(false);
}

void TestRecords::read()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reader);
    QFETCH(QVariant, value);
    // A name missing from the table would give an empty std::function, and calling that throws.
    // The check turns a misspelt name into an ordinary failure.
    QVERIFY(readers().contains(reader));
    QCOMPARE(readers().value(reader)(object(json)), value);
}

void TestRecords::setKeepsTheSpelling()
{
    // A setter writes to the spelling already present and adds its own key only when there is
    // none, as with sign. Comparing the whole object proves that no second "name" or "QQ" appeared
    // beside the old keys.
    User user(object(R"({"NAME":"old","qq":"1"})"));
    user.setName("new");
    user.setQQ("2");
    user.setSign("s");
    QCOMPARE(user.getJson(), object(R"({"NAME":"new","qq":"2","sign":"s"})"));
    QCOMPARE(user.name(), QString("new"));
}

void TestRecords::datesRoundTrip()
{
    // The 123 milliseconds at the end would be lost if dates were kept in whole seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
    UploadChap chapter;
    chapter.setTextUpdatedAt(when);
    QCOMPARE(chapter.textUpdatedAt(), when);
    QCOMPARE(chapter.getJson().value("textUpdatedAt"), QJsonValue(qint64(1700000000123)));
    // The epoch start is a valid date, in local time like every date read.
    QVERIFY(chapter.updatedAt().isValid());
    QCOMPARE(chapter.updatedAt().toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
}

void TestRecords::pkRoomMembers()
{
    PkRoom room(object(R"({"id":3,"userList":[{"id":1,"count":10},{"id":2}]})"));
    QCOMPARE(room.userList().size(), 2);
    QCOMPARE(room.userList().at(0).count(), 10);

    // The cached list changes in place and travels with copies; the JSON follows only setUserList.
    room.userList()[1].setIsReady(true);
    const PkRoom copy = room;
    // Copied once more, so the change has to survive two copies without ever having been in the
    // JSON.
    QVERIFY(PkRoom(copy).userList().at(1).isReady());
    QVERIFY(!PkUser(room.getJson().value("userList").toArray().at(1).toObject()).isReady());
    // Looks like a no-op, but it is the step that writes the changed cache back to the JSON.
    room.setUserList(room.userList());
    // setIsReady() writes both forms that isReady() accepts, the boolean and the text.
    QCOMPARE(room.getJson().value("userList").toArray().at(1).toObject(),
             object(R"({"id":2,"ready":true,"isReady":"true"})"));

    // setUserList replaces the cache; members removed in place stay removed, also when
    // the last one goes, in the room and in its copies.
    room.setUserList({PkUser(object(R"({"id":9})"))});
    QCOMPARE(room.userList().size(), 1);
    // The JSON still holds member 9 at this point. An emptied cache must not be taken for one not
    // loaded yet, or the member would come back on the next read.
    room.userList().clear();
    QVERIFY(room.userList().isEmpty());
    QVERIFY(PkRoom(room).userList().isEmpty());
    // The same for a list whose first access is the removal itself: it is loaded from the JSON,
    // emptied, and must not be loaded again.
    PkRoom fresh(object(R"({"id":4,"userList":[{"id":1}]})"));
    fresh.userList().removeFirst();
    QVERIFY(fresh.userList().isEmpty());

    // Records travel in QVariant and queued signals.
    const QVariant variant = QVariant::fromValue(room);
    // The id is still 3, as replacing and clearing the members left the room's other fields alone.
    QCOMPARE(variant.value<PkRoom>().id(), qint64(3));
    QCOMPARE(QVariant::fromValue(TaskMsg(object(R"({"taskName":"签到"})"))).value<TaskMsg>().taskName(),
             QString::fromUtf8("签到"));
}

// Runs without an application object, as nothing here waits for events.
QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
