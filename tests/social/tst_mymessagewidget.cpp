#include "socialtest.h"

#include "core/logfile.h"
#include "shell/basedialog.h"
#include "social/chatpage.h"
#include "social/mymessagewidget.h"
#include "social/userdetaildialog.h"
#include "store/cache/cachemanager.h"
#include "core/constants.h"
#include "tests/shell/shelltest.h"
#include "tests/store/storetest.h"
#include "widgets/svgtoolbutton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QWebSocket>

using namespace SocialTest;

namespace {

// The conversation count over the list ("titleLabel" of the conversations' page).
QString titleOf(const MyMessageWidget& page)
{
    return page.findChild<QWidget*>(QStringLiteral("messagePage"))->findChild<QLabel*>(QStringLiteral("titleLabel"))->text();
}

} // namespace

// The messages page against the service double: the start-up fetches, how pushes are
// filed, the conversation menu, clearing the list, adding a friend and the push socket.
class TestMyMessageWidget : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstAndLaterStart();
    void pushes_data();
    void pushes();
    void pushKeepsFocus();
    void burstIsOneTransactionAndOneRefresh();
    void menu_data();
    void menu();
    void clearKeepsReservedPeers();
    void addFriendRefusesNonIds_data();
    void addFriendRefusesNonIds();
    void destroyingClosesTheSocket();

private:
    // A page of a new signed-in user whose push socket is connected.
    std::unique_ptr<MyMessageWidget> newPage(qint64& user);

    ServiceDouble m_service;
    qint64 m_peer = 0;
};

void TestMyMessageWidget::initTestCase()
{
    qInstallMessageHandler(customMessageHandler);
    QVERIFY(startService(m_service));
    m_peer = addUser(m_service, QStringLiteral("老友"));
}

std::unique_ptr<MyMessageWidget> TestMyMessageWidget::newPage(qint64& user)
{
    user = addUser(m_service, QStringLiteral("作者"));
    signIn(m_service, user);
    auto page = std::make_unique<MyMessageWidget>();
    if (!QTest::qWaitFor([&] { return m_service.push().connections(user) == 1; })) {
        return nullptr;
    }
    return page;
}

void TestMyMessageWidget::firstAndLaterStart()
{
    ChatEvents events;
    const qint64 user = addUser(m_service, QStringLiteral("作者"));
    DoubleSocial& social = m_service.state().social;
    const qint64 past = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    for (int i = 0; i < 25; ++i) {
        social.addNotice(QStringLiteral("公告%1").arg(i), user, past + i * 1000);
    }
    social.addChat(m_peer, user, 0, QStringLiteral("在吗"));
    social.addChat(m_peer, user, 3, QStringLiteral("{\"id\":100001}"));
    social.addChat(m_peer, user, -2, QStringLiteral("<img src=\"file:///etc/passwd\">"));
    signIn(m_service, user);
    {
        MyMessageWidget page;
        QTRY_COMPARE(page.conversations().size(), 2);
        QTRY_COMPARE(storedContents(user, 0).size(), 20);
        QCOMPARE(titleOf(page), QStringLiteral("共 2 条聊天"));
        QCOMPARE(events.unread, 3);
        QCOMPARE(page.conversations().first()->toUserId(), m_peer);
        QCOMPARE(page.conversations().first()->notReadCount(), 3);
        QList<qint64> types;
        for (const auto& content : storedContents(user, m_peer)) {
            types << content->type();
        }
        // A divider, then text, invitation, and the peer's "notice" as text.
        QCOMPARE(types, (QList<qint64>{-1, 0, 3, 0}));
        const QSharedPointer<OneChat> notices = page.conversations().last();
        QCOMPARE(notices->toUserId(), 0);
        QCOMPARE(notices->notReadCount(), 0);
        QCOMPARE(notices->lastContent(), QStringLiteral("公告24"));
        for (const auto& content : storedContents(user, 0)) {
            QCOMPARE(content->type(), qint64(OneChat::SystemNotice));
        }
    }
    // Later: only what is newer than the notice conversation's last change, as unread.
    social.addNotice(QStringLiteral("新公告甲"), user, QDateTime::currentMSecsSinceEpoch() + 5000);
    social.addNotice(QStringLiteral("新公告乙"), user, QDateTime::currentMSecsSinceEpoch() + 6000);
    m_service.requests.clear();
    const auto before = ChatManager::getInstance()->chatList(user);
    const qint64 lastChange =
        (*std::find_if(before.cbegin(), before.cend(), [](auto& c) { return c->toUserId() == 0; }))->updatedAt().toSecsSinceEpoch();
    MyMessageWidget page;
    QTRY_COMPARE(storedContents(user, 0).size(), 22);
    const QList<DoubleRequest> counts = requestsOf(m_service, QStringLiteral("push/notice/getUserNoticeCount"));
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts.first().queryItems().value("lastTime").toLongLong(), lastChange);
    QCOMPARE(requestsOf(m_service, QStringLiteral("push/notice/getUserNotice")).first().queryItems().value("count"),
             QStringLiteral("2"));
    const auto chats = ChatManager::getInstance()->chatList(user);
    const auto notices = std::find_if(chats.cbegin(), chats.cend(), [](auto& c) { return c->toUserId() == 0; });
    QCOMPARE((*notices)->notReadCount(), 2);
    QCOMPARE((*notices)->lastContent(), QStringLiteral("新公告乙"));
}

