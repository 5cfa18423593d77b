/*
 * Runs ChatManager, OneChat and ChatContent against SQLite files and checks both what the objects
 * answer and which rows they leave behind. For each test function and each data row, init opens a
 * manager on a new file; the tests act through it and the conversations it hands out, then read
 * the tables with rawSql, so that a right value in memory cannot hide a wrong one in the file.
 * Triggers that abort a statement provoke the failures, and a LogCapture alive during the call
 * collects what is logged.
 */
#include "store/chat/chatmanager.h"
#include "store/dbutil.h"
#include "storetest.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

namespace {

// The SQL text below repeats these ids as plain 1 and 5, as in the row seeded for the upgrade
// test, so a change here has to be made there too.
constexpr qlonglong OWNER = 1;
constexpr qlonglong PEER = 5;

// Gives a time in the form the text columns hold, such as 2024-01-01T00:00:00.000, so that it can
// be compared with a row down to the millisecond.
QString stored(const QDateTime& time)
{
    return time.toString(Qt::ISODateWithMs);
}

QStringList texts(const QList<QSharedPointer<ChatContent>>& contents)
{
    QStringList out;
    for (const QSharedPointer<ChatContent>& content : contents) {
        out << content->content();
    }
    return out;
}

QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i) {
        out << QStringLiteral("第%1条").arg(i);
    }
    return out;
}

} // namespace

// The data columns carry this enum in a QVariant, which needs a meta type. The macro has to stand
// at global scope and ahead of its first use.
Q_DECLARE_METATYPE(OneChat::ContentType)

class TestChat : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void newFileSchema();
    void upgradeFromVersion0();
    void conversations();
    void settersWriteOnChange();
    void deleteChat();
    void failuresAreLogged_data();
    void failuresAreLogged();
    void dividers_data();
    void dividers();
    void failedInsertStoresNothing_data();
    void failedInsertStoresNothing();
    void paging();
    void dividersStayWithTheirContent();

private:
    QString dialogRow(const QVariant& id, const QString& columns) const;

    QTemporaryDir dir;
    // Counts up over the whole run, so each call of init gets a file name that no earlier one had.
    int serial = 0;
    QString file;
    std::unique_ptr<ChatManager> chats;
};

void TestChat::init()
{
    // Turns Qt SQL warnings, such as the one about removing a connection still in use, into test
    // failures. Qt Test drops the pattern when a test function ends, so it has to be set again
    // each time.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QSql")));
    file = dir.filePath(QStringLiteral("chat%1.db").arg(++serial));
    chats.reset(new ChatManager(file));
}

void TestChat::cleanup()
{
    // The manager goes first, so that nothing it holds is still using a connection when the next
    // line removes it.
    chats.reset();
    DBUtil::removeDatabase(file);
}

// Reads columns of one conversation from the file, joined by '|' and with SQL NULL spelled NULL. A
// missing row gives an empty string, because value(0) does not fail on an empty list.
QString TestChat::dialogRow(const QVariant& id, const QString& columns) const
{
    return rawSql(file, QStringLiteral("select %1 from ChatDialog where id=%2").arg(columns, id.toString())).value(0);
}

void TestChat::newFileSchema()
{
    // Ordering by rowid lists the entries as they were created, each table before its indexes. The
    // filter leaves out DB_META, which is checked below. SQLite keeps the create text nearly as
    // written, so even a change in spacing fails here.
    QCOMPARE(rawSql(file, QStringLiteral("select type,name,sql from sqlite_master where tbl_name like 'Chat%' "
                                         "order by rowid")),
             (QStringList{
                 "table|ChatDialog|CREATE TABLE ChatDialog(id integer primary key autoincrement not null,"
                 "userId integer not null,toUserId integer not null,toUserName text,notReadCount integer not null,"
                 "lastContent text,updatedAt text not null,createdAt text not null)",
                 "index|userIdToUserId|CREATE UNIQUE INDEX userIdToUserId on ChatDialog(userId,toUserId)",
                 "table|ChatContent|CREATE TABLE ChatContent(id integer primary key autoincrement not null,"
                 "dialogId integer not null,userId integer not null,type integer not null,content text,"
                 "updatedAt text not null,createdAt text not null)",
                 "index|dialogId|CREATE INDEX dialogId on ChatContent(dialogId)",
                 "index|dialogIdCreatedAt|CREATE INDEX dialogIdCreatedAt on ChatContent(dialogId,createdAt)",
             }));
    QCOMPARE(rawSql(file, QStringLiteral("select name,value from DB_META order by name")),
             (QStringList{"ChatContent_VERSION|1", "ChatDialog_VERSION|0"}));
}

