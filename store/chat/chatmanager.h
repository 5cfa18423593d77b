#pragma once

#include "store/chat/chatcontent.h"
#include "store/chat/chatdialog.h"
#include "store/chat/onechat.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <functional>

// The conversations and their contents, kept in chat.db, which every account that logs
// in on the machine shares: one conversation per owner and peer, the peer 0 being the
// system notices. GUI thread only.
class ChatManager : public QObject
{
public:
    // The store over file, both tables checked.
    explicit ChatManager(const QString& file, QObject* parent = nullptr);

    // The one store over chat.db in the data folder's cache folder, made on first use;
    // lives until the process ends.
    static ChatManager* getInstance();

    // A new conversation made now, active now; null (logged) when it could not be stored, as
    // when the owner has one with that peer already.
    QSharedPointer<OneChat> createChat(qlonglong userId, qlonglong toUserId, const QString& toUserName,
                                       int notReadCount, const QString& lastContent);
    // The owner's conversation with the peer as stored, made now when there is none (another
    // sign-in of the owner may have made it); null (logged) when the store fails.
    QSharedPointer<OneChat> chatWith(qlonglong userId, qlonglong toUserId, const QString& toUserName);
    // Every conversation of the owner, most recently active first (by the time its newest
    // message was written, OneChat::insertContent); the system notice conversation is made
    // first when the owner has none.
    QList<QSharedPointer<OneChat>> chatList(qlonglong userId);
    // Deletes the conversation and its contents together; true also when there was no
    // such conversation, false (logged, nothing deleted) when the database failed.
    bool deleteChat(qlonglong dialogId);
    // Runs work in one transaction on chat.db: the stores inside it commit together, or
    // (logged, false) none of them is kept.
    bool transaction(const std::function<void()>& work);
    // The total unread count of the owner's conversations; 0 on failure.
    qlonglong noReadCount(qlonglong userId);

private:
    ChatDialogDao* dialogDao;
    ChatContentDao* contentDao;
};
