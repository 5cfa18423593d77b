/*
 * Tests the static PK helpers against a service double: rewards by finishing place, the count, the
 * chat list and the current room. What the tests check lives in PkUtil rather than in the test
 * object, so it outlasts a test function. For that reason cleanup closes the client and resets the
 * room after each test function and each data row. The double must be running and in use before
 * initDefault, which happens once, ahead of the tests.
 */
#include "servicedouble.h"

#include "pksession/pkutil.h"
#include "service/cloudutil.h"
#include "service/pkwebsocketclient.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"

#include <QSignalSpy>
#include <QTest>

class TestPkUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void reward_data();
    void reward();
    void countOnlyWithClient();
    void dividers_data();
    void dividers();
    void chatKeepsNewest();
    void stayingRoom_data();
    void stayingRoom();
    void sendWithoutSocket();

private:
    ServiceDouble service;
};

void TestPkUtil::initTestCase()
{
    QVERIFY(service.start());
    service.useAsService();
    CloudUtil::initDefault(QCoreApplication::instance());
}

// dividers expects exactly two entries after its first line in every row and never empties the
// chat itself, so these two calls must leave the chat empty along with the room.
void TestPkUtil::cleanup()
{
    PkUtil::closeNoticeWebsocket();
    PkUtil::resetPkRoom();
}

void TestPkUtil::reward_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<int>("players");
    QTest::addColumn<int>("tickets");
    QTest::addColumn<int>("experience");
    // place counts from 0. With five players the places earn 3, 2, 1 and 0 tickets, while with ten
    // players place 4 still earns 1 and place 5 none.
    QTest::newRow("alone") << 0 << 1 << 1 << 30;
    QTest::newRow("two, winner") << 0 << 2 << 1 << 30;
    QTest::newRow("two, second") << 1 << 2 << 0 << 20;
    QTest::newRow("three, winner") << 0 << 3 << 1 << 50;
    QTest::newRow("four, winner") << 0 << 4 << 1 << 50;
    QTest::newRow("four, second") << 1 << 4 << 1 << 30;
    QTest::newRow("four, third") << 2 << 4 << 0 << 20;
    QTest::newRow("five, winner") << 0 << 5 << 3 << 200;
    QTest::newRow("five, second") << 1 << 5 << 2 << 100;
    QTest::newRow("five, third") << 2 << 5 << 1 << 50;
    QTest::newRow("five, fourth") << 3 << 5 << 0 << 20;
    QTest::newRow("ten, fifth") << 4 << 10 << 1 << 30;
    QTest::newRow("ten, sixth") << 5 << 10 << 0 << 20;
    // Place 0 is no win here: without players it gets the lowest reward, 0 tickets and 20
    // experience.
    QTest::newRow("no players") << 0 << 0 << 0 << 20;
}

void TestPkUtil::reward()
{
    QFETCH(int, place);
    QFETCH(int, players);
    QFETCH(int, tickets);
    QFETCH(int, experience);
    QCOMPARE(PkUtil::getAddTickAndExpCount(place, players), std::make_pair(tickets, experience));
}

void TestPkUtil::countOnlyWithClient()
{
    PkUtil::addPkCount(5);
    QCOMPARE(PkUtil::pkCount(), 0);
    PkWebSocketClient* client = PkUtil::connectNoticeWebsocket();
    QVERIFY(client);
    QCOMPARE(PkUtil::getPkClient(), client);
    PkUtil::addPkCount(5);
    PkUtil::addPkCount(7);
    QCOMPARE(PkUtil::pkCount(), 12);

    // A new client replaces the old one, which is closed and deleted later.
    QPointer<PkWebSocketClient> old = client;
    // The old client still exists at this point, so the new one cannot share its address and the
    // comparison is meaningful.
    QVERIFY(PkUtil::connectNoticeWebsocket() != client);
    // The wait runs the event loop, which carries out the deferred deletion; the QPointer then
    // turns null.
    QTRY_VERIFY(!old);
    QCOMPARE(PkUtil::pkCount(), 12);

    // Closing keeps the 12 but stops the counting; resetPkRoom is what sets it back to 0.
    PkUtil::closeNoticeWebsocket();
    QVERIFY(!PkUtil::getPkClient());
    PkUtil::addPkCount(5);
    QCOMPARE(PkUtil::pkCount(), 12);
    PkUtil::resetPkRoom();
    QCOMPARE(PkUtil::pkCount(), 0);
}

