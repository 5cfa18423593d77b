/*
 * Drives a chat page against a service double from both ends. The signed-in user acts through the
 * page, while the peer acts through form posts with its own token, a web socket or pushes sent by
 * the double. Results are read from the page's model, the stored conversation and the chats the
 * double kept. init() makes two new users for each test, so conversations do not mix, and
 * cleanup() undoes the faults and the service address set by makeSendEnd(). Replies and pushes
 * need the event loop, so checks on them wait, while checks on immediate effects do not.
 */
#include "socialtest.h"

#include "core/logfile.h"
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "chat/chatinputwidget.h"
#include "social/chatpage.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "tests/shell/shelltest.h"

#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWebSocket>

using namespace SocialTest;

// A chat page on the messages page of a signed-in user (over the user's message centre),
// against the service double.
class TestChatPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoUsersChat();
    void failedSendAddsStatusLine_data();
    void failedSendAddsStatusLine();
    void failedSendAfterPageWent_data();
    void failedSendAfterPageWent();
    void pagingLongConversation();
    void pushWithEarlierTimeShows();
    void pagingAfterLatePush();
    void noticesHaveNoInput();
    void joinFromInvitation();
    void unknownPeerToast();

private:
    // A service reply's cap and a request's time-out (no data moving), in this test.
    static constexpr qint64 MAX_BYTES = 256 * 1024;
    static constexpr int TIMEOUT_MS = 5000;

    ChatPage* open(qint64 peer, const QString& name = QString());
    // Makes the next chat send end as outcome tells (see failedSendAddsStatusLine_data);
    // elsewhere is a second double for the sends that never reach this one.
    bool makeSendEnd(const QString& outcome, ServiceDouble& elsewhere);
    // The chats the double stored from the user.
    int chatsStoredByService();
    QList<QString> shownTexts(ChatPage* page) const;
    ChatDialogListModel* modelOf(ChatPage* page) const { return page->getModel(); }

    ServiceDouble m_service;
    qint64 m_user = 0;
    qint64 m_peer = 0;
    QString m_peerToken;
    // Declared before m_page, which is built on a raw pointer to it, so that the page is destroyed
    // first.
    std::unique_ptr<MessageCentre> m_centre;
    std::unique_ptr<MyMessageWidget> m_page;
};

void TestChatPage::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    // Both limits are set before the service starts and before a request is made. They are small
    // so that the oversized and stalled replies end quickly.
    qputenv("GAVRO_SERVICE_MAX_BYTES", QByteArray::number(MAX_BYTES));
    qputenv("GAVRO_SERVICE_TIMEOUT_MS", QByteArray::number(TIMEOUT_MS));
    QVERIFY(startService(m_service));
}

void TestChatPage::init()
{
    m_user = addUser(m_service, QStringLiteral("作者"));
    m_peer = addUser(m_service, QStringLiteral("读者"));
    m_peerToken = m_service.state().issueToken(m_peer);
    // The sign-in comes before the message centre and the page are made, as both work for the
    // signed-in user.
    signIn(m_service, m_user);
    m_centre = std::make_unique<MessageCentre>();
    m_page = std::make_unique<MyMessageWidget>(m_centre.get());
    m_page->resize(800, 500);
    m_page->show();
    // Tests push to the user right after this, so the push channel must be connected first.
    QTRY_COMPARE(m_service.push().connections(m_user), 1);
}

void TestChatPage::cleanup()
{
    // The page goes before the centre it points to.
    m_page.reset();
    m_centre.reset();
    m_service.clearFaults();
    m_service.dropHeld();
    // makeSendEnd() may have pointed GAVRO_SERVICE_URL at another double, so this one has to
    // become the service again before the next test.
    m_service.useAsService();
}

