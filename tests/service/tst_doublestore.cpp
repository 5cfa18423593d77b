/*
 * Checks what survives a restart of the double, at two levels. Some tests commit a state to an
 * SQLite file through DoubleStore and load it into another state; others start the double as a
 * separate process on a temporary folder, talk to it through CloudUtil, kill it and start it again
 * on the same folder or open its file directly. States built from JSON objects stand for what
 * earlier runs kept, so that the moving of old ids and the filling in of absent fields can be
 * followed. A process must have ended before the next one starts on its folder.
 */
#include "doublestatefile.h"
#include "doublestore.h"
#include "replywait.h"

#include "service/cloudrecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// The ids of a structure reply: book, volumes and chapters.
QSet<qint64> idsOf(const UploadBook& book)
{
    // A set drops repeated ids, so its size also tells whether they differ: newBook() gives 1 book
    // + 1 volume + 3 chapters, and callers expect exactly 5.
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
    // No id is set on the book, the volume or the chapters, so the ids a caller finds in the reply
    // are those the double gave out.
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
        // The same folder passed to a later process makes it take up the state the earlier one
        // left there.
        startDoubleProgram(process, {"--state", folder, "--demo"});
        // Six lines are needed before anything is indexed: the first three are compared as
        // addresses by portsKeptAcrossRuns(), and those at 4 and 5 name the demo accounts.
        if (!readLines(process, lines, 6)) {
            return false;
        }
        useDoubleProgram(lines);
        const QStringList account = lines.at(4).section(": ", 1).split(' ');
        // Signing in shows that the process answers at the address just set, and leaves the client
        // with a token for the uploads that follow.
        return waitReply<QJsonValue>([&account](auto c) { CloudUtil::login(account.value(0), account.value(1), c); }).ok;
    }
    void kill()
    {
        // On Unix this is SIGKILL, so the process gets no chance to save on its way out: what a
        // later start finds had been written before.
        process.kill();
        // Waits for the end, so that the port and the database file are released before another
        // process or store uses them.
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
    void storedUserIdsMoveAboveTheReservedOnes();
    void userIdsHaveSixDigits();
    void accountsKeptFromBeforeTicketsHoldANewAccounts();
    void portsKeptAcrossRuns();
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
    // Ids up to this bound are moved when a state of the earlier version is loaded; a new account
    // has to start above it.
    QVERIFY(writer > DoubleState::LAST_RESERVED_ID);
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
    // Opening creates an empty store, which must be told apart from one that holds a state with
    // nothing in it.
    QVERIFY(!store.holdsState());
    // Issued before the first commit so that the file holds this token once; the second commit
    // then has a row to remove, not merely one to leave out.
    const QString readerToken = state.issueToken(reader);
    QVERIFY(store.commit(state));
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // What a later commit removes or changes is gone from the file too.
    state.revokeToken(readerToken);
    // Changes a chapter deep inside a book that is already stored: a commit that looked at new
    // books alone would leave the old text in the file.
    state.cloud.books[40].volumes[0].chapters[0].text = "bmV3ZXI=";
    QVERIFY(store.commit(state));

    // The first store is still open here, so what this one reads reached the file through commit()
    // and not through closing.
    DoubleStore reopened;
    QVERIFY(reopened.open(path));
    QVERIFY(reopened.holdsState());
    DoubleState loaded;
    QVERIFY(reopened.load(loaded));
    // Compared before the calls at the end of the test, which change both states.
    QCOMPARE(DoubleStateFile::toObject(loaded), DoubleStateFile::toObject(state));
    QCOMPARE(loaded.userOf(token), writer);
    QVERIFY(loaded.isMember(writer));
    QCOMPARE(loaded.cloud.books.value(40).volumes.first().chapters.first().text, QStringLiteral("bmV3ZXI="));
    // Two tokens were committed and the reader's was revoked, so the writer's is the one left.
    QCOMPARE(loaded.tokens.size(), 1);
    // Goes through hasPassword() because the kept form is a salted hash: comparing it with the
    // digest directly would not match.
    QVERIFY(loaded.users.value(writer).hasPassword(DoubleState::passwordDigest("secret")));
    QCOMPARE(loaded.social.chats.first().message.value("content").toString(), QStringLiteral("你好"));
    QCOMPARE(loaded.social.scans.value(scan).state, DoubleScan::Scanned);
    QCOMPARE(loaded.files.value("img/head.png"), state.files.value("img/head.png"));
    QCOMPARE(loaded.pkRooms.value(100001), state.pkRooms.value(100001));
    // Ids go on where they stopped.
    QCOMPARE(loaded.addUser("third@gavro.test", "secret"), reader + 1);
    // Both states add a notice; equal results show that the loaded one goes on from the same
    // social counter.
    QCOMPARE(loaded.social.addNotice("second"), state.social.addNotice("second"));
}

