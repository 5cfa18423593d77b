// Renders chat contents in both skins to PNG files for a person to look at: a conversation
// (names hidden) with texts both ways, dividers, status lines, invitations in their states
// and a notice; and a PK room chat (names shown) with a contest result.
#include "tests/shots/shots.h"
#include "tests/chat/chattest.h"

#include "core/ui/skinmanager.h"
#include "core/utils.h"
#include "chat/chatdialoglistdelegate.h"
#include "chat/chatdialoglistmodel.h"
#include "store/cache/cachemanager.h"

#include <QDir>
#include <QFrame>
#include <QListView>
#include <QVBoxLayout>

using namespace ChatTest;

// Turns hand-made message lists into pictures. initTestCase sets the font and caches the peer's
// name, which has to happen before anything is drawn. conversation and roomChat then each build a
// list with content() and pass it to render, which shows the same messages once per skin through
// the chat model and delegate. The two tests differ in their messages, in whether names are shown
// and in the picture size.
class ChatShots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void conversation();
    void roomChat();

private:
    void render(const QString& name, const QList<QSharedPointer<ChatContent>>& contents, bool showNames, QSize size);
};

void ChatShots::initTestCase()
{
    // Set for the whole application before any view exists, so that text is measured and drawn
    // with one family and size.
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    UserDataCache peer(PEER, QStringLiteral("墨染青衫"), QString(), QString(), QString(), false, QDateTime());
    CacheManager::getInstance()->saveUserCache(peer);
}

void ChatShots::render(const QString& name, const QList<QSharedPointer<ChatContent>>& contents, bool showNames,
                       QSize size)
{
    const QDir folder(Shots::folder());
    for (const QString& skin : {QString(), QStringLiteral("dark")}) {
        QVERIFY(SkinManager::ChangeSkin(skin));
        // Created anew in each pass: the view, model and delegate hang below it and go with it, so
        // nothing styled for one skin is left in the next.
        QFrame host;
        host.setObjectName(QStringLiteral("chatHost"));
        auto* view = new QListView(&host);
        view->setObjectName(QStringLiteral("chatListView"));
        view->setFrameShape(QFrame::NoFrame);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setSelectionMode(QAbstractItemView::NoSelection);
        (new QVBoxLayout(&host))->addWidget(view);
        Utils::SetWidgetStyleSheet(&host, QStringLiteral(":/res/skin/main.qss"));
        // setModel and setItemDelegate do not take ownership, so both objects get the view as
        // parent. The ChatContent objects are shared by the passes of both skins.
        view->setModel(new ChatDialogListModel(VIEWER, contents, showNames, view));
        view->setItemDelegate(new ChatDialogListDelegate(view));
        // Only what fits in the view is in the grab, so the caller's size has to leave room for
        // the whole list; adding messages may call for a greater height.
        host.resize(size);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTest::qWait(50);
        const QString skinName = skin.isEmpty() ? QStringLiteral("light") : skin;
        // name and skinName are filled in together, so a percent sign in name would not be
        // replaced again. Example: chat-pkroom-dark.png.
        QVERIFY(host.grab().save(folder.filePath(QStringLiteral("%1-%2.png").arg(name, skinName))));
    }
    SkinManager::ChangeSkin(QString());
}

void ChatShots::conversation()
{
    // Read once, so that the times derived from it keep fixed distances: a day back for the first
    // texts, 600 seconds back for the second divider.
    const QDateTime now = QDateTime::currentDateTime();
    // An open invitation: not started, not locked, with 2 of 10 places taken.
    const QString waiting = QStringLiteral(
        R"({"id":100123,"userId":100002,"userName":"墨染青衫","pkType":0,"pkCount":2000,"pkMsg":"只有拼字，才有码字的动力！",)"
        R"("isStart":false,"isLock":false,"nowLen":2,"maxLen":10,"equipmentLimit":0})");
    // The opposite case: started, locked and full at 4 of 4, with a long user name and message to
    // show how the card copes with little room.
    const QString running = QStringLiteral(
        R"({"id":100456,"userId":100001,"userName":"一个名字非常非常长的作者大大大大","pkType":3,"pkCount":60,)"
        R"("pkMsg":"没有什么是拼字不能解决的，如果有，那就两次！再来一次再来一次","isStart":true,"isLock":true,)"
        R"("nowLen":4,"maxLen":4,"equipmentLimit":2})");
    // The second argument is the kind of message: 0 text, -1 divider, -2 notice, -3 status line, 3
    // invitation. The last entry has -5, to show what an unknown kind looks like. The text before
    // it contains bold tags that should appear as typed, while the notice is Markdown with a
    // heading, bold text, a list and an image.
    render(QStringLiteral("chat-conversation"),
           {content(0, -1, QString(), now.addDays(-1)),
            content(PEER, 0, QStringLiteral("在吗？今天拼字吗"), now.addDays(-1)),
            content(VIEWER, 0, QStringLiteral("来！今天的目标是两千字，写完这一章再说。顺便问一下，上次说的那个情节你想好怎么收尾了吗？"),
                    now.addDays(-1)),
            content(VIEWER, -3, QStringLiteral("发送失败，无法连接到服务器，或服务器维护中")),
            content(VIEWER, 0, QStringLiteral("那我先写了，晚点聊"), now.addDays(-1)),
            content(VIEWER, -3, QStringLiteral("发送结果未知，对方可能已收到，请确认后再重发")),
            content(0, -1, QString(), now.addSecs(-600)),
            content(PEER, 3, waiting),
            content(VIEWER, 3, running),
            content(0, -2, QStringLiteral("### 系统维护通知\n\n本周六 **02:00-04:00** 进行服务器维护：\n\n"
                                          "- 期间无法同步\n- 拼字房间将关闭\n\n![图](file:///etc/hostname)")),
            content(PEER, 0, QStringLiteral("<b>不会变粗</b> 好的")),
            content(PEER, -5, QStringLiteral("未知类型"))},
           false, QSize(640, 1100));
}

void ChatShots::roomChat()
{
    // 1830 seconds is 30 minutes and 30 seconds before now; it goes into the result below as
    // milliseconds since the epoch.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1830);
    // The counts are deliberately out of order, so a ranking is visible: sorted they run 2533,
    // 2310, 1999, 1205, 512. Against the goal of 2000, two users pass and the third is one short.
    const QString result = QStringLiteral(
        R"({"id":100123,"pkType":0,"pkCount":2000,"startTime":%1,"userList":[)"
        R"({"id":100002,"name":"墨染青衫","count":2310},{"id":100001,"name":"我","count":2533},)"
        R"({"id":100003,"name":"一个名字特别特别特别特别特别长的拼字选手","count":1999},)"
        R"({"id":100004,"name":"小白","count":512},{"id":100005,"name":"阿七","count":1205}]})")
                               .arg(start.toMSecsSinceEpoch());
    // Three senders speak here, but initTestCase puts only PEER into the user cache. Kind 100
    // carries the contest result.
    render(QStringLiteral("chat-pkroom"),
           {content(0, -1, QString()),
            content(0, -3, QStringLiteral("用户【墨染青衫】加入房间")),
            content(PEER, 0, QStringLiteral("大家加油")),
            content(100003, 0, QStringLiteral("冲冲冲")),
            content(VIEWER, 0, QStringLiteral("开始了开始了")),
            content(0, -3, QStringLiteral("拼字已开始")),
            content(0, 100, result)},
           true, QSize(560, 760));
}

GV_SHOTS(ChatShots)
#include "chatshots.moc"
