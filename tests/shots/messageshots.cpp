// Renders the messages page in both skins to PNG files: the conversation list (notices,
// a member, unread badges) beside an open chat page with its bubbles, a time divider, a
// failed send and the input.
#include "tests/shots/shots.h"
#include "tests/service/servicetest.h"
#include "tests/shell/shelltest.h"

#include "core/ui/skinmanager.h"
#include "chat/chatdialoglistmodel.h"
#include "social/chatpage.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "store/cache/cachemanager.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Fills the service double once, signs in as one of its users, then builds the page afresh for
// each skin and saves two pictures of it. Some conversations come from the double as unread
// messages, while the one with the first peer is written straight into the local chat. The ids
// kept in the fixture tie the two steps together. Because the list and the user profiles load in
// the background, each is waited for before it is used or painted.
class MessageShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void messagesPage();

private:
    // The default skin goes by an empty name, which would leave a gap in the file name, so it is
    // written as "light".
    static QString skinName(const QString& skin) { return skin.isEmpty() ? QStringLiteral("light") : skin; }
    ServiceDouble service;
    qint64 me = 0;
    // In the order of the names added: the first has the local conversation, the second and third
    // send the unread messages.
    QList<qint64> peers;
};

// The login user, three peers (one a member for a year) and two system notices.
void MessageShots::initTestCase()
{
    ShellTest::useFixedFont();
    QVERIFY(startService(service));
    DoubleState& state = service.state();
    me = state.addUser("me@gavro.test", "pw", QJsonObject{{"name", "作者"}});
    const QStringList names{"夜雨听风", "青灯古卷", "南山有雨"};
    for (const QString& name : names) {
        // The address uses the list's size before the append, so the peers become 0@, 1@ and 2@
        // and none clash.
        peers << state.addUser(QStringLiteral("%1@gavro.test").arg(peers.size()), "pw", QJsonObject{{"name", name}});
    }
    // qint64 keeps the product from overflowing: 400 days are 34,560,000,000 ms, and even the 30
    // days below, 2,592,000,000 ms, pass the limit of a 32-bit int.
    state.setMembership(peers.first(), qint64(400) * 24 * 3600 * 1000);
    state.setMembership(peers.at(1), qint64(30) * 24 * 3600 * 1000);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The times are in milliseconds, two hours and one hour back, so the second notice is the
    // newer.
    state.social.addNotice(QStringLiteral("## 版本更新\n\n新版本已发布：拼字房间支持**锁定**。"), 0, now - 7200000);
    state.social.addNotice(QStringLiteral("服务器将于今晚 **23:00** 维护一小时。"), 0, now - 3600000);
    state.social.addChat(peers.at(1), me, 0, QStringLiteral("明天一起拼字吗？"));
    state.social.addChat(peers.at(1), me, 0, QStringLiteral("我开个房间等你"));
    state.social.addChat(peers.at(2), me, 0, QStringLiteral("新书开了，求收藏！"));
    // Signing in comes last, with the profile as the double holds it, and before any page is
    // built.
    CloudUtil::setToken(state.issueToken(me), state.users.value(me).profile);
}

void MessageShots::messagesPage()
{
    const QDir folder(Shots::folder());
    // In seconds, as addSecs() takes them, unlike the milliseconds in initTestCase().
    const qint64 hour = 3600;
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        // The host is the parent of both the page and its message centre, so each pass ends by
        // deleting them with it.
        std::unique_ptr<QWidget> host(ShellTest::newHost(QSize(900, 600)));
        // The home page behind its pages.
        host->setStyleSheet(host->styleSheet()
                            + (skin.isEmpty() ? QStringLiteral("#host { background-color: rgb(252, 253, 255); }")
                                              : QStringLiteral("#host { background-color: rgb(40, 41, 45); }")));
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new MyMessageWidget(new MessageCentre(host.get()), host.get());
        layout->addWidget(page);
        page->show();
        // Two peers with unread messages and the notices make three. The check allows more because
        // the first peer's conversation may be listed too by the second pass.
        QTRY_VERIFY(page->conversations().size() >= 3);
        const auto notices = *std::find_if(page->conversations().cbegin(), page->conversations().cend(),
                                           [](const auto& c) { return c->toUserId() == 0; });
        QTRY_VERIFY(!notices->lastContent().isEmpty());
        // A conversation of yesterday with the member, opened with a failed send and a send of
        // unknown fate at the end.
        const QSharedPointer<OneChat> chat = page->openChat(false, peers.first(), QString());
        // Filled only while it has no content, so the second skin does not add the same messages
        // again to a chat that still holds them.
        if (chat->lastContent().isNull()) {
            // 26 hours is longer than any day, so these messages never carry today's date and
            // stand apart from the later ones.
            const QDateTime start = QDateTime::currentDateTime().addSecs(-26 * hour);
            chat->insertContent(peers.first(), QStringLiteral("在吗？想请教一下大纲怎么写。"), OneChat::Text, start);
            chat->insertContent(me, QStringLiteral("在的，先把主线和三幕结构定下来，再细分到每一卷。"), OneChat::Text,
                                start.addSecs(60));
            chat->insertContent(peers.first(), QStringLiteral("好的，谢谢！今晚我整理一下发你看看。"), OneChat::Text,
                                start.addSecs(120));
            chat->insertContent(me, QStringLiteral("大纲写好了吗？"), OneChat::Text, QDateTime::currentDateTime());
            // A failure is a content of its own, of kind Toast, put in right after the message it
            // belongs to.
            chat->insertContent(me, QStringLiteral("发送失败，无法连接到服务器，或服务器维护中"), OneChat::Toast,
                                QDateTime::currentDateTime());
            chat->insertContent(me, QStringLiteral("今晚能发我吗？"), OneChat::Text, QDateTime::currentDateTime());
            chat->insertContent(me, QStringLiteral("发送结果未知，对方可能已收到，请确认后再重发"), OneChat::Toast,
                                QDateTime::currentDateTime());
        }
        QTRY_VERIFY(CacheManager::getInstance()->getUserCache(peers.at(1)));
        page->openChat(chat);
        ChatPage* chatPage = page->chatPage(*chat);
        QVERIFY(chatPage);
        // Seven contents were inserted above, which leaves one row for the time divider. Adding a
        // message there means changing this number.
        QTRY_COMPARE(chatPage->getModel()->rowCount(), 8);
        chatPage->findChild<QPlainTextEdit*>(QStringLiteral("inputTextEdit"))->setPlainText(QStringLiteral("写好了发我"));
        QTest::qWait(200);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("messages-%1.png").arg(skinName(skin)))));
        // The notices.
        page->openChat(notices);
        QTest::qWait(200);
        QVERIFY(host->grab().save(folder.filePath(QStringLiteral("messages-notices-%1.png").arg(skinName(skin)))));
    }
    SkinManager::ChangeSkin(QString());
}

GV_SHOTS(MessageShots)
#include "messageshots.moc"