bool TestChatPage::makeSendEnd(const QString& outcome, ServiceDouble& elsewhere)
{
    const QHash<QString, Fault> faults{
        {"refused", Fault::answer(DoubleReply::failure(QStringLiteral("对方拒收"), 400))},
        {"noAnswer", Fault::hang()},
        {"ranThenDropped", Fault::dropAfterRunning()},
        {"gateway", Fault::answerAfterRunning(DoubleReply::raw(504, "<html>Gateway Time-out</html>", "text/html"))},
        {"cut", Fault::cutBody()},
        {"stalled", Fault::holdBody(0)},
        {"tooLarge", Fault::editEnvelope([](QJsonObject& envelope) {
             // 2 * 262144 one-byte characters make the reply twice the cap of 262144 bytes,
             // whatever else the envelope holds.
             envelope.insert(QStringLiteral("padding"), QString(2 * MAX_BYTES, QLatin1Char('x')));
         })},
    };
    if (faults.contains(outcome)) {
        // The fault is tied to the path of chat sends, so requests to other paths are not its
        // target.
        m_service.addFault(QStringLiteral("push/chat/sendChat"), faults.value(outcome));
        return true;
    }
    // A misspelt outcome in a data row gives false and fails the test, instead of letting the send
    // succeed unnoticed.
    if (outcome != "down" && outcome != "handshakeCut") {
        return false;
    }
    // The service is at another address: nobody listens there, or the connection is closed as
    // its TLS handshake begins.
    if (!elsewhere.start()) {
        return false;
    }
    elsewhere.cutHandshakes = 1;
    if (outcome == "down") {
        // The double was started only to obtain an address; once it is stopped, connections there
        // find no listener.
        elsewhere.stop();
    }
    // The address stays in force until cleanup(), and elsewhere has to live until the send has
    // ended, so callers keep it in their own scope.
    qputenv("GAVRO_SERVICE_URL", elsewhere.serviceUrl().toUtf8());
    return true;
}

int TestChatPage::chatsStoredByService()
{
    int stored = 0;
    for (const DoubleChat& chat : m_service.state().social.chats) {
        // The double keeps the chats of earlier tests too; counting by sender leaves those out,
        // because each test has a new user.
        stored += chat.message.value("thisUserId").toInteger() == m_user ? 1 : 0;
    }
    return stored;
}

// Null when the conversation, its page or the page's model is missing, so callers verify the
// result before using it.
ChatPage* TestChatPage::open(qint64 peer, const QString& name)
{
    const QSharedPointer<OneChat> chat = m_page->openChat(true, peer, name);
    ChatPage* page = chat ? m_page->chatPage(*chat) : nullptr;
    return page && page->getModel() ? page : nullptr;
}

QList<QString> TestChatPage::shownTexts(ChatPage* page) const
{
    QList<QString> texts;
    for (const auto& content : page->getModel()->getDialogs()) {
        // Dividers are left out, so positions in this list are not row numbers: with one divider
        // on top, text 0 is row 1.
        if (content->type() != OneChat::TimeDivider) {
            texts << content->content();
        }
    }
    return texts;
}