void TestDoubleStore::unreadableStateChangesNothing()
{
    DoubleState state;
    state.addUser("writer@gavro.test", "secret");
    QTemporaryDir folder;
    // Opened but never committed to, so load() has nothing to read and must return false without
    // clearing the user added above.
    DoubleStore empty;
    QVERIFY(empty.open(folder.filePath("empty.sqlite")));
    QVERIFY(!empty.load(state));
    // The object is well formed but of an unknown version. Its empty user list would bring the
    // count below to 0 if it were applied before the version was checked.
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
    // The reply is handled inside the callback so that the kill follows the answer at once,
    // leaving the double no idle moment in which to write. What it answered must therefore already
    // be on disk.
    CloudUtil::uploadBookMsg(newBook("第一本"), [&](const UploadBook& book, bool ok, const QString&) {
        if (ok) {
            firstIds = idsOf(book);
        }
        // Set on failure too, so that the wait below ends; the empty id set then fails the size
        // check instead.
        answered = true;
        first.process.kill();
    });
    QTRY_VERIFY(answered);
    // The callback only sent the kill. The process has to be gone before the second one opens the
    // same folder.
    first.process.waitForFinished();
    QCOMPARE(firstIds.size(), 5);

    DoubleProgram second;
    QVERIFY(second.start(folder.path()));
    const auto reply = waitReply<UploadBook>([](auto c) { CloudUtil::uploadBookMsg(newBook("第二本"), c); });
    // Stopped before the checks, because a failing QVERIFY returns from the function at once and
    // would skip a kill placed after it.
    second.kill();
    QVERIFY(reply.ok);
    // Five here as well: an empty set would share nothing with the first ids and make the next
    // check pass for no reason.
    QCOMPARE(idsOf(reply.value).size(), 5);
    QVERIFY(!idsOf(reply.value).intersects(firstIds));
}

// A state.json of an earlier double moves into the store once; its unsalted digest
// becomes a salted hash that still signs in.
void TestDoubleStore::earlierStateFileMovesIn()
{
    QTemporaryDir folder;
    // Version 1 with an id of 7 and a bare digest under "passwordMd5": loading has to move the id
    // and replace the digest in the same pass.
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
    // start() signs in with a demo account, so the demo accounts exist beside the one that came
    // from the file.
    QVERIFY(program.start(folder.path()));
    const auto login = waitReply<QJsonValue>([](auto c) { CloudUtil::login("old@gavro.test", "old", c); });
    program.kill();
    QVERIFY(login.ok);
    QCOMPARE(User(login.value.toObject()).name(), QStringLiteral("老用户"));
    // The move adds the bound to the old id, 7 here, and the profile sent to the client carries
    // the new id as well.
    QCOMPARE(User(login.value.toObject()).id(), 7 + DoubleState::LAST_RESERVED_ID);
    // With the old file gone, a later start cannot bring its contents in a second time over newer
    // ones.
    QVERIFY(!QFile::exists(folder.filePath("state.json")));
    DoubleStore store;
    QVERIFY(store.open(folder.filePath("state.sqlite")));
    DoubleState state;
    QVERIFY(store.load(state));
    QVERIFY(state.users.value(7 + DoubleState::LAST_RESERVED_ID).passwordHash.size() == 64);
    // Searches the whole serialised state, so the old digest may not linger under another key
    // either.
    QVERIFY(!QJsonDocument(DoubleStateFile::toObject(state)).toJson().contains(DoubleState::passwordDigest("old").toUtf8()));
}