void TestChat::upgradeFromVersion0()
{
    // A file made before the paging index: both tables at version 0, with a message.
    chats.reset();
    // init has already made this file with the current schema. Its connections are closed before
    // it is deleted, or later statements could run on a connection to the deleted file.
    DBUtil::removeDatabase(file);
    QFile::remove(file);
    rawSql(file, QStringList{
                     "create table ChatDialog(id integer primary key autoincrement not null,userId integer not null,"
                     "toUserId integer not null,toUserName text,notReadCount integer not null,lastContent text,"
                     "updatedAt text not null,createdAt text not null)",
                     "create unique index userIdToUserId on ChatDialog(userId,toUserId)",
                     "create table ChatContent(id integer primary key autoincrement not null,dialogId integer not null,"
                     "userId integer not null,type integer not null,content text,updatedAt text not null,"
                     "createdAt text not null)",
                     "create index dialogId on ChatContent(dialogId)",
                     "create table DB_META(name text primary key not null,value text not null)",
                     "insert into DB_META values('ChatDialog_VERSION','0'),('ChatContent_VERSION','0')",
                     "insert into ChatDialog values(1,1,5,'甲',0,'你好','2024-01-01T00:00:00.000',"
                     "'2024-01-01T00:00:00.000')",
                     "insert into ChatContent values(1,1,5,0,'你好','2024-01-01T00:00:00.000',"
                     "'2024-01-01T00:00:00.000')",
                 });
    LogCapture log;
    chats.reset(new ChatManager(file));
    QCOMPARE(log.criticals(), QStringList());
    // The old file had dialogId already; dialogIdCreatedAt can only have come from the upgrade.
    QCOMPARE(rawSql(file, QStringLiteral("select name from sqlite_master where type='index' and tbl_name='ChatContent' "
                                         "order by name")),
             (QStringList{"dialogId", "dialogIdCreatedAt"}));
    QCOMPARE(rawSql(file, QStringLiteral("select name,value from DB_META order by name")),
             (QStringList{"ChatContent_VERSION|1", "ChatDialog_VERSION|0"}));
    const QList<QSharedPointer<OneChat>> list = chats->chatList(OWNER);
    // The seeded conversation and the system one that chatList adds when a user has none. The list
    // runs from newest to oldest activity, so the row from 2024 comes last.
    QCOMPARE(list.size(), 2);
    QCOMPARE(texts(list.last()->getChatContents(0, 30)), QStringList{"你好"});
}