void TestChatPage::twoUsersChat()
{
    ChatEvents events;
    // The peer's program, connected to the push channel.
    QWebSocket peerDevice;
    QList<QJsonObject> peerFrames;
    connect(&peerDevice, &QWebSocket::textMessageReceived, this, [&peerFrames](const QString& text) {
        peerFrames << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    peerDevice.open(QUrl(m_service.push().url() + "/" + m_peerToken));
    // The peer must be connected before the user sends, or the frame awaited below could pass it
    // by.
    QTRY_COMPARE(m_service.push().connections(m_peer), 1);

    ChatPage* page = open(m_peer);
    QVERIFY(page);
    // No name was given to open(), so the title has to come from the peer's profile, which arrives
    // later.
    QTRY_COMPARE(page->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("读者"));
    auto* edit = page->findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"));
    edit->setPlainText(QStringLiteral("晚上好"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Shown before the service has it: a divider and the message.
    QCOMPARE(modelOf(page)->rowCount(), 2);
    QCOMPARE(edit->toPlainText(), QString());
    // This is checked without waiting: the event is posted on sending, not on the service's reply.
    QCOMPARE(events.count.value(EVENT_CHAT_SENT), 1);
    QTRY_COMPARE(peerFrames.size(), 1);
    QCOMPARE(peerFrames.first().value("fromUserId").toInteger(), m_user);
    QCOMPARE(peerFrames.first().value("msg").toString(), QStringLiteral("晚上好"));
    const QMap<QString, QString> form = requestsOf(m_service, QStringLiteral("push/chat/sendChat")).first().form();
    // The whole form is compared, so an extra field would fail. It names no sender, yet the peer's
    // frame above carried the user's id.
    QCOMPARE(form, (QMap<QString, QString>{{"type", "0"}, {"toUserId", QString::number(m_peer)}, {"content", "晚上好"}}));

    // The answer arrives while the page is open: shown, and counted as unread.
    QVERIFY(postAs(m_service, m_peerToken, QStringLiteral("push/chat/sendChat"),
                   {{"type", 0}, {"toUserId", m_user}, {"content", QStringLiteral("<b>你好</b>")}}));
    // Markup in a message is kept as plain characters in the content, not stripped or converted.
    QTRY_COMPARE(shownTexts(page), (QList<QString>{"晚上好", "<b>你好</b>"}));
    // Passing false fetches the conversation without reading it: the unread count is still 1
    // afterwards.
    const QSharedPointer<OneChat> chat = m_page->openChat(false, m_peer, QString());
    QCOMPARE(chat->notReadCount(), 1);
    QCOMPARE(events.unread, 1);
    QCOMPARE(storedContents(m_user, m_peer).last()->userId(), m_peer);

    // Opening it again reads it; so does sending in it.
    m_page->openChat(chat);
    QCOMPARE(chat->notReadCount(), 0);
    QCOMPARE(events.unread, 0);
    QVERIFY(postAs(m_service, m_peerToken, QStringLiteral("push/chat/sendChat"),
                   {{"type", 0}, {"toUserId", m_user}, {"content", QStringLiteral("在吗")}}));
    QTRY_COMPARE(chat->notReadCount(), 1);
    QTest::qWait(1000); // the input takes one message per second
    edit->setPlainText(QStringLiteral("在"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Reading happens with the send itself, before the service has answered, so there is no
    // waiting here.
    QCOMPARE(chat->notReadCount(), 0);
    QCOMPARE(events.unread, 0);
    QTRY_COMPARE(peerFrames.size(), 2);
}

// A send that fails is followed by a status line: a failure when the service refused the
// chat or never got it; when the request was written and no whole answer came, the service
// may have stored the chat, and the line says that its fate is unknown.
void TestChatPage::failedSendAddsStatusLine_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("line");
    // What the double really stored is something the user's program cannot see: the same line of
    // unknown fate goes with 0 in one row and 1 in others.
    QTest::addColumn<int>("storedByService");
    const QString unreached = QStringLiteral("发送失败，无法连接到服务器，或服务器维护中");
    const QString unknown = QStringLiteral("发送结果未知，对方可能已收到，请确认后再重发");
    QTest::newRow("refused") << "refused" << QStringLiteral("发送失败，对方拒收") << 0;
    QTest::newRow("service down") << "down" << unreached << 0;
    QTest::newRow("handshake cut") << "handshakeCut" << unreached << 0;
    // The request arrived but was not run. From the sender's side this looks the same as a stored
    // chat whose answer was lost, so the line must not call it a failure.
    QTest::newRow("no answer") << "noAnswer" << unknown << 0;
    QTest::newRow("stored, connection dropped") << "ranThenDropped" << unknown << 1;
    // The error status comes from a gateway and not from the service, so unlike the refusal above
    // it does not prove that the chat was rejected.
    QTest::newRow("stored, gateway time-out") << "gateway" << unknown << 1;
    QTest::newRow("stored, answer cut after its head") << "cut" << unknown << 1;
    QTest::newRow("stored, answer stalled after its head") << "stalled" << unknown << 1;
    QTest::newRow("stored, answer too large") << "tooLarge" << unknown << 1;
}

void TestChatPage::failedSendAddsStatusLine()
{
    QFETCH(QString, outcome);
    QFETCH(QString, line);
    QFETCH(int, storedByService);
    ChatPage* page = open(m_peer);
    QVERIFY(page);
    ServiceDouble elsewhere;
    QVERIFY(makeSendEnd(outcome, elsewhere));
    page->sendChat(QStringLiteral("你好"));
    // An unanswered send ends only at the 5000 ms time-out, which the default wait of QTRY_COMPARE
    // would barely cover; this allows 20000 ms.
    QTRY_COMPARE_WITH_TIMEOUT(shownTexts(page), (QList<QString>{"你好", line}), 4 * TIMEOUT_MS);
    const auto stored = storedContents(m_user, m_peer);
    QCOMPARE(stored.last()->content(), line);
    // The status line is a stored row of the user's own conversation, not just something drawn on
    // the page, so it is still there when the conversation is opened again.
    QCOMPARE(stored.last()->type(), qint64(OneChat::Toast));
    QCOMPARE(stored.last()->userId(), m_user);
    QCOMPARE(chatsStoredByService(), storedByService);
}

void TestChatPage::failedSendAfterPageWent_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("line");
    QTest::newRow("refused") << "refused" << QStringLiteral("发送失败，对方拒收");
    QTest::newRow("answer cut after its head") << "cut" << QStringLiteral("发送结果未知，对方可能已收到，请确认后再重发");
}

void TestChatPage::failedSendAfterPageWent()
{
    QFETCH(QString, outcome);
    QFETCH(QString, line);
    ServiceDouble elsewhere;
    QVERIFY(makeSendEnd(outcome, elsewhere));
    QPointer<ChatPage> page = open(m_peer);
    QVERIFY(page);
    page->sendChat(QStringLiteral("你好"));
    // The event loop has not run since the send, so the reply cannot have been handled yet: the
    // status line has to be stored without the page.
    delete page;
    // The three rows are the divider, the message and the status line.
    QTRY_COMPARE(storedContents(m_user, m_peer).size(), 3);
    QCOMPARE(storedContents(m_user, m_peer).last()->content(), line);
}

void TestChatPage::pagingLongConversation()
{
    const QSharedPointer<OneChat> chat = m_page->openChat(false, m_peer, QString());
    // A divider and 64 messages.
    for (int i = 0; i < 64; ++i) {
        // Even numbers come from the peer and odd ones from the user. The rows are stored before
        // the page opens, so they test loading and not live arrival.
        chat->insertContent(i % 2 ? m_user : m_peer, QStringLiteral("第%1句").arg(i), OneChat::Text, QDateTime());
    }
    ChatPage* page = open(m_peer);
    QVERIFY(page);
    auto* view = page->findChild<QListView*>(QStringLiteral("chatListView"));
    // The page starts with the newest 30 of 65 rows, messages 34 to 63, and is scrolled down to
    // them.
    QCOMPARE(modelOf(page)->rowCount(), 30);
    QCOMPARE(shownTexts(page).last(), QStringLiteral("第63句"));
    QVERIFY(view->verticalScrollBar()->value() > 0);

    // Reaching the top loads the next page within this call, as the count is checked without
    // waiting.
    view->verticalScrollBar()->setValue(0);
    QCOMPARE(modelOf(page)->rowCount(), 60);
    // The 30 older rows went in front, so the former first row is now row 30. It must stay at the
    // top edge, or the reader's place would jump.
    QCOMPARE(view->visualRect(modelOf(page)->index(30, 0)).top(), 0);
    QVERIFY(!page->isExhausted());
    // This works only because the first load moved the bar away from 0; setting a value the bar
    // already has sends no signal.
    view->verticalScrollBar()->setValue(0);
    // Only 5 rows were left, the divider and messages 0 to 3, and this short page marks the
    // conversation as exhausted.
    QCOMPARE(modelOf(page)->rowCount(), 65);
    QVERIFY(page->isExhausted());
    QCOMPARE(modelOf(page)->getDialogs().first()->type(), qint64(OneChat::TimeDivider));
    // Once exhausted, reaching the top again adds nothing.
    view->verticalScrollBar()->setValue(0);
    QCOMPARE(modelOf(page)->rowCount(), 65);
}

void TestChatPage::pushWithEarlierTimeShows()
{
    ChatPage* page = open(m_peer);
    QVERIFY(page);
    page->sendChat(QStringLiteral("现在"));
    // The peer's clock is a day behind.
    m_service.push().send(m_user, QJsonObject{{"type", 0},
                                              {"fromUserId", m_peer},
                                              {"toUserId", m_user},
                                              {"msg", "昨天的钟"},
                                              {"time", QDateTime::currentMSecsSinceEpoch() - 86400000}});
    // The push is stamped 86400000 ms, one day, before the message already shown, yet it comes
    // last: the page shows new rows in order of arrival, not by their time.
    QTRY_COMPARE(shownTexts(page), (QList<QString>{"现在", "昨天的钟"}));
    // Each stored row is shown once.
    page->loadNewDialogs();
    // Asking for new rows again must not bring back the push, although its time lies before the
    // last row's.
    QCOMPARE(shownTexts(page).size(), 2);
}

// A push stamped before rows not yet loaded shows at the end; the older pages then go on
// from the last row paged in: no row is skipped and the push does not come again.
void TestChatPage::pagingAfterLatePush()
{
    const QSharedPointer<OneChat> chat = m_page->openChat(false, m_peer, QString());
    for (int i = 0; i < 64; ++i) {
        chat->insertContent(i % 2 ? m_user : m_peer, QStringLiteral("第%1句").arg(i), OneChat::Text, QDateTime());
    }
    ChatPage* page = open(m_peer);
    QVERIFY(page);
    m_service.push().send(m_user, QJsonObject{{"type", 0},
                                              {"fromUserId", m_peer},
                                              {"toUserId", m_user},
                                              {"msg", "昨天的钟"},
                                              {"time", QDateTime::currentMSecsSinceEpoch() - 86400000}});
    QTRY_COMPARE(shownTexts(page).constLast(), QStringLiteral("昨天的钟"));
    // The 30 rows of the first page and the push.
    QCOMPARE(modelOf(page)->rowCount(), 31);

    auto* bar = page->findChild<QListView*>(QStringLiteral("chatListView"))->verticalScrollBar();
    bar->setValue(0);
    QCOMPARE(modelOf(page)->rowCount(), 61);
    // The first page held messages 34 to 63, so the second holds 4 to 33. Paging from the push's
    // time instead would start at the wrong row.
    QCOMPARE(shownTexts(page).first(), QStringLiteral("第4句"));
    QVERIFY(!page->isExhausted());
    bar->setValue(0);
    QVERIFY(page->isExhausted());
    QList<QString> expected;
    for (int i = 0; i < 64; ++i) {
        expected << QStringLiteral("第%1句").arg(i);
    }
    expected << QStringLiteral("昨天的钟");
    // The whole list is compared, which catches a skipped row, a repeated row and a second copy of
    // the push alike.
    QCOMPARE(shownTexts(page), expected);
}

void TestChatPage::noticesHaveNoInput()
{
    m_service.push().send(m_user, QJsonObject{{"type", 100}, {"msg", "## 维护通知"}});
    // A notice without a sender lands in the last conversation of the list, and is unread until
    // its page is opened as peer 0.
    QTRY_COMPARE(m_page->conversations().last()->notReadCount(), 1);
    ChatPage* page = open(0);
    QVERIFY(page);
    // isHidden() tells that the input itself was hidden; isVisible() would also be false merely
    // because a parent is not shown.
    QVERIFY(page->findChild<ChatInputWidget*>(QStringLiteral("inputWidget"))->isHidden());
    QCOMPARE(shownTexts(page), QList<QString>{"## 维护通知"});
    // Shown while open: the notice page takes the service's pushes of type 100.
    m_service.push().send(m_user, QJsonObject{{"type", 100}, {"fromUserId", 0}, {"msg", "第二条"}});
    QTRY_COMPARE(shownTexts(page).size(), 2);
    QCOMPARE(shownTexts(page), (QList<QString>{"## 维护通知", "第二条"}));
}

void TestChatPage::joinFromInvitation()
{
    ChatEvents events;
    // The invitation's text is this room as JSON, and its id is what joining has to hand on.
    const QJsonObject room{{"id", 100123}, {"userId", m_peer}, {"userName", "读者"}, {"pkType", 0}, {"pkCount", 2000},
                           {"maxLen", 10},  {"nowLen", 1},      {"isLock", false},    {"userList", QJsonArray()}};
    m_service.push().send(m_user, QJsonObject{{"type", 3},
                                              {"fromUserId", m_peer},
                                              {"toUserId", m_user},
                                              {"msg", QString::fromUtf8(QJsonDocument(room).toJson())}});
    // Waits for the divider and the invitation to be stored, so that the page opens with both.
    QTRY_COMPARE(storedContents(m_user, m_peer).size(), 2);
    ChatPage* page = open(m_peer);
    QVERIFY(page);
    auto* delegate = page->findChild<ChatDialogListDelegate*>();
    // Row 0 is the divider, so the invitation is row 1. Emitting the delegate's signal replaces a
    // click on its button, which is painted and not a widget.
    emit delegate->onInnerButtonClicked(modelOf(page)->index(1, 0), 0);
    QCOMPARE(events.joinedRoom, 100123);
}

void TestChatPage::unknownPeerToast()
{
    // Made before the page opens, so that the toast of the failed profile request is not missed.
    ShellTest::ToastWatcher toasts;
    ChatPage* page = open(987654321, QStringLiteral("旧名"));
    QVERIFY(page);
    QTRY_COMPARE(toasts.texts.size(), 1);
    // Only the start is compared, as the rest is the reason for the failure.
    QVERIFY(toasts.texts.first().startsWith(QStringLiteral("获取用户信息失败, ")));
    // With no profile to take a name from, the title keeps the name given to open().
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("旧名"));
}

QTEST_MAIN(TestChatPage)
#include "tst_chatpage.moc"
