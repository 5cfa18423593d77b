#include "store/chat/onechat.h"

#include "store/querybuilder.h"
#include "store/transutil.h"

#include <QDebug>

#include <algorithm>

namespace {

// A gap longer than this before a content puts a time divider in front of it.
constexpr qint64 DIVIDER_GAP_MS = 180000;

bool earlier(const QSharedPointer<ChatContent>& a, const QSharedPointer<ChatContent>& b)
{
    if (a->createdAt() != b->createdAt()) {
        return a->createdAt() < b->createdAt();
    }
    return a->id().toLongLong() < b->id().toLongLong();
}

} // namespace

OneChat::OneChat(ChatDialogDao& dialogDao, ChatContentDao& contentDao, const ChatDialog& row, bool made)
    : ChatDialog(row, nullptr)
    , dialogDao(dialogDao)
    , contentDao(contentDao)
    , newestKnown(made)
{
}

OneChat::~OneChat()
{
    qDebug() << "OneChat release:" << id();
}

void OneChat::setToUserName(const QString& toUserName)
{
    if (toUserName != this->toUserName()) {
        ChatDialog::setToUserName(toUserName);
        saveColumns({QStringLiteral("toUserName")}, "OneChat::setToUserName:");
    }
}

void OneChat::setNotReadCount(const qlonglong& notReadCount)
{
    if (notReadCount != this->notReadCount()) {
        ChatDialog::setNotReadCount(notReadCount);
        saveColumns({QStringLiteral("notReadCount")}, "OneChat::setNotReadCount:");
    }
}

void OneChat::setLastContent(const QString& lastContent)
{
    if (lastContent != this->lastContent()) {
        ChatDialog::setLastContent(lastContent);
        setUpdatedAt(QDateTime::currentDateTime());
        activeMs.reset();
        saveColumns({QStringLiteral("lastContent"), QStringLiteral("updatedAt")}, "OneChat::setLastContent:");
    }
}

QList<QSharedPointer<ChatContent>> OneChat::getChatContents(qlonglong offset, qlonglong limit)
{
    // Ties on the time (a divider and its content) go by id, so a page never parts them.
    QList<QSharedPointer<ChatContent>> page = QueryBuilder<ChatContent>(&contentDao)
                                                  .eq(QStringLiteral("dialogId"), id())
                                                  .orderByDesc(QStringList{QStringLiteral("createdAt"), QStringLiteral("id")})
                                                  .limit(limit)
                                                  .offset(offset)
                                                  .list();
    std::sort(page.begin(), page.end(), earlier);
    return page;
}

QList<QSharedPointer<ChatContent>> OneChat::getChatContents(const QDateTime& since)
{
    QueryBuilder<ChatContent> query(&contentDao);
    query.eq(QStringLiteral("dialogId"), id());
    if (since.isValid()) {
        query.gt(QStringLiteral("createdAt"), since);
    }
    return query.orderByAsc(QStringList{QStringLiteral("createdAt"), QStringLiteral("id")}).list();
}

QList<QSharedPointer<ChatContent>> OneChat::getChatContentsAfterId(qlonglong lastId)
{
    return QueryBuilder<ChatContent>(&contentDao)
        .eq(QStringLiteral("dialogId"), id())
        .gt(QStringLiteral("id"), lastId)
        .orderByAsc(QStringLiteral("id"))
        .list();
}

QList<QSharedPointer<ChatContent>> OneChat::insertContent(const qlonglong& userId, const QString& content,
                                                          const ContentType& type, const QDateTime& time,
                                                          bool batched)
{
    const QDateTime at = time.isValid() ? time : QDateTime::currentDateTime();
    // A content filed late (an unread chat answered after newer pushes) takes no line from
    // a newer one; of two at one time the later stored is shown last.
    const QDateTime newestBefore = newestContentAt();
    const bool newest = !newestBefore.isValid() || at >= newestBefore;
    const QString lastBefore = lastContent();
    const QDateTime updatedBefore = updatedAt();
    // A local time's distance costs time zone look-ups, its comparison none: the distance is
    // read only for a content after the last activity, whose time is kept from the content
    // before.
    std::optional<qint64> atMs;
    const auto quietBefore = [&] {
        if (lastBefore.isNull()) {
            return true;
        }
        if (!(updatedBefore < at)) {
            return false;
        }
        atMs = at.toMSecsSinceEpoch();
        return *atMs - activityMs() > DIVIDER_GAP_MS;
    };
    const auto makeContent = [&](const QString& text, qlonglong kind) {
        QSharedPointer<ChatContent> row(new ChatContent());
        row->setDialogId(id().toLongLong());
        row->setUserId(userId);
        row->setType(kind);
        row->setContent(text);
        row->setUpdatedAt(at);
        row->setCreatedAt(at);
        return row;
    };

    QList<QSharedPointer<ChatContent>> stored;
    try {
        TransUtil::transaction(contentDao.getFile(), [&] {
            if (type != SystemNotice && quietBefore()) {
                QSharedPointer<ChatContent> divider = makeContent(QString(), TimeDivider);
                contentDao.insert(*divider);
                stored << divider;
            }
            QSharedPointer<ChatContent> row = makeContent(content, type);
            contentDao.insert(*row);
            stored << row;
            if (newest) {
                ChatDialog::setLastContent(type == PkInvite ? QStringLiteral("邀请您加入拼字房间") : content);
                setUpdatedAt(at);
                activeMs = atMs;
                if (!batched) {
                    dialogDao.updateColumns(*this, {QStringLiteral("lastContent"), QStringLiteral("updatedAt")});
                }
            }
        });
    } catch (const QString& reason) {
        qCritical() << "OneChat::insertContent:" << reason;
        ChatDialog::setLastContent(lastBefore);
        setUpdatedAt(updatedBefore);
        activeMs.reset();
        return {};
    }
    if (newest) {
        newestAt = at;
    }
    return stored;
}

void OneChat::saveBatch(qlonglong unread)
{
    ChatDialog::setNotReadCount(notReadCount() + unread);
    saveColumns({QStringLiteral("notReadCount"), QStringLiteral("lastContent"), QStringLiteral("updatedAt")},
                "OneChat::saveBatch:");
}

QDateTime OneChat::newestContentAt()
{
    if (!newestKnown) {
        const QSharedPointer<ChatContent> newest =
            QueryBuilder<ChatContent>(&contentDao)
                .select(QStringLiteral("createdAt"))
                .eq(QStringLiteral("dialogId"), id())
                .orderByDesc(QStringList{QStringLiteral("createdAt"), QStringLiteral("id")})
                .one(true);
        newestAt = newest ? newest->createdAt() : QDateTime();
        newestKnown = true;
    }
    return newestAt;
}

qint64 OneChat::activityMs()
{
    if (!activeMs) {
        activeMs = updatedAt().toMSecsSinceEpoch();
    }
    return *activeMs;
}

void OneChat::saveColumns(const QStringList& columns, const char* caller)
{
    // The value stays changed in memory when the write fails.
    try {
        dialogDao.updateColumns(*this, columns);
    } catch (const QString& reason) {
        qCritical() << caller << reason;
    }
}