void TestChat::conversations()
{
    const QList<QSharedPointer<OneChat>> first = chats->chatList(OWNER);
    QCOMPARE(first.size(), 1);
    const QSharedPointer<OneChat> notices = first.first();
    QCOMPARE(notices->toUserId(), 0);
    QCOMPARE(notices->toUserName(), QStringLiteral("系统消息"));
    QCOMPARE(notices->notReadCount(), 0);
    QVERIFY(notices->lastContent().isNull());
    QCOMPARE(notices->updatedAt(), notices->createdAt());
    // The null text is stored as SQL NULL and not as empty text. insertContent treats the two
    // differently when it decides on a divider.
    QCOMPARE(dialogRow(notices->id(), QStringLiteral("lastContent")), QStringLiteral("NULL"));
    QCOMPARE(chats->chatList(OWNER).size(), 1);

    QVERIFY(chats->createChat(OWNER, PEER, QStringLiteral("甲"), 2, QStringLiteral("你好")));
    QVERIFY(chats->createChat(OWNER, 6, QStringLiteral("乙"), 3, QStringLiteral("在吗")));
    QVERIFY(chats->createChat(2, PEER, QStringLiteral("甲"), 7, QString()));
    const QStringList before = rawSql(file, QStringLiteral("select * from ChatDialog order by id"));
    {
        LogCapture log;
        // The pair (userId,toUserId) is unique, so a second conversation between the same two
        // users is refused with a null result and one log line. User 2 could still open one with
        // the same peer above.
        QVERIFY(!chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QString()));
        QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ChatManager::appendChat:")), 1);
    }
    QCOMPARE(rawSql(file, QStringLiteral("select * from ChatDialog order by id")), before);

    // The rows were made within moments of each other, so fixed times make the order certain.
    // Peers were created as 0, 5, 6 but must be listed as 0, 6, 5, which shows the sorting by
    // updatedAt.
    rawSql(file, QStringList{
                     "update ChatDialog set updatedAt='2024-01-03T00:00:00.000' where toUserId=0",
                     "update ChatDialog set updatedAt='2024-01-01T00:00:00.000' where toUserId=5",
                     "update ChatDialog set updatedAt='2024-01-02T00:00:00.000' where toUserId=6",
                 });
    QStringList peers;
    for (const QSharedPointer<OneChat>& chat : chats->chatList(OWNER)) {
        peers << chat->toUserName();
    }
    QCOMPARE(peers, (QStringList{"系统消息", "乙", "甲"}));

    // The sum over one user's conversations, 0 + 2 + 3 for user 1. The 7 of user 2 stays out, and
    // a user without conversations gets 0.
    QCOMPARE(chats->noReadCount(OWNER), 5);
    QCOMPARE(chats->noReadCount(2), 7);
    QCOMPARE(chats->noReadCount(3), 0);
}

void TestChat::settersWriteOnChange()
{
    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 2, QStringLiteral("你好"));
    const QString updated = stored(chat->updatedAt());

    // An unchanged value writes nothing: the row changed behind its back stays so.
    rawSql(file, QStringLiteral("update ChatDialog set toUserName='背后'"));
    // The setters compare with the value held by the object and do not look at the row, which is
    // why they cannot notice the changed name.
    chat->setNotReadCount(2);
    chat->setToUserName(QStringLiteral("甲"));
    chat->setLastContent(QStringLiteral("你好"));
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("toUserName,notReadCount,updatedAt")), "背后|2|" + updated);

    // A change writes its own columns only: what another copy of the row wrote stays.
    chat->setNotReadCount(4);
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("toUserName,notReadCount,updatedAt")), "背后|4|" + updated);
    // A new peer name is not activity, so updatedAt stays put in the object and in the row. Only
    // the new last content further down moves it.
    chat->setToUserName(QStringLiteral("乙"));
    QCOMPARE(stored(chat->updatedAt()), updated);
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("toUserName,updatedAt")), "乙|" + updated);

    const QDateTime before = QDateTime::currentDateTime();
    chat->setLastContent(QStringLiteral("新消息"));
    QVERIFY(chat->updatedAt() >= before);
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("lastContent,updatedAt")), "新消息|" + stored(chat->updatedAt()));
    // A content stored through a stale copy of the conversation (a send failing after the
    // same user signed in again) keeps the unread count the live copy wrote.
    const QSharedPointer<OneChat> stale = chats->chatWith(OWNER, PEER, QString());
    // stale was read while the count was 4 and still holds that number. If storing a content
    // rewrote the whole row, the 7 would fall back to 4.
    chat->setNotReadCount(7);
    QVERIFY(!stale->insertContent(OWNER, QStringLiteral("发送失败"), OneChat::Toast, QDateTime()).isEmpty());
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("notReadCount,lastContent")), "7|发送失败");
}

void TestChat::deleteChat()
{
    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QString());
    const QSharedPointer<OneChat> other = chats->createChat(OWNER, 6, QStringLiteral("乙"), 0, QString());
    chat->insertContent(PEER, QStringLiteral("一"), OneChat::Text, QDateTime());
    chat->insertContent(OWNER, QStringLiteral("二"), OneChat::Text, QDateTime());
    other->insertContent(6, QStringLiteral("三"), OneChat::Text, QDateTime());

    QVERIFY(chats->deleteChat(chat->id().toLongLong()));
    QCOMPARE(rawSql(file, QStringLiteral("select toUserId from ChatDialog")), QStringList{"6"});
    // Type 0 is text. The filter leaves out the time divider that the first content of a
    // conversation brings with it.
    QCOMPARE(rawSql(file, QStringLiteral("select content from ChatContent where type=0")), QStringList{"三"});
    // Deleting an id that has no row counts as success.
    QVERIFY(chats->deleteChat(9999));
}