// A state kept while user ids started at 1 (the demo accounts had 1 and 2, which the
// program takes for the service's own) has them moved above the reserved ones once,
// wherever it names a user, and the file keeps the moved state.
void TestDoubleStore::storedUserIdsMoveAboveTheReservedOnes()
{
    // The id stands both at the top and inside the profile, and the address keeps the old number:
    // \"writer2\" still names the account after its id has moved, which the checks below use.
    const auto user = [](qint64 id) {
        return QJsonObject{
            {"id", id}, {"email", QStringLiteral("writer%1@gavro.test").arg(id)}, {"profile", QJsonObject{{"id", id}}}};
    };
    const QJsonObject chat{{"id", 5}, {"type", 0}, {"thisUserId", 1}, {"toUserId", 2}, {"content", "你好"}};
    const QJsonObject chapter{{"id", 42}, {"name", "第一章"}, {"text", "ZW5jb2RlZA=="}};
    const QJsonObject volume{{"id", 41}, {"chapters", QJsonArray{chapter}}};
    const QJsonObject book{{"id", 40}, {"userId", 2}, {"volumes", QJsonArray{volume}}};
    const QJsonObject room{
        {"id", 100001}, {"userId", 1}, {"userList", QJsonArray{QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}}}};
    // User ids appear here as object keys, as array items and as fields, and each place needs its
    // own handling. The other numbers are no user ids and must stay: in "taskFinished" the outer
    // "1" is a user while the inner "1" is a task, and in "writeRecords" the id 1 is the record's.
    const QJsonObject social{
        {"nextId", 10},
        {"scans", QJsonObject{{"c0de", QJsonObject{{"state", 2}, {"userId", 1}}}}},
        {"follows", QJsonObject{{"1", QJsonArray{2}}}},
        {"signIns", QJsonObject{{"2", QJsonObject{{"days", 3}}}}},
        {"taskFinished", QJsonObject{{"1", QJsonObject{{"1", 99}}}}},
        {"writeRecords", QJsonObject{{"1", QJsonArray{QJsonObject{{"id", 1}, {"count", 500}}}}}},
        {"lives", QJsonObject{{"2", QJsonArray{QJsonObject{{"id", 6}, {"userId", 2}, {"text", "写了一章"}}}}}},
        {"notices", QJsonArray{QJsonObject{{"id", 7}, {"userId", 0}}, QJsonObject{{"id", 8}, {"userId", 2}}}},
        {"chats", QJsonArray{QJsonObject{{"message", chat}, {"read", false}}}},
    };
    // The state as an earlier double kept it: written as it is, then marked as of the
    // earlier version in the file.
    DoubleState kept;
    // Given as version 2, the object is taken with ids 1 and 2 unchanged; as version 1 they would
    // be moved right here and the store would never hold them.
    QVERIFY(DoubleStateFile::fromObject(kept, QJsonObject{
                                                  {"version", 2},
                                                  {"nextUserId", 3},
                                                  {"users", QJsonArray{user(1), user(2)}},
                                                  {"tokens", QJsonObject{{"t1", 1}}},
                                                  {"cloud", QJsonObject{{"nextId", 50}, {"books", QJsonArray{book}}}},
                                                  {"social", social},
                                                  {"pkRooms", QJsonObject{{"100001", room}}},
                                              }));
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    {
        // The block ends this store before the file is edited through another connection.
        DoubleStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.commit(kept));
    }
    // Runs one statement on a connection of its own and returns the first column of the first row,
    // or an invalid QVariant if there is no row, as for the UPDATE below.
    const auto query = [&path](const QString& sql) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "look");
        db.setDatabaseName(path);
        QVariant result;
        if (db.open()) {
            // Lives inside this block so that it is destroyed before the connection is removed.
            QSqlQuery run(sql, db);
            result = run.next() ? run.value(0) : QVariant();
        }
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so the handle
        // is emptied first; the name "look" is then free for the next call.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("look");
        return result;
    };
    // Works on the stored text, so it depends on compact JSON with no space after the colon. If
    // the text did not match, nothing would change and the moved ids expected below would be
    // missing.
    query(R"(UPDATE record SET value = replace(value, '"version":2', '"version":1') WHERE kind = 'state')");
    {
        DoubleStore store;
        QVERIFY(store.open(path));
        DoubleState loaded;
        // Loading moves the ids in memory; the commit after it is what brings the moved state into
        // the file.
        QVERIFY(store.load(loaded));
        QVERIFY(store.commit(loaded));
    }
    // The rows under the old ids must be gone, not just joined by new ones, or the next load would
    // find four users.
    QCOMPARE(query("SELECT count(*) FROM record WHERE kind = 'user' AND key IN ('1', '2')").toInt(), 0);
    // The version in the file is 2 again, so the load below does not add the bound a second time:
    // user 1 stays at 1 + by and does not become 1 + 2 * by.
    QVERIFY(query("SELECT value FROM record WHERE kind = 'state'").toByteArray().contains(R"("version":2)"));

    DoubleStore store;
    QVERIFY(store.open(path));
    DoubleState state;
    QVERIFY(store.load(state));
    const qint64 by = DoubleState::LAST_RESERVED_ID;
    // The outer parentheses keep the comma within the braces from splitting the macro's arguments.
    QCOMPARE(state.users.keys(), (QList<qint64>{1 + by, 2 + by}));
    QCOMPARE(state.users.value(2 + by).profile.value("id").toInteger(), 2 + by);
    QCOMPARE(state.users.value(2 + by).email, QString("writer2@gavro.test"));
    QCOMPARE(state.userOf("t1"), 1 + by);
    QCOMPARE(state.cloud.books.value(40).userId, 2 + by);
    QCOMPARE(state.cloud.books.value(40).volumes.first().chapters.first().text, QString("ZW5jb2RlZA=="));
    QCOMPARE(state.social.scans.value("c0de").userId, 1 + by);
    // Both sides of a follow move: the follower is the key and the followed user is in the set.
    QCOMPARE(state.social.follows.value(1 + by), QSet<qint64>{2 + by});
    QCOMPARE(state.social.signIns.value(2 + by).days, qint64(3));
    // The outer key moved, but the task's key is still 1 and its value still 99.
    QCOMPARE(state.social.taskFinished.value(1 + by).value(1), qint64(99));
    QCOMPARE(state.social.writeRecords.value(1 + by).size(), qsizetype(1));
    QCOMPARE(state.social.lives.value(2 + by).first().value("userId").toInteger(), 2 + by);
    // A userId of 0 names no user and stays 0. Adding the bound to it would address the notice to
    // an account that does not exist; the next one, with 2, does move.
    QCOMPARE(state.social.notices.at(0).value("userId").toInteger(), 0);
    QCOMPARE(state.social.notices.at(1).value("userId").toInteger(), 2 + by);
    QCOMPARE(state.social.chats.first().message.value("thisUserId").toInteger(), 1 + by);
    QCOMPARE(state.social.chats.first().message.value("toUserId").toInteger(), 2 + by);
    const QJsonObject movedRoom = state.pkRooms.value(100001);
    QCOMPARE(movedRoom.value("userId").toInteger(), 1 + by);
    QCOMPARE(movedRoom.value("userList").toArray().at(1).toObject().value("id").toInteger(), 2 + by);
    // The next account gets six digits.
    QVERIFY(state.addUser("third@gavro.test", "pw") >= DoubleState::FIRST_USER_ID);
}

