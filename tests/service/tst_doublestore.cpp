#include "doublestatefile.h"
#include "doublestore.h"
#include "replywait.h"

#include "service/cloudrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

// The ids of a structure reply: book, volumes and chapters.
QSet<qint64> idsOf(const UploadBook& book)
{
    QSet<qint64> ids{book.bookId()};
    for (const UploadSub& volume : book.uploadSubs()) {
        ids.insert(volume.subId());
        for (const UploadChap& chapter : volume.uploadChaps()) {
            ids.insert(chapter.chapId());
        }
    }
    return ids;
}

// A new book of one volume with three new chapters.
UploadBook newBook(const QString& name)
{
    QList<UploadChap> chapters;
    for (int i = 1; i <= 3; ++i) {
        UploadChap chapter;
        chapter.setChapName(QStringLiteral("第%1章").arg(i));
        chapter.setPosition(i);
        chapter.setUpdatedAt(QDateTime::currentDateTime());
        chapters << chapter;
    }
    UploadSub volume;
    volume.setSubName("第一卷");
    volume.setPosition(1);
    volume.setUpdatedAt(QDateTime::currentDateTime());
    volume.setUploadChaps(chapters);
    UploadBook book;
    book.setBookName(name);
    book.setUpdateAt(QDateTime::currentDateTime());
    book.setUploadSubs({volume});
    return book;
}

// The double run as its own program on a state folder, with the client pointed at it and
// signed in with its first demo account.
struct DoubleProgram {
    QProcess process;
    QStringList lines;

    bool start(const QString& folder)
    {
        startDoubleProgram(process, {"--state", folder, "--demo"});
        if (!readLines(process, lines, 6)) {
            return false;
        }
        const QStringList values = lines.first(4);
        for (const QString& line : values) {
            qputenv(qPrintable(line.section('=', 0, 0)), line.section('=', 1).toUtf8());
        }
        CloudUtil::initDefault(QCoreApplication::instance());
        const QStringList account = lines.at(4).section(": ", 1).split(' ');
        return waitReply<QJsonValue>([&account](auto c) { CloudUtil::login(account.value(0), account.value(1), c); }).ok;
    }
    void kill()
    {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

// The double's store: what a double run for people keeps across restarts and crashes.
class TestDoubleStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void unreadableStateChangesNothing();
    void killedRightAfterAnUploadKeepsItsIds();
    void earlierStateFileMovesIn();
};

void TestDoubleStore::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
}

void TestDoubleStore::roundTrip()
{
    DoubleState state;
    const qint64 writer = state.addUser("writer@gavro.test", "secret", QJsonObject{{"name", "作者"}});
    const qint64 reader = state.addUser("reader@gavro.test", "secret");
    state.setMembership(writer, 3600 * 1000);
    const QString token = state.issueToken(writer);
    state.appMsgs.insert("window_version", QJsonObject{{"value", "10011"}});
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
    state.social.emailCodes.insert("new@gavro.test", {"123456", 1700000000000});
    state.pkRooms.insert(100001, QJsonObject{{"id", 100001}, {"userList", QJsonArray{QJsonObject{{"id", writer}}}}});
    state.nextPkRoomId = 100002;

    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    DoubleStore store;
    QVERIFY(store.open(path));
    QVERIFY(!store.holdsState());
    const QString readerToken = state.issueToken(reader);
    QVERIFY(store.commit(state));
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // What a later commit removes or changes is gone from the file too.
    state.revokeToken(readerToken);
    state.cloud.books[40].volumes[0].chapters[0].text = "bmV3ZXI=";
    QVERIFY(store.commit(state));

    DoubleStore reopened;
    QVERIFY(reopened.open(path));
    QVERIFY(reopened.holdsState());
    DoubleState loaded;
    QVERIFY(reopened.load(loaded));
    QCOMPARE(DoubleStateFile::toObject(loaded), DoubleStateFile::toObject(state));
    QCOMPARE(loaded.userOf(token), writer);
    QVERIFY(loaded.isMember(writer));
    QCOMPARE(loaded.cloud.books.value(40).volumes.first().chapters.first().text, QStringLiteral("bmV3ZXI="));
    QCOMPARE(loaded.tokens.size(), 1);
    QVERIFY(loaded.users.value(writer).hasPassword(DoubleState::passwordDigest("secret")));
    QCOMPARE(loaded.social.chats.first().message.value("content").toString(), QStringLiteral("你好"));
    QCOMPARE(loaded.social.scans.value(scan).state, DoubleScan::Scanned);
    QCOMPARE(loaded.files.value("img/head.png"), state.files.value("img/head.png"));
    QCOMPARE(loaded.pkRooms.value(100001), state.pkRooms.value(100001));
    // Ids go on where they stopped.
    QCOMPARE(loaded.addUser("third@gavro.test", "secret"), reader + 1);
    QCOMPARE(loaded.social.addNotice("second"), state.social.addNotice("second"));
}

