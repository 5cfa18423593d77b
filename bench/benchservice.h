#pragma once
// What the workloads against the service double share: a signed-in member, books of
// generated chapters to sync, and the member's messages with the event loop turns that
// apply the message centre's queue.

#include "benchbooks.h"
#include "benchstretch.h"

#include "books/bookmanager.h"
#include "books/onebook.h"
#include "books/onechapter.h"
#include "books/onesubsection.h"
#include "service/cloudutil.h"
#include "service/messagerecords.h"
#include "servicedouble.h"
#include "social/messagecentre.h"
#include "social/mymessagewidget.h"
#include "store/chat/chatmanager.h"
#include "store/transutil.h"

#include <QApplication>
#include <QJsonObject>

#include <cstdio>
#include <memory>

// Starts the double, points the service client at it and signs a new member in, with the
// bench key and no pause between chapters; the user's id, or 0 when the double did not start.
inline qint64 signInToDouble(ServiceDouble& service)
{
    useBenchKey();
    qputenv("GAVRO_SYNC_PAUSE_MS", "0");
    if (!service.start()) {
        std::printf("# sync: the service double did not start\n");
        return 0;
    }
    service.useAsService();
    CloudUtil::initDefault(qApp);
    const qint64 userId = service.state().addUser(QStringLiteral("bench@gavro.test"), QStringLiteral("pw"));
    service.state().setMembership(userId, 3600000);
    CloudUtil::setToken(service.state().issueToken(userId),
                        QJsonObject{{"id", userId}, {"vipOverDate", QDateTime::currentMSecsSinceEpoch() + 3600000}});
    return userId;
}

// The generated chapters as a new book file of the user in that many volumes, written in
// one transaction; null when it cannot be written.
inline QSharedPointer<OneBook> writeSyncBook(qint64 userId, const QString& name, const QList<QByteArray>& texts,
                                             int volumes)
{
    const QSharedPointer<OneBook> book =
        BookManager::createOneBook(name, userId, QImage(), QString(), true, 0, QString(), QString());
    if (!book) {
        return book;
    }
    try {
        TransUtil::transaction(book->getMaster().file, [&] {
            for (int v = 0; v < volumes; ++v) {
                const QSharedPointer<OneSubsection> volume =
                    book->insertSubsectionToNext(v, QStringLiteral("第%1卷").arg(v + 1), 0, QDateTime());
                if (!volume) {
                    throw QStringLiteral("no volume");
                }
                const int first = v * texts.size() / volumes;
                const int end = (v + 1) * texts.size() / volumes;
                for (int c = first; c < end; ++c) {
                    const QSharedPointer<OneChapter> chapter = volume->insertChapterToNext(
                        c - first - 1, QStringLiteral("第%1章").arg(c + 1), 0, QString(), QDateTime(), QDateTime());
                    if (!chapter || !chapter->setText(QString::fromUtf8(texts.at(c)), QVariant(), QDateTime())) {
                        throw QStringLiteral("no chapter");
                    }
                }
            }
        });
    } catch (const QString& error) {
        std::printf("# sync could not write the book: %s\n", qPrintable(error));
        return QSharedPointer<OneBook>();
    }
    return book;
}

// A signed-in member's message centre and the messages page over it, as the home page
// has them; the page goes first.
struct BenchMessages {
    ServiceDouble service;
    qint64 userId = 0;
    std::unique_ptr<MessageCentre> centre;
    std::unique_ptr<MyMessageWidget> page;
};

// Signs a new member in to the double, makes the centre and shows the page at 900 x 600;
// false when the double did not start.
inline bool openMessages(BenchMessages& messages)
{
    messages.userId = signInToDouble(messages.service);
    if (messages.userId == 0) {
        return false;
    }
    messages.centre = std::make_unique<MessageCentre>();
    messages.page = std::make_unique<MyMessageWidget>(messages.centre.get());
    messages.page->resize(900, 600);
    messages.page->show();
    QApplication::processEvents();
    return true;
}

// count unread messages to userId from peers users counted from firstPeer, a few of them
// invitations, as the service lists them.
inline QList<ChatMsg> unreadChats(qint64 userId, qint64 firstPeer, int peers, int count)
{
    QList<ChatMsg> list;
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - qint64(count) * 60000;
    for (int i = 0; i < count; ++i) {
        list << ChatMsg(QJsonObject{{"id", i + 1},
                                    {"type", i % 50 == 0 ? 3 : 0},
                                    {"thisUserId", firstPeer + i % peers},
                                    {"toUserId", userId},
                                    {"content", QStringLiteral("第%1条：今天写了多少字？").arg(i)},
                                    {"createdAt", start + qint64(i) * 60000}});
    }
    return list;
}

// Deletes every conversation of userId, so that the next workload of a smoke run finds none.
inline void forgetConversations(qint64 userId)
{
    for (const QSharedPointer<OneChat>& chat : ChatManager::getInstance()->chatList(userId)) {
        ChatManager::getInstance()->deleteChat(chat->id().toLongLong());
    }
}

// Runs the event loop a turn at a time, each a stretch of figures, until the centre's queue
// of pushes and unread chats is applied or figures holds limit turns; false when the queue
// was not emptied.
inline bool applyQueue(MessageCentre& centre, int limit, FloodFigures& figures)
{
    Stretch step;
    while (centre.pendingPushCount() > 0 && figures.turns <= limit) {
        step.start();
        QApplication::processEvents();
        figures.add(step);
    }
    return centre.pendingPushCount() == 0;
}