void TestPkUtil::dividers_data()
{
    QTest::addColumn<int>("gapSeconds");
    QTest::addColumn<bool>("divided");
    QTest::newRow("10 s") << 10 << false;
    // The gap must exceed 180 s: exactly 180 adds no divider.
    QTest::newRow("180 s") << 180 << false;
    QTest::newRow("181 s") << 181 << true;
}

void TestPkUtil::dividers()
{
    QFETCH(int, gapSeconds);
    QFETCH(bool, divided);
    const QDateTime start = QDateTime::currentDateTime();
    PkUtil::appendChat(OneChat::Text, 7, "第一句", start);
    const PkUtil::ChatList& chat = PkUtil::getChatContents();
    QCOMPARE(chat.size(), 2);
    QCOMPARE(chat[0]->type(), qlonglong(OneChat::TimeDivider));
    QCOMPARE(chat[0]->userId(), 0);
    QCOMPARE(chat[1]->content(), QString("第一句"));
    QVERIFY(chat[1]->id().isNull());
    QCOMPARE(chat[1]->dialogId(), 0);

    PkUtil::appendChat(OneChat::Text, 8, "第二句", start.addSecs(gapSeconds));
    QCOMPARE(chat.size(), divided ? 4 : 3);
    QCOMPARE(chat.last()->userId(), 8);
    // At 181 s the list is divider, line, divider, line; at 180 s the entry before the last is the
    // first line itself.
    QCOMPARE(chat[chat.size() - 2]->type(), qlonglong(divided ? OneChat::TimeDivider : OneChat::Text));
}

void TestPkUtil::chatKeepsNewest()
{
    const QDateTime start = QDateTime::currentDateTime();
    // All lines share one time, so no second divider appears.
    for (int i = 0; i < 199; ++i) {
        PkUtil::appendChat(OneChat::Text, 7, QString::number(i), start);
    }
    // One divider and 199 lines fill the chat; the next line drops the oldest 50.
    PkUtil::ChatList& chat = PkUtil::getChatContents();
    QCOMPARE(chat.size(), 200);
    QCOMPARE(chat.last()->content(), QString("198"));
    PkUtil::appendChat(OneChat::Text, 7, "最新", start);
    QCOMPARE(chat.size(), 151);
    QCOMPARE(chat.first()->content(), QString("49"));
    QCOMPARE(chat.last()->content(), QString("最新"));
    PkUtil::resetChatContents();
    QVERIFY(chat.isEmpty());
}

void TestPkUtil::stayingRoom_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("staying");
    QTest::newRow("empty") << QJsonObject() << false;
    QTest::newRow("id 0") << QJsonObject{{"id", 0}, {"pkMsg", "x"}} << false;
    QTest::newRow("negative id") << QJsonObject{{"id", -3}} << false;
    QTest::newRow("room") << QJsonObject{{"id", 12}} << true;
}

void TestPkUtil::stayingRoom()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, staying);
    PkUtil::setPkRoom(PkRoom(json));
    QCOMPARE(PkUtil::isStayingRoom(), staying);
    // pkRoom() hands out the stored room itself, so setting a positive id makes any row count as
    // staying.
    PkUtil::pkRoom().setId(5);
    QVERIFY(PkUtil::isStayingRoom());
    PkUtil::resetPkRoom();
    QVERIFY(!PkUtil::isStayingRoom());
    QVERIFY(PkUtil::pkRoom().getJson().isEmpty());
}

void TestPkUtil::sendWithoutSocket()
{
    QVERIFY(!PkUtil::sendChat(OneChat::Text, "你好"));
    // A client still connecting has no valid socket either.
    PkUtil::connectNoticeWebsocket();
    QVERIFY(!PkUtil::sendChat(OneChat::Text, "你好"));
}

QTEST_MAIN(TestPkUtil)
#include "tst_pkutil.moc"