void TestDoubleStore::unreadableStateChangesNothing()
{
    DoubleState state;
    state.addUser("writer@gavro.test", "secret");
    QTemporaryDir folder;
    DoubleStore empty;
    QVERIFY(empty.open(folder.filePath("empty.sqlite")));
    QVERIFY(!empty.load(state));
    QVERIFY(!DoubleStateFile::fromObject(state, QJsonObject{{"version", 99}, {"users", QJsonArray()}}));
    QVERIFY(!DoubleStateFile::load(state, folder.filePath("missing.json")));
    QCOMPARE(state.users.size(), 1);
}

// The double answers an upload and dies at once: after a restart its next ids go on
// after the ones it answered, so another book never gets them.
void TestDoubleStore::killedRightAfterAnUploadKeepsItsIds()
{
    QTemporaryDir folder;
    DoubleProgram first;
    QVERIFY(first.start(folder.path()));
    QSet<qint64> firstIds;
    bool answered = false;
    CloudUtil::uploadBookMsg(newBook("第一本"), [&](const UploadBook& book, bool ok, const QString&) {
        if (ok) {
            firstIds = idsOf(book);
        }
        answered = true;
        first.process.kill();
    });
    QTRY_VERIFY(answered);
    first.process.waitForFinished();
    QCOMPARE(firstIds.size(), 5);

    DoubleProgram second;
    QVERIFY(second.start(folder.path()));
    const auto reply = waitReply<UploadBook>([](auto c) { CloudUtil::uploadBookMsg(newBook("第二本"), c); });
    second.kill();
    QVERIFY(reply.ok);
    QCOMPARE(idsOf(reply.value).size(), 5);
    QVERIFY(!idsOf(reply.value).intersects(firstIds));
}

// A state.json of an earlier double moves into the store once; its unsalted digest
// becomes a salted hash that still signs in.
void TestDoubleStore::earlierStateFileMovesIn()
{
    QTemporaryDir folder;
    const QJsonObject old{
        {"version", 1},
        {"nextUserId", 8},
        {"users", QJsonArray{QJsonObject{{"id", 7},
                                         {"email", "old@gavro.test"},
                                         {"passwordMd5", DoubleState::passwordDigest("old")},
                                         {"profile", QJsonObject{{"id", 7}, {"name", "老用户"}}}}}},
    };
    QFile file(folder.filePath("state.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(old).toJson());
    file.close();

    DoubleProgram program;
    QVERIFY(program.start(folder.path()));
    const auto login = waitReply<QJsonValue>([](auto c) { CloudUtil::login("old@gavro.test", "old", c); });
    program.kill();
    QVERIFY(login.ok);
    QCOMPARE(User(login.value.toObject()).name(), QStringLiteral("老用户"));
    QVERIFY(!QFile::exists(folder.filePath("state.json")));
    DoubleStore store;
    QVERIFY(store.open(folder.filePath("state.sqlite")));
    DoubleState state;
    QVERIFY(store.load(state));
    QVERIFY(state.users.value(7).passwordHash.size() == 64);
    QVERIFY(!QJsonDocument(DoubleStateFile::toObject(state)).toJson().contains(DoubleState::passwordDigest("old").toUtf8()));
}

QTEST_GUILESS_MAIN(TestDoubleStore)
#include "tst_doublestore.moc"