void TestMyMessageWidget::pushes_data()
{
    QTest::addColumn<QJsonObject>("notice"); // "SELF" and "PEER" stand for the two users' ids
    QTest::addColumn<qint64>("peer");        // the conversation filed into; -1: none
    QTest::addColumn<qint64>("storedType");
    QTest::addColumn<bool>("fromSelf");
    QTest::addColumn<int>("unread");
    const auto notice = [](int type, const QString& from, const QString& to, const QString& msg) {
        return QJsonObject{{"type", type}, {"fromUserId", from}, {"toUserId", to}, {"msg", msg}};
    };
    QTest::newRow("chat") << notice(0, "PEER", "SELF", "你好") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("invitation") << notice(3, "PEER", "SELF", "{\"id\":100001}") << qint64(1) << qint64(3) << false << 1;
    QTest::newRow("peer's notice type") << notice(-2, "PEER", "SELF", "# 假公告") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("peer's status type") << notice(-3, "PEER", "SELF", "发送失败，") << qint64(1) << qint64(0) << false
                                        << 1;
    QTest::newRow("peer's result type") << notice(99, "PEER", "SELF", "{}") << qint64(1) << qint64(0) << false << 1;
    QTest::newRow("system notice") << notice(100, "", "", "**维护**") << qint64(0) << qint64(-2) << false << 1;
    QTest::newRow("user's notice type") << notice(100, "PEER", "SELF", "**维护**") << qint64(1) << qint64(0) << false
                                        << 1;
    QTest::newRow("sender below 1") << notice(0, "NEGATIVE", "SELF", "冒名") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("notice type from below 1") << notice(100, "NEGATIVE", "SELF", "冒名") << qint64(-1) << qint64(0)
                                              << false << 0;
    QTest::newRow("sender beyond the ids") << notice(0, "HUGE", "SELF", "冒名") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("own message to below 1") << notice(110, "SELF", "NEGATIVE", "我在") << qint64(-1) << qint64(0) << true
                                            << 0;
    QTest::newRow("own text elsewhere") << notice(110, "SELF", "PEER", "我在") << qint64(1) << qint64(0) << true << 0;
    QTest::newRow("own invitation elsewhere") << notice(113, "SELF", "PEER", "{\"id\":7}") << qint64(1) << qint64(3)
                                              << true << 0;
    QTest::newRow("own odd type elsewhere") << notice(109, "SELF", "PEER", "x") << qint64(1) << qint64(0) << true << 0;
    QTest::newRow("room notice") << notice(200, "PEER", "SELF", "{}") << qint64(-1) << qint64(0) << false << 0;
    QTest::newRow("chat for another user") << notice(0, "PEER", "OTHER", "串号") << qint64(-1) << qint64(0) << false
                                           << 0;
    QTest::newRow("odd type for another user") << notice(-2, "PEER", "OTHER", "串号") << qint64(-1) << qint64(0) << false
                                               << 0;
}