// The program finds a user by an id of six to ten digits: the demo accounts of a new state
// and every account made from then on get such ids. A state kept with five-digit ids keeps
// them (the program files those users' books, chats and records under them); its next
// accounts get six digits.
void TestDoubleStore::userIdsHaveSixDigits()
{
    // Counts decimal digits: 99999 has five and fails, 100000 has six and passes.
    const auto findable = [](qint64 id) { return QString::number(id).size() >= 6 && QString::number(id).size() <= 10; };
    QTemporaryDir folder;
    DoubleProgram program;
    QVERIFY(program.start(folder.path()));
    QList<qint64> demoIds;
    // Takes the two account lines at 4 and 5 and splits them as DoubleProgram::start() does.
    for (const QString& line : program.lines.mid(4, 2)) {
        const QStringList account = line.section(": ", 1).split(' ');
        const auto login = waitReply<QJsonValue>([&account](auto c) { CloudUtil::login(account.value(0), account.value(1), c); });
        QVERIFY2(login.ok, qPrintable(login.message));
        demoIds << User(login.value.toObject()).id();
    }
    // The ids are checked after the process has stopped, since a failed check would leave the
    // function.
    program.kill();
    QCOMPARE(demoIds.size(), 2);
    for (const qint64 id : std::as_const(demoIds)) {
        QVERIFY2(findable(id), qPrintable(QString::number(id)));
    }
    // A state that never went through a file: its very first id must already be long enough.
    DoubleState fresh;
    QVERIFY(findable(fresh.addUser("new@gavro.test", "pw")));

    const auto user = [](qint64 id) {
        return QJsonObject{{"id", id}, {"email", QStringLiteral("writer%1@gavro.test").arg(id)}, {"profile", QJsonObject{{"id", id}}}};
    };
    DoubleState kept;
    // Version 2, so loading does not move the ids: 10001 and 10002 have five digits and stay as
    // they are, token included.
    QVERIFY(DoubleStateFile::fromObject(kept, QJsonObject{{"version", 2},
                                                          {"nextUserId", 10003},
                                                          {"users", QJsonArray{user(10001), user(10002)}},
                                                          {"tokens", QJsonObject{{"t1", 10001}}}}));
    const QString path = folder.filePath("kept.sqlite");
    {
        DoubleStore store;
        QVERIFY(store.open(path));
        QVERIFY(store.commit(kept));
    }
    DoubleStore store;
    QVERIFY(store.open(path));
    DoubleState loaded;
    QVERIFY(store.load(loaded));
    QCOMPARE(loaded.users.keys(), (QList<qint64>{10001, 10002}));
    QCOMPARE(loaded.userOf("t1"), qint64(10001));
    // The kept counter stood at 10003, which has five digits, so the next id has to jump ahead to
    // six.
    const qint64 next = loaded.addUser("third@gavro.test", "pw");
    QVERIFY2(findable(next), qPrintable(QString::number(next)));
    QVERIFY(store.commit(loaded));
    DoubleState again;
    QVERIFY(store.load(again));
    // Shows that the raised counter was committed: from the old 10003 alone the next id would not
    // follow the one just given out.
    QCOMPARE(again.addUser("fourth@gavro.test", "pw"), next + 1);
}

