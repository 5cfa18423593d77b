/*
 * Checks that ChatContent parses its text into a PkRoom once and keeps handing out that same
 * object. Neither a change to the room nor a later setContent causes a new parse, while a copied
 * ChatContent builds a room of its own from the text.
 */
#include "service/pkrecords.h"
#include "store/chat/chatcontent.h"

#include <QTest>

class TestChatContentRoom : public QObject
{
    Q_OBJECT
private slots:
    void parsedOnce_data();
    void parsedOnce();
    void copyParsesItsOwn();
};

void TestChatContentRoom::parsedOnce_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qint64>("roomId");
    QTest::addColumn<QList<qint64>>("members"); // by typed count, highest first

    // Members 1 and 3 tie at 10 and keep their order from the JSON, after 30 and 20.
    QTest::newRow("room with members")
        << R"({"id":42,"pkMsg":"来拼字","userList":[{"id":1,"count":10},{"id":2,"count":30},)"
           R"({"id":3,"count":10},{"id":4,"count":20}]})"
        << qint64(42) << QList<qint64>{2, 4, 1, 3};
    QTest::newRow("room without members") << R"({"id":7})" << qint64(7) << QList<qint64>{};
    // Text that is no object still yields a room rather than null, with id 0 and no members.
    QTest::newRow("not a JSON object") << "[1,2]" << qint64(0) << QList<qint64>{};
    QTest::newRow("no text") << QString() << qint64(0) << QList<qint64>{};
}

void TestChatContentRoom::parsedOnce()
{
    QFETCH(QString, content);
    QFETCH(qint64, roomId);
    QFETCH(QList<qint64>, members);

    ChatContent chat;
    chat.setContent(content);
    PkRoom* room = chat.getPkRoom();
    QVERIFY(room);
    QCOMPARE(room->id(), roomId);
    QList<qint64> ids;
    for (const PkUser& user : room->userList()) {
        ids << user.id();
    }
    QCOMPARE(ids, members);

    // Later calls hand out the same room, changes included.
    room->setPkMsg(QStringLiteral("改过"));
    chat.setContent(QStringLiteral("{}"));
    QCOMPARE(chat.getPkRoom(), room);
    QCOMPARE(chat.getPkRoom()->pkMsg(), QStringLiteral("改过"));
}

void TestChatContentRoom::copyParsesItsOwn()
{
    ChatContent chat;
    chat.setContent(QStringLiteral(R"({"id":42})"));
    PkRoom* room = chat.getPkRoom();
    room->setPkMsg(QStringLiteral("改过"));
    ChatContent copy(chat, nullptr);
    QVERIFY(copy.getPkRoom() != room);
    QCOMPARE(copy.getPkRoom()->id(), qint64(42));
    // The edit stayed in the first room; the copy parsed the stored text, which has an id but no
    // message.
    QVERIFY(copy.getPkRoom()->pkMsg().isEmpty());
}

QTEST_GUILESS_MAIN(TestChatContentRoom)
#include "tst_chatcontentroom.moc"
