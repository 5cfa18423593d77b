// Workload of chats filed after the message centre went: a sign-out while a big import is
// queued, then a big unread-chat answer landing after the sign-out while another user is
// signed in with the messages page shown.
#include "bench.h"
#include "benchservice.h"

#include "social/chatfiler.h"
#include "store/chat/chatmanager.h"

#include <QApplication>

namespace {

// Runs the event loop a turn at a time, each a stretch of figures, until the filer holds
// nothing for owner or figures holds limit turns; false when it still holds some.
bool applyFilerQueue(qint64 owner, int limit, FloodFigures& figures)
{
    ChatFiler* filer = ChatFiler::getInstance();
    Stretch step;
    while (filer->pendingCount(owner) > 0 && figures.turns <= limit) {
        step.start();
        QApplication::processEvents();
        figures.add(step);
    }
    return filer->pendingCount(owner) == 0;
}

int pushSignOutWorkload(const BenchRun& run)
{
    BenchMessages messages;
    if (!openMessages(messages)) {
        return 1;
    }
    const qint64 userId = messages.userId;
    const int senders = run.scale(4000, 20);
    const int chats = run.scale(40000, 200);

    // A sign-out one turn into the import of 40,000 unread chats: the centre and its page
    // go (what the "退出登录" click waits for before the login window shows), the filer
    // files the rest in its turns.
    messages.centre->importChats(unreadChats(userId, 700000, senders, chats));
    QApplication::processEvents();
    Stretch teardown;
    teardown.start();
    CloudUtil::setToken(QString(), QJsonObject());
    messages.page.reset();
    messages.centre.reset();
    const double teardownMs = teardown.wallMs();
    FloodFigures rest;
    if (!applyFilerQueue(userId, chats, rest)) {
        return 1;
    }
    run.report(QStringLiteral("signout-teardown"), teardownMs, QStringLiteral("ms"));
    run.report(QStringLiteral("signout-teardown-target"), 1000, QStringLiteral("ms"));
    rest.report(run, QStringLiteral("signout-rest"), 0);

    // Another user signs in; the first user's unread-chat answer, 40,000 chats from new
    // senders, lands now (what its callback does), and is filed while the other user's
    // messages page is shown.
    const qint64 other = messages.service.state().addUser(QStringLiteral("other@gavro.test"), QStringLiteral("pw"));
    CloudUtil::setToken(messages.service.state().issueToken(other), QJsonObject{{"id", other}});
    messages.centre = std::make_unique<MessageCentre>();
    messages.page = std::make_unique<MyMessageWidget>(messages.centre.get());
    messages.page->resize(900, 600);
    messages.page->show();
    QApplication::processEvents();
    const QList<ChatMsg> late = unreadChats(userId, 800000, senders, chats);
    FloodFigures landed;
    Stretch land;
    land.start();
    ChatFiler::getInstance()->queueChats(userId, late);
    landed.add(land);
    if (!applyFilerQueue(userId, chats, landed)
        || ChatManager::getInstance()->chatList(userId).size() != 2 * senders + 1) {
        return 1;
    }
    landed.report(run, QStringLiteral("late-reply"), 0);

    // The next workload of a smoke run signs in as a user of its own: this one's
    // conversations go.
    for (const qint64 owner : {userId, other}) {
        forgetConversations(owner);
    }
    return 0;
}

} // namespace

GV_BENCH("push-signout", "a sign-out one turn into filing 40,000 unread chats from 4,000 senders: the centre's "
                         "teardown (target < 1 s) and the longest stall filing the rest (target < 50 ms); then "
                         "40,000 unread chats landing after the sign-out while another user's messages page is "
                         "shown: the longest stall (target < 50 ms)",
         pushSignOutWorkload);
