/*
 * Fills an in-memory state with users, a book, social records and a room, saves it as JSON, loads
 * the file into a second state and compares the two, then checks that input which cannot be read
 * is refused. The main comparison sets one toJson() text against another, so a field that toJson()
 * leaves out would slip through it; the single values checked afterwards are read straight from
 * the loaded state. The tests share nothing and can run in either order.
 */
#include "doublestatefile.h"
#include "doublestate.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// The double's state file: what a double run for people keeps across restarts.
class TestDoubleStateFile : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip();
    void unreadableTextChangesNothing();
};

void TestDoubleStateFile::roundTrip()
{
    DoubleState state;
    const qint64 writer = state.addUser("writer@gavro.test", "secret", QJsonObject{{"name", "作者"}});
    const qint64 reader = state.addUser("reader@gavro.test", "secret");
    state.setMembership(writer, 3600 * 1000);
    const QString token = state.issueToken(writer);
    state.appMsgs.insert("window_version", QJsonObject{{"value", "10011"}});
    // The length of 8 keeps the zero byte and the byte after it. Taken as a plain C string, the
    // array would end before the zero, with 6 bytes.
    state.files.insert("img/head.png", QByteArray("\x89PNG\r\n\0\x01", 8));
    CloudBookCopy book;
    book.id = 40;
    book.userId = writer;
    book.name = "长篇";
    CloudVolumeCopy volume;
    volume.id = 41;
    volume.name = "第一卷";
    CloudChapterCopy chapter;
    chapter.id = 42;
    chapter.name = "第一章";
    chapter.text = "ZW5jb2RlZA==";
    // Needs more than 32 bits: a loader that narrowed it to int would change it and fail the JSON
    // comparison below.
    chapter.textUpdatedAt = 1700000000123;
    volume.chapters << chapter;
    book.volumes << volume;
    state.cloud.books.insert(book.id, book);
    state.social.follows[reader].insert(writer);
    state.social.signIns.insert(writer, DoubleSignIn{3, 1, 2});
    state.social.taskFinished[writer].insert(DoubleSocial::SIGN_IN_TASK, 99);
    state.social.addChat(reader, writer, 0, "你好");
    state.social.addNotice("维护通知");
    state.social.addLive(writer, "写了一章");
    state.social.writeRecords[writer] << QJsonObject{{"id", 1}, {"count", 500}};
    const QString scan = state.social.issueScanCode();
    state.social.scan(scan);
    state.social.emailCodes.insert("new@gavro.test", "123456");
    state.pkRooms.insert(100001, QJsonObject{{"id", 100001}, {"userList", QJsonArray{QJsonObject{{"id", writer}}}}});
    state.nextPkRoomId = 100002;

    const QByteArray json = DoubleStateFile::toJson(state);
    QTemporaryDir folder;
    const QString path = folder.filePath("state.json");
    QVERIFY(DoubleStateFile::save(state, path));
    // Masks the file's permissions down to two read bits; the empty set on the right means that
    // neither the group nor others may read it.
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    DoubleState loaded;
    QVERIFY(DoubleStateFile::load(loaded, path));

    QCOMPARE(DoubleStateFile::toJson(loaded), json);
    QCOMPARE(loaded.userOf(token), writer);
    QVERIFY(loaded.isMember(writer));
    QCOMPARE(loaded.cloud.books.value(40).volumes.first().chapters.first().text, QStringLiteral("ZW5jb2RlZA=="));
    QCOMPARE(loaded.social.chats.first().message.value("content").toString(), QStringLiteral("你好"));
    QCOMPARE(loaded.social.scans.value(scan).state, DoubleScan::Scanned);
    QCOMPARE(loaded.files.value("img/head.png"), state.files.value("img/head.png"));
    QCOMPARE(loaded.pkRooms.value(100001), state.pkRooms.value(100001));
    // Ids go on where they stopped.
    QCOMPARE(loaded.addUser("third@gavro.test", "secret"), reader + 1);
    // Adds a notice to both states and compares what the calls return, which agrees if the social
    // counter was kept too.
    QCOMPARE(loaded.social.addNotice("second"), state.social.addNotice("second"));
}

void TestDoubleStateFile::unreadableTextChangesNothing()
{
    DoubleState state;
    state.addUser("writer@gavro.test", "secret");
    QVERIFY(!DoubleStateFile::fromJson(state, "not json"));
    // This is valid JSON, so the version is what gets it refused. Had its empty user list been
    // taken, the count below would be 0.
    QVERIFY(!DoubleStateFile::fromJson(state, R"({"version": 99, "users": []})"));
    QCOMPARE(state.users.size(), 1);
    QTemporaryDir folder;
    QVERIFY(!DoubleStateFile::load(state, folder.filePath("missing.json")));
}

QTEST_GUILESS_MAIN(TestDoubleStateFile)
#include "tst_doublestatefile.moc"