void TestChat::failuresAreLogged_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("critical");
    QTest::addColumn<QString>("dialogs"); // the conversation rows afterwards
    QTest::addColumn<int>("contents");    // the content rows afterwards

    const QString refuseDelete = QStringLiteral("create trigger refuse before delete on ChatDialog "
                                                "begin select raise(abort,'refused'); end");
    const QString refuseUpdate = QStringLiteral("create trigger refuse before update on ChatDialog "
                                                "begin select raise(abort,'refused'); end");
    // The contents have to be there afterwards even if they were deleted before the conversation
    // row was refused.
    QTest::newRow("deletion is one transaction") << refuseDelete << 0 << "ChatManager::deleteChat:" << "甲|0" << 2;
    QTest::newRow("unread count") << refuseUpdate << 1 << "OneChat::setNotReadCount:" << "甲|0" << 2;
    QTest::newRow("peer name") << refuseUpdate << 2 << "OneChat::setToUserName:" << "甲|0" << 2;
    QTest::newRow("last content") << refuseUpdate << 3 << "OneChat::setLastContent:" << "甲|0" << 2;
}

void TestChat::failuresAreLogged()
{
    QFETCH(QString, trigger);
    QFETCH(int, action);
    QFETCH(QString, critical);
    QFETCH(QString, dialogs);
    QFETCH(int, contents);

    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QString());
    // This has to come before the trigger, since storing a content also updates ChatDialog and the
    // update trigger would refuse that. The two rows are the divider of a first content and the
    // text itself.
    QCOMPARE(chat->insertContent(PEER, QStringLiteral("一"), OneChat::Text, QDateTime()).size(), 2);
    rawSql(file, trigger);
    LogCapture log;
    switch (action) {
    case 0:
        QVERIFY(!chats->deleteChat(chat->id().toLongLong()));
        break;
    case 1:
        chat->setNotReadCount(9);
        QCOMPARE(chat->notReadCount(), 9); // kept in memory
        break;
    case 2:
        chat->setToUserName(QStringLiteral("乙"));
        break;
    case 3:
        chat->setLastContent(QStringLiteral("新"));
        break;
    }
    QCOMPARE(log.count(QtCriticalMsg, critical), 1);
    QCOMPARE(rawSql(file, QStringLiteral("select toUserName,notReadCount from ChatDialog")), QStringList{dialogs});
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from ChatContent")).value(0).toInt(), contents);
}

// A content gets a time divider in front when the conversation has no last content yet, or when
// more than 180000 ms lie between its updatedAt and the content's time. A system notice gets none
// in either case. The last column is the content itself, except for an invitation, which the
// conversation list shows as a fixed phrase.
void TestChat::dividers_data()
{
    QTest::addColumn<QString>("lastContent"); // of the conversation before the call
    QTest::addColumn<bool>("timeGiven");
    QTest::addColumn<qint64>("gap"); // ms from the conversation's updatedAt to the content's time
    QTest::addColumn<OneChat::ContentType>("type");
    QTest::addColumn<bool>("divider");
    QTest::addColumn<QString>("listText"); // the conversation's lastContent afterwards

    const QString status = QStringLiteral("发送失败，网络错误");
    const QString invite = QStringLiteral("邀请您加入拼字房间");
    QTest::newRow("first content") << QString() << true << qint64(0) << OneChat::Text << true << status;
    // A plain "" becomes an empty string that is not null, unlike QString() above, so the
    // conversation counts as having a last content and a gap of 0 brings no divider.
    QTest::newRow("empty text counts as set") << "" << true << qint64(0) << OneChat::Text << false << status;
    QTest::newRow("exactly three minutes") << "旧" << true << qint64(180000) << OneChat::Text << false << status;
    QTest::newRow("just over three minutes") << "旧" << true << qint64(180001) << OneChat::Text << true << status;
    // The difference keeps its sign: a content ten minutes older than the last activity has a gap
    // of -600000 ms, which is not above the limit.
    QTest::newRow("older time") << "旧" << true << qint64(-600000) << OneChat::Text << false << status;
    QTest::newRow("no time means now") << "旧" << false << qint64(0) << OneChat::Text << false << status;
    QTest::newRow("notice in a new conversation") << QString() << true << qint64(0) << OneChat::SystemNotice << false
                                                  << status;
    QTest::newRow("notice after a gap") << "旧" << true << qint64(600000) << OneChat::SystemNotice << false << status;
    QTest::newRow("invitation") << "旧" << true << qint64(0) << OneChat::PkInvite << false << invite;
    QTest::newRow("first status line") << QString() << true << qint64(0) << OneChat::Toast << true << status;
}