void TestMyMessageWidget::pushes()
{
    QFETCH(QJsonObject, notice);
    QFETCH(qint64, peer);
    QFETCH(qint64, storedType);
    QFETCH(bool, fromSelf);
    QFETCH(int, unread);
    qint64 user = 0;
    const auto page = newPage(user);
    QVERIFY(page);
    // A peer unknown to the profile cache.
    const qint64 stranger = addUser(m_service, QStringLiteral("陌生人"));
    const qint64 other = addUser(m_service, QStringLiteral("路人"));
    const QHash<QString, qint64> ids{{"SELF", user},          {"PEER", stranger},
                                     {"OTHER", other},        {"", 0},
                                     {"NEGATIVE", -5},        {"HUGE", qint64(1) << 60}};
    for (const char* key : {"fromUserId", "toUserId"}) {
        notice.insert(key, ids.value(notice.value(key).toString()));
    }
    notice.insert("time", QDateTime::currentMSecsSinceEpoch());
    const qint64 conversationPeer = peer == 1 ? stranger : peer;
    ChatEvents events;
    QCOMPARE(m_service.push().send(user, notice), 1);
    // A chat from a second sender marks the end of what the first push did.
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "末"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());

    const QList<QSharedPointer<ChatContent>> contents =
        peer < 0 ? QList<QSharedPointer<ChatContent>>() : storedContents(user, conversationPeer);
    if (peer < 0) {
        QCOMPARE(page->conversations().size(), 2);
        QCOMPARE(events.noticePeers, QList<qint64>{m_peer});
    } else {
        QCOMPARE(contents.last()->type(), storedType);
        QCOMPARE(contents.last()->content(), notice.value("msg").toString());
        QCOMPARE(contents.last()->userId(), fromSelf ? user : notice.value("fromUserId").toInteger());
        QCOMPARE(contents.last()->createdAt().toMSecsSinceEpoch(), notice.value("time").toInteger());
        QCOMPARE(events.noticePeers, (QList<qint64>{conversationPeer, m_peer}));
        const auto chat = std::find_if(page->conversations().cbegin(), page->conversations().cend(),
                                       [&](auto& c) { return c->toUserId() == conversationPeer; });
        QCOMPARE((*chat)->notReadCount(), unread);
    }
    QCOMPARE(events.unread, unread + 1);
    // The newest conversation is on top.
    QCOMPARE(page->conversations().first()->toUserId(), m_peer);
    // An unknown sender's profile is fetched into the cache, also for a room notice; a
    // push meant for another user is dropped whole.
    const bool dropped = peer < 0 && notice.value("type").toInt() < 200;
    if (notice.value("fromUserId").toInteger() == stranger && !dropped) {
        QTRY_VERIFY(CacheManager::getInstance()->getUserCache(stranger));
        QCOMPARE(CacheManager::getInstance()->getUserCache(stranger)->name(), QStringLiteral("陌生人"));
    }
}

// A push while the author writes in another window leaves the keyboard there.
void TestMyMessageWidget::pushKeepsFocus()
{
    qint64 user = 0;
    const auto page = newPage(user);
    QVERIFY(page);
    page->show();
    QLineEdit writing;
    writing.show();
    writing.activateWindow();
    writing.setFocus();
    QTRY_COMPARE(QApplication::activeWindow(), &writing);
    m_service.push().send(user, QJsonObject{{"type", 0}, {"fromUserId", m_peer}, {"toUserId", user}, {"msg", "在吗"}});
    QTRY_VERIFY(!storedContents(user, m_peer).isEmpty());
    QApplication::processEvents();
    QCOMPARE(QApplication::activeWindow(), &writing);
    QCOMPARE(QApplication::focusWidget(), &writing);
}

