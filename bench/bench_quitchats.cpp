// Workload of the end of the program while the unread chats' answer is on its way: a big
// answer lands within the end's wait, and the end files it before the program goes.
#include "bench.h"
#include "benchservice.h"

#include "social/chatfiler.h"
#include "store/chat/chatmanager.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

int quitChatsWorkload(const BenchRun& run)
{
    ServiceDouble service;
    const qint64 userId = signInToDouble(service);
    if (userId == 0) {
        return 1;
    }
    // An earlier workload of a smoke run may have left conversations to a user of that id.
    forgetConversations(userId);
    const int senders = run.scale(4000, 20);
    const int chats = run.scale(40000, 200);
    const qint64 firstPeer = 900000;
    for (int i = 0; i < chats; ++i) {
        service.state().social.addChat(firstPeer + i % senders, userId, i % 50 == 0 ? 3 : 0,
                                       QStringLiteral("第%1条：今天写了多少字？").arg(i));
    }

    // The main window and its message centre are gone: the end waits for the answer the
    // centre asked for, which lands within the wait, and files it.
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteNs = -1;
    QObject scope;
    QObject::connect(&service, &ServiceDouble::answerWritten, &scope, [&](const QString& path) {
        if (path == QLatin1String("push/chat/getUserChats")) {
            lastByteNs = clock.nsecsElapsed();
        }
    });
    ChatFiler* filer = ChatFiler::getInstance();
    filer->fetchUnread(userId);
    const bool whole = filer->finish(ChatFiler::QUIT_WAIT_MS);
    const qint64 endNs = clock.nsecsElapsed();
    const qsizetype conversations = ChatManager::getInstance()->chatList(userId).size();
    if (!whole || lastByteNs < 0 || filer->busy() || conversations != senders + 1) {
        std::printf("# quit-chats: answer %s, last byte %s, %lld of %d conversations\n", whole ? "came" : "left behind",
                    lastByteNs < 0 ? "never written" : "written", qint64(conversations), senders + 1);
        return 1;
    }
    run.report(QStringLiteral("quit-end"), endNs / 1e6, QStringLiteral("ms"));
    run.report(QStringLiteral("quit-after-last-byte"), (endNs - lastByteNs) / 1e6, QStringLiteral("ms"));
    run.report(QStringLiteral("quit-after-last-byte-target"), 2000, QStringLiteral("ms"));

    // The next workload of a smoke run signs in as a user of its own: this one's
    // conversations go.
    forgetConversations(userId);
    return 0;
}

} // namespace

GV_BENCH("quit-chats", "the end of the program while the unread chats' answer is on its way: 40,000 chats from "
                       "4,000 senders landing within the end's wait, the time from the answer's last byte until "
                       "every chat is stored and the end is over (target < 2 s)",
         quitChatsWorkload);