void TestChat::dividers()
{
    QFETCH(QString, lastContent);
    QFETCH(bool, timeGiven);
    QFETCH(qint64, gap);
    QFETCH(OneChat::ContentType, type);
    QFETCH(bool, divider);
    QFETCH(QString, listText);

    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, lastContent);
    // Counted from updatedAt, so the gap is exact and does not depend on how fast the test runs.
    const QDateTime time = timeGiven ? chat->updatedAt().addMSecs(gap) : QDateTime();
    const QDateTime called = QDateTime::currentDateTime();
    const QString content = QStringLiteral("发送失败，网络错误");
    const QList<QSharedPointer<ChatContent>> rows = chat->insertContent(OWNER, content, type, time);

    QCOMPARE(rows.size(), divider ? 2 : 1);
    const QSharedPointer<ChatContent> last = rows.last();
    QCOMPARE(last->type(), qlonglong(type));
    QCOMPARE(last->content(), content);
    QCOMPARE(last->dialogId(), chat->id().toLongLong());
    QCOMPARE(last->userId(), OWNER);
    if (timeGiven) {
        QCOMPARE(last->createdAt(), time);
    } else {
        QVERIFY(last->createdAt() >= called && last->createdAt() <= QDateTime::currentDateTime());
    }
    if (divider) {
        QCOMPARE(rows[0]->type(), qlonglong(OneChat::TimeDivider));
        QVERIFY(rows[0]->content().isNull());
        QCOMPARE(rows[0]->createdAt(), last->createdAt());
        // Divider and content share one createdAt, so the lower id is what tells that the divider
        // comes first.
        QVERIFY(rows[0]->id().toLongLong() < last->id().toLongLong());
    }
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from ChatContent")).value(0).toInt(), rows.size());

    // The content is the conversation's newest: its line, and its activity time is when
    // the content was written, not when it was stored.
    QCOMPARE(chat->lastContent(), listText);
    // For the row with the older time this means that updatedAt moves ten minutes back.
    QCOMPARE(chat->updatedAt(), last->createdAt());
    QCOMPARE(dialogRow(chat->id(), QStringLiteral("lastContent,updatedAt")),
             listText + "|" + stored(chat->updatedAt()));
}

void TestChat::failedInsertStoresNothing_data()
{
    QTest::addColumn<QString>("trigger");
    // The condition lets the divider in and refuses only the text that follows it, so a divider
    // already inserted has to be rolled back.
    QTest::newRow("content refused") << QStringLiteral("create trigger refuse before insert on ChatContent "
                                                       "when new.type=0 begin select raise(abort,'refused'); end");
    // Here the content rows are accepted and only the update of the conversation fails; they must
    // not stay in the file without it.
    QTest::newRow("conversation save refused") << QStringLiteral("create trigger refuse before update on ChatDialog "
                                                                 "begin select raise(abort,'refused'); end");
}

void TestChat::failedInsertStoresNothing()
{
    QFETCH(QString, trigger);
    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QString());
    const QDateTime updated = chat->updatedAt();
    rawSql(file, trigger);
    LogCapture log;
    QVERIFY(chat->insertContent(PEER, QStringLiteral("你好"), OneChat::Text, QDateTime()).isEmpty());
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("OneChat::insertContent: \"refused")), 1);
    QCOMPARE(rawSql(file, QStringLiteral("select count(*) from ChatContent")), QStringList{"0"});
    // The object has to stay as it was, too. If it kept the refused text, the next content would
    // no longer count as the first and would lose its divider.
    QVERIFY(chat->lastContent().isNull());
    QCOMPARE(chat->updatedAt(), updated);
}