// Pushes that arrive together are applied on the next turn: stored in one transaction (a
// push the store refuses takes the others with it) and shown with one refresh.
void TestMyMessageWidget::burstIsOneTransactionAndOneRefresh()
{
    qint64 user = 0;
    const auto page = newPage(user);
    QVERIFY(page);
    const QList<qint64> senders{addUser(m_service, QStringLiteral("甲")), addUser(m_service, QStringLiteral("乙")),
                                addUser(m_service, QStringLiteral("丙"))};
    const int pushes = 30;
    const auto feed = [&](const QString& last) {
        for (int i = 0; i < pushes; ++i) {
            page->onNoticeReceive(ChatNotice(QJsonObject{{"type", 0},
                                                         {"fromUserId", senders.at(i % senders.size())},
                                                         {"toUserId", user},
                                                         {"msg", i + 1 < pushes ? QStringLiteral("第%1条").arg(i) : last},
                                                         {"time", QDateTime::currentMSecsSinceEpoch()}}));
        }
    };
    const auto texts = [&] {
        int count = 0;
        for (const qint64 sender : senders) {
            for (const auto& content : storedContents(user, sender)) {
                count += content->type() == OneChat::Text ? 1 : 0;
            }
        }
        return count;
    };
    ChatEvents events;
    feed(QStringLiteral("末"));
    QCOMPARE(page->pendingPushCount(), pushes);
    QTRY_COMPARE(page->pendingPushCount(), 0);
    QCOMPARE(texts(), pushes);
    QCOMPARE(events.count.value(EVENT_UNREAD_COUNT), 1);
    QCOMPARE(events.unread, pushes);
    QCOMPARE(events.noticePeers, senders);

    const QString chatFile = Constants::getCachePath() + QStringLiteral("chat.db");
    rawSql(chatFile, {QStringLiteral("create trigger refuse before insert on ChatContent when new.content = '拒' "
                                     "begin select raise(abort, 'refused'); end")});
    LogCapture log;
    feed(QStringLiteral("拒"));
    QTRY_COMPARE(page->pendingPushCount(), 0);
    rawSql(chatFile, {QStringLiteral("drop trigger refuse")});
    QCOMPARE(texts(), pushes);
    QCOMPARE(log.count(QtCriticalMsg, QStringLiteral("ChatManager::transaction:")), 1);
    QCOMPARE(events.unread, pushes);
}

void TestMyMessageWidget::menu_data()
{
    QTest::addColumn<qint64>("peer");
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("userEntries");
    QTest::addColumn<QString>("readText");
    QTest::newRow("notices") << qint64(0) << 2 << false << QStringLiteral("全部已读");
    QTest::newRow("reserved id") << qint64(10000) << 0 << false << QStringLiteral("标记未读");
    QTest::newRow("user") << qint64(10001) << 0 << true << QStringLiteral("标记未读");
    QTest::newRow("user with unread") << qint64(10001) << 5 << true << QStringLiteral("全部已读");
    // Every account of the service (the demo ones too) is a user to the menu.
    QTest::newRow("account of the service") << m_peer << 0 << true << QStringLiteral("标记未读");
}

void TestMyMessageWidget::menu()
{
    QFETCH(qint64, peer);
    QFETCH(int, unread);
    QFETCH(bool, userEntries);
    QFETCH(QString, readText);
    qint64 user = 0;
    const auto page = newPage(user);
    QVERIFY(page);
    page->resize(800, 500);
    page->show();
    const QSharedPointer<OneChat> chat = page->openChat(false, peer, QStringLiteral("某人"));
    chat->setNotReadCount(unread);
    page->prepareMenu(*chat);
    const QList<QAction*> actions = page->contextMenu()->actions();
    QCOMPARE(actions.at(0)->isVisible(), userEntries);
    QCOMPARE(actions.at(1)->text(), readText);
    QCOMPARE(actions.at(3)->isVisible(), userEntries);

    // A right click selects the row but does not open it: the menu toggles its count.
    auto* view = page->findChild<QListView*>(QStringLiteral("messageListView"));
    const int row = int(page->conversations().indexOf(chat));
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, rect.center());
    QCOMPARE(chat->notReadCount(), unread);
    QTimer::singleShot(0, this, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        popup->setActiveAction(popup->actions().at(1));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    page->onMenu(rect.center());
    QCOMPARE(chat->notReadCount(), unread == 0 ? 1 : 0);
    // A left click opens it and marks it read.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QVERIFY(page->chatPage(*chat));
    QCOMPARE(chat->notReadCount(), 0);
    if (!userEntries) {
        return;
    }
    // Removal deletes the conversation with its contents and closes its page.
    chat->insertContent(peer, QStringLiteral("再见"), OneChat::Text, QDateTime());
    const QPointer<ChatPage> chatPage = page->chatPage(*chat);
    QTimer::singleShot(0, this, [] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(popup);
        popup->setActiveAction(popup->actions().at(0));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    page->onMenu(rect.center());
    QVERIFY(!page->conversations().contains(chat));
    QVERIFY(storedContents(user, peer).isEmpty());
    QTRY_VERIFY(!chatPage);
    QCOMPARE(view->model()->rowCount(), page->conversations().size());
}

void TestMyMessageWidget::clearKeepsReservedPeers()
{
    ShellTest::ToastWatcher toasts;
    qint64 user = 0;
    const auto page = newPage(user);
    QVERIFY(page);
    page->show();
    for (qint64 peer : {9999, 10000, 10001, 20002}) {
        page->openChat(peer == 20002, peer, QString());
    }
    page->findChild<SvgToolButton*>(QStringLiteral("clearButton"))->click();
    QList<qint64> left;
    for (const auto& chat : page->conversations()) {
        left << chat->toUserId();
    }
    std::sort(left.begin(), left.end());
    QCOMPARE(left, (QList<qint64>{0, 9999}));
    QCOMPARE(page->findChild<QStackedWidget*>(QStringLiteral("rightStackedWidget"))->count(), 0);
    QCOMPARE(titleOf(*page), QStringLiteral("共 2 条聊天"));
    QCOMPARE(toasts.texts, QStringList{QStringLiteral("已清除所有聊天")});
}

void TestMyMessageWidget::addFriendRefusesNonIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("confirmable");
    QTest::newRow("five digits") << QStringLiteral("12345") << false;
    QTest::newRow("six zeros") << QStringLiteral("000000") << true;
    QTest::newRow("six letters") << QStringLiteral("abcdef") << true;
    QTest::newRow("a user's id") << QStringLiteral("PEER") << true;
}