// An account kept from before room tickets holds what a new account starts with; a count
// kept, none included, stays.
void TestDoubleStore::accountsKeptFromBeforeTicketsHoldANewAccounts()
{
    // Ids just above the reserved ones, so that the move of old ids plays no part in this test.
    const qint64 before = DoubleState::LAST_RESERVED_ID + 1;
    const qint64 spent = before + 1;
    DoubleState state;
    QVERIFY(DoubleStateFile::fromObject(
        state, QJsonObject{{"version", 2},
                           {"nextUserId", spent + 1},
                           {"users", QJsonArray{QJsonObject{{"id", before}, {"profile", QJsonObject{{"id", before}}}},
                                                QJsonObject{{"id", spent},
                                                            {"profile", QJsonObject{{"id", spent}, {"pkTicketCount", 0}}}}}}}));
    // This profile had no count at all. A missing value also reads as 0 through toInteger(), so
    // the loader has to look at whether the key is there, not at the number.
    QCOMPARE(state.users.value(before).profile.value("pkTicketCount").toInteger(), DoubleState::NEW_ACCOUNT_TICKETS);
    // A stored 0 means the tickets were spent; filling it up would hand them out again at each
    // load.
    QCOMPARE(state.users.value(spent).profile.value("pkTicketCount").toInteger(), qint64(0));
}

// A second copy of the program started with the addresses printed earlier finds the
// double again after it restarts; a port someone took meanwhile is replaced.
void TestDoubleStore::portsKeptAcrossRuns()
{
    QTemporaryDir folder;
    DoubleProgram first;
    QVERIFY(first.start(folder.path()));
    // The ports have to be free again before the second process can ask for them.
    first.kill();
    DoubleProgram second;
    QVERIFY(second.start(folder.path()));
    second.kill();
    // Equal lines mean that all three addresses, ports included, were kept from the first run.
    QCOMPARE(second.lines.first(3), first.lines.first(3));

    QTcpServer squatter;
    QVERIFY(squatter.listen(QHostAddress::LocalHost, quint16(QUrl(first.lines.first().section('=', 1)).port())));
    DoubleProgram third;
    // It signs in: the double answers on its new port.
    QVERIFY(third.start(folder.path()));
    third.kill();
    QVERIFY(third.lines.first() != first.lines.first());
    // The replaced port must not disturb the others: the second and third addresses are the same
    // as in the first run.
    QCOMPARE(third.lines.mid(1, 2), first.lines.mid(1, 2));
}

QTEST_GUILESS_MAIN(TestDoubleStore)
#include "tst_doublestore.moc"