void TestChat::paging()
{
    // A last content that is not null and steps of one second keep dividers away, so each call
    // stores one row and the numbers of rows and messages agree.
    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QStringLiteral("旧"));
    const QDateTime base = chat->updatedAt();
    QList<QDateTime> times;
    for (int i = 1; i <= 45; ++i) {
        times << base.addMSecs(i * 1000);
        QCOMPARE(chat->insertContent(i % 2 ? PEER : OWNER, QStringLiteral("第%1条").arg(i), OneChat::Text, times.last())
                     .size(),
                 1);
    }
    // The offset counts back from the newest content, while a page itself runs from old to new.
    // With 45 rows, offset 0 gives 16 to 45, offset 30 gives the 15 that remain, and offset 45
    // gives nothing.
    QCOMPARE(texts(chat->getChatContents(0, 30)), numbered(16, 45));
    QCOMPARE(texts(chat->getChatContents(30, 30)), numbered(1, 15));
    QVERIFY(chat->getChatContents(45, 30).isEmpty());
    QCOMPARE(texts(chat->getChatContents(QDateTime())), numbered(1, 45));
    // times[39] is the time of message 40, which is left out: only contents later than the given
    // time are returned, so the first is 41.
    QCOMPARE(texts(chat->getChatContents(times[39])), numbered(41, 45));

    // Another conversation's contents stay out.
    const QSharedPointer<OneChat> other = chats->createChat(OWNER, 6, QStringLiteral("乙"), 0, QString());
    other->insertContent(6, QStringLiteral("别处"), OneChat::Text, QDateTime());
    QCOMPARE(chat->getChatContents(QDateTime()).size(), 45);
    // The empty entry is the divider of that conversation's first content; dividers take up places
    // in a page like other contents.
    QCOMPARE(texts(other->getChatContents(0, 30)), (QStringList{QString(), "别处"}));
}

void TestChat::dividersStayWithTheirContent()
{
    // Every content comes more than three minutes after the last activity: each has a
    // divider sharing its time.
    const QSharedPointer<OneChat> chat = chats->createChat(OWNER, PEER, QStringLiteral("甲"), 0, QString());
    const QDateTime base = chat->updatedAt();
    // Each stored content becomes the last activity, so every step is 200 s against a limit of 180
    // s. The 16 contents and their dividers make 32 rows.
    for (int i = 1; i <= 16; ++i) {
        QCOMPARE(chat->insertContent(PEER, QStringLiteral("第%1条").arg(i), OneChat::Text, base.addSecs(i * 200)).size(),
                 2);
    }
    const QList<QSharedPointer<ChatContent>> all = chat->getChatContents(QDateTime());
    QCOMPARE(all.size(), 32);
    // Pages of an odd size cut between each divider and its content.
    QList<QSharedPointer<ChatContent>> paged;
    // Offsets 0, 3 and so on up to 30 cover the 32 rows, with two rows on the last page. Offset 33
    // is empty and ends the loop.
    for (int offset = 0;; offset += 3) {
        const QList<QSharedPointer<ChatContent>> page = chat->getChatContents(offset, 3);
        if (page.isEmpty()) {
            break;
        }
        // Each page is older than the ones read before it, so it goes in front.
        paged = page + paged;
    }
    // A divider and its text tie on createdAt. Without a fixed order for ties, two queries could
    // sort them differently, and a pair cut by a page edge could lose one row and repeat the
    // other.
    QCOMPARE(texts(paged), texts(all));
    // The dividers all have the same null content, so only the ids prove that each one came back
    // in its own place.
    for (int i = 0; i < all.size(); i += 2) {
        QCOMPARE(all[i]->type(), qlonglong(OneChat::TimeDivider));
        QCOMPARE(all[i + 1]->type(), qlonglong(OneChat::Text));
        QCOMPARE(all[i]->createdAt(), all[i + 1]->createdAt());
        QCOMPARE(paged[i]->id(), all[i]->id());
        QCOMPARE(paged[i + 1]->id(), all[i + 1]->id());
    }
}

QTEST_MAIN(TestChat)
#include "tst_chat.moc"