void TestMyMessageWidget::addFriendRefusesNonIds()
{
    QFETCH(QString, text);
    QFETCH(bool, confirmable);
    const bool user = text == QStringLiteral("PEER");
    if (user) {
        text = QStringLiteral("%1").arg(m_peer, 6, 10, QLatin1Char('0'));
    }
    ShellTest::ToastWatcher toasts;
    qint64 self = 0;
    const auto page = newPage(self);
    QVERIFY(page);
    page->resize(800, 500);
    page->show();
    bool couldConfirm = false;
    qint64 profile = 0;
    // The profile of that user opens over the page once the question has gone; closing it
    // ends the wait.
    std::function<void()> closeProfile = [&] {
        auto* dialog = page->findChild<UserDetailDialog*>();
        auto* name = dialog ? dialog->findChild<QLabel*>(QStringLiteral("userName")) : nullptr;
        if (!dialog || !dialog->isVisible() || name->text() != QStringLiteral("老友")) {
            QTimer::singleShot(20, this, closeProfile);
            return;
        }
        profile = m_peer;
        dialog->close();
    };
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(page->findChild<BaseDialog*>() && page->findChild<BaseDialog*>()->isVisible());
        auto* dialog = page->findChild<BaseDialog*>();
        auto* edit = dialog->findChild<QLineEdit*>();
        edit->setText(text + QStringLiteral("99999999"));
        QCOMPARE(edit->text().size(), 10);
        edit->setText(text);
        QPushButton* sure = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("确定")) {
                sure = button;
            }
        }
        couldConfirm = sure->isEnabled();
        couldConfirm ? dialog->accept() : dialog->reject();
        if (user) {
            QTimer::singleShot(0, this, closeProfile);
        }
    });
    page->findChild<SvgToolButton*>(QStringLiteral("findButton"))->click();
    QCOMPARE(couldConfirm, confirmable);
    QCOMPARE(profile, user ? m_peer : 0);
    QVERIFY(!page->findChild<UserDetailDialog*>());
    QCOMPARE(toasts.texts, confirmable && !user ? QStringList{QStringLiteral("请输入正确的ID")} : QStringList());
}

void TestMyMessageWidget::destroyingClosesTheSocket()
{
    int closeCode = 0;
    QWebSocket* socket = nullptr;
    const auto opened = connect(&m_service.push(), &DoubleChannel::opened, this, [&](qint64, QWebSocket* s) {
        socket = s;
        connect(s, &QWebSocket::disconnected, this, [&closeCode, s] { closeCode = s->closeCode(); });
    });
    qint64 user = 0;
    auto page = newPage(user);
    QVERIFY(page);
    QVERIFY(socket);
    page.reset();
    QTRY_COMPARE(closeCode, int(QWebSocketProtocol::CloseCodeNormal));
    disconnect(opened);
}

QTEST_MAIN(TestMyMessageWidget)
#include "tst_mymessagewidget.moc"
