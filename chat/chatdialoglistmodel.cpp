/*
 * Serves a list of shared chat contents to a view and keeps beside them what is costly to make
 * again. Each way of adding rows runs fillLooks, which asks UserLooks for the people a row shows
 * and parses its room through cacheOf. After that, data() answers from the content, the cache and
 * the looks, and a look that changes later comes back as dataChanged for the rows that show it.
 * The cache is keyed by content address, so an entry has to leave with its content: removeRows
 * drops entries one by one, while setDialogs carries over those still in use.
 */
#include "chat/chatdialoglistmodel.h"

#include "core/utils.h"
#include "service/pkrecords.h"
#include "shell/userlooks.h"
#include "chat/noticedocument.h"
#include "store/chat/chatcontent.h"
#include "store/chat/onechat.h"

#include <QJsonDocument>
#include <QTextDocument>

#include <algorithm>
#include <optional>

// Held through a shared_ptr, so a reference from cacheOf stays valid when the hash grows and moves
// its entries.
struct ChatDialogListModel::RowCache
{
    std::unique_ptr<QTextDocument> document;
    // Filled when the entry is made, and only for the types hasRoom accepts; check the type before
    // dereferencing it.
    std::optional<PkRoom> room;
};

namespace {

bool hasRoom(const ChatContent& content)
{
    return content.type() == OneChat::PkInvite || content.type() == OneChat::PkRank;
}

// The owner is compared apart from the member list, so a room without members still matches its
// owner.
bool showsInRoom(PkRoom room, qint64 id)
{
    const QList<PkUser>& members = room.userList();
    return room.userId() == id
        || std::any_of(members.cbegin(), members.cend(), [id](const PkUser& member) { return member.id() == id; });
}

} // namespace

ChatDialogListModel::ChatDialogListModel(qint64 viewerId, const QList<QSharedPointer<ChatContent>>& contents,
                                         bool showNames, QObject* parent)
    : QAbstractListModel(parent)
    , viewerId(viewerId)
    , dialogs(contents)
    , showNames(showNames)
    , looks(new UserLooks(this))
{
    // Runs before the connection below, so an answer that arrives during this first fill raises no
    // dataChanged.
    fillLooks(dialogs);
    connect(looks, &UserLooks::changed, this, [this](qint64 id) {
        for (int row = 0; row < dialogs.size(); ++row) {
            const ChatContent* content = dialogs.at(row).get();
            // One user may have written many rows and appear in the rooms of others, so the scan
            // covers the whole list. The room is looked at only when the sender does not match
            // already.
            if (content && (content->userId() == id || (hasRoom(*content) && showsInRoom(*cacheOf(content).room, id)))) {
                emit dataChanged(index(row), index(row),
                                 {UserLookRole::Name, UserLookRole::Head, RoomOwnerHeadRole, RoomMemberHeadsRole});
            }
        }
    });
}

ChatDialogListModel::~ChatDialogListModel() = default;

PkRoom ChatDialogListModel::getPkRoom(const ChatContent& content)
{
    PkRoom room(QJsonDocument::fromJson(content.content().toUtf8()).object());
    QList<PkUser>& users = room.userList();
    // The sort is stable: counts 5, 9, 5 become 9, 5, 5 with the two fives in their original
    // order, so equal members do not swap places between parses.
    std::stable_sort(users.begin(), users.end(), [](const PkUser& a, const PkUser& b) { return a.count() > b.count(); });
    return room;
}

// Finds or makes the entry of a content. The content must not be null, because its type is read
// here, and the room is parsed once, at creation: a text changed afterwards is not parsed again.
ChatDialogListModel::RowCache& ChatDialogListModel::cacheOf(const ChatContent* content) const
{
    std::shared_ptr<RowCache>& cache = caches[content];
    if (!cache) {
        cache = std::make_shared<RowCache>();
        if (hasRoom(*content)) {
            cache->room = getPkRoom(*content);
        }
    }
    return *cache;
}

void ChatDialogListModel::fillLooks(const QList<QSharedPointer<ChatContent>>& contents)
{
    for (const QSharedPointer<ChatContent>& content : contents) {
        if (!content) {
            continue;
        }
        looks->fill(content->userId());
        // An invitation asks for its owner's look, a result for those of its members. Asking for
        // the room here also means it is parsed before the row is first painted.
        if (content->type() == OneChat::PkInvite) {
            looks->fill(cacheOf(content.get()).room->userId());
        } else if (content->type() == OneChat::PkRank) {
            for (const PkUser& member : cacheOf(content.get()).room->userList()) {
                looks->fill(member.id());
            }
        }
    }
}

int ChatDialogListModel::rowCount(const QModelIndex& parent) const
{
    // A list: valid parents have no rows.
    return parent.isValid() ? 0 : int(dialogs.size());
}

QVariant ChatDialogListModel::data(const QModelIndex& index, int role) const
{
    // The row check matters for an index kept from before rows were removed, which may now point
    // past the end.
    if (!index.isValid() || index.model() != this || index.column() != 0 || index.row() >= dialogs.size()) {
        return QVariant();
    }
    const QSharedPointer<ChatContent>& content = dialogs.at(index.row());
    if (role == ContentRole) {
        return QVariant::fromValue(content);
    }
    // A null entry still counts as a row: it answers ContentRole with a null pointer and every
    // other role with an empty value.
    if (!content) {
        return QVariant();
    }
    switch (role) {
    case OwnRole:
        return content->userId() == viewerId;
    case ShowNamesRole:
        return showNames;
    case TypeRole:
        return content->type();
    case TextRole:
        return content->content();
    case TimeRole:
        return content->createdAt();
    case UserLookRole::Name: {
        const UserLook look = looks->get(content->userId());
        return look.name.isEmpty() ? QString::number(content->userId()) : look.name;
    }
    case UserLookRole::Head:
        return looks->get(content->userId()).head;
    case RoomRole:
        // Dereferencing the optional relies on cacheOf having parsed the room for exactly the
        // types that hasRoom names; a new room type has to be added there.
        return hasRoom(*content) ? QVariant::fromValue(*cacheOf(content.get()).room) : QVariant();
    case RoomOwnerHeadRole:
        return hasRoom(*content) ? looks->get(cacheOf(content.get()).room->userId()).head : QPixmap();
    case RoomMemberHeadsRole: {
        QList<QPixmap> heads;
        if (content->type() == OneChat::PkRank) {
            for (const PkUser& member : cacheOf(content.get()).room->userList()) {
                // Appended even when the image is null, so that entry i stays the image of member
                // i.
                heads.append(looks->get(member.id()).head);
            }
        }
        return QVariant::fromValue(heads);
    }
    case LayoutRole: {
        if (content->type() != OneChat::Text && content->type() != OneChat::SystemNotice) {
            return QVariant::fromValue<QTextDocument*>(nullptr);
        }
        // Built on the first request and then handed out as the same pointer until the row's cache
        // entry goes. A later change of the content's text would show in TextRole but not in this
        // document.
        RowCache& cache = cacheOf(content.get());
        if (!cache.document) {
            // Plain text (its direction marks kept inside it), or for a notice the safe
            // Markdown document; the delegate sets the row font and the wrap width.
            if (content->type() == OneChat::SystemNotice) {
                auto* notice = new NoticeDocument;
                notice->setDocumentMargin(10);
                notice->setNotice(content->content());
                cache.document.reset(notice);
            } else {
                cache.document = std::make_unique<QTextDocument>();
                cache.document->setDocumentMargin(10);
                cache.document->setPlainText(Utils::asTyped(content->content()));
            }
        }
        return QVariant::fromValue(cache.document.get());
    }
    default:
        return QVariant();
    }
}

bool ChatDialogListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > dialogs.size()) {
        return false;
    }
    // Both ends are inclusive: removing 2 rows from row 3 on announces rows 3 to 4.
    beginRemoveRows(parent, row, row + count - 1);
    // Has to come before the contents are dropped, as the keys are read from them. A key left
    // behind could match a later content allocated at the same address.
    for (int i = row; i < row + count; ++i) {
        caches.remove(dialogs.at(i).get());
    }
    dialogs.remove(row, count);
    endRemoveRows();
    return true;
}

Qt::ItemFlags ChatDialogListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

void ChatDialogListModel::setDialogs(const QList<QSharedPointer<ChatContent>>& contents)
{
    beginResetModel();
    dialogs = contents;
    // Contents shown before keep their layout and room (a trimmed PK room chat lays out
    // only what is new).
    QHash<const ChatContent*, std::shared_ptr<RowCache>> kept;
    // Compares addresses only. The old contents were still held by the list when the new ones were
    // already alive, so a match means the same object.
    for (const QSharedPointer<ChatContent>& content : std::as_const(dialogs)) {
        if (const auto held = caches.constFind(content.get()); held != caches.cend()) {
            kept.insert(content.get(), held.value());
        }
    }
    // After the swap, kept holds the old table until the function returns, so documents of dropped
    // rows are destroyed only after endResetModel has told the views.
    caches.swap(kept);
    fillLooks(dialogs);
    endResetModel();
}

void ChatDialogListModel::appendDialogs(const QList<QSharedPointer<ChatContent>>& contents)
{
    if (contents.isEmpty()) {
        return;
    }
    // With 5 rows present, 3 new ones are announced as rows 5 to 7. An empty list returned above,
    // since it would give a last row before the first.
    beginInsertRows(QModelIndex(), int(dialogs.size()), int(dialogs.size() + contents.size() - 1));
    dialogs.append(contents);
    fillLooks(contents);
    endInsertRows();
}

void ChatDialogListModel::prependDialogs(const QList<QSharedPointer<ChatContent>>& contents)
{
    if (contents.isEmpty()) {
        return;
    }
    beginInsertRows(QModelIndex(), 0, int(contents.size() - 1));
    // The new contents keep their own order, so they must be passed oldest first like the rest.
    dialogs = contents + dialogs;
    fillLooks(contents);
    endInsertRows();
}

const QList<QSharedPointer<ChatContent>>& ChatDialogListModel::getDialogs() const
{
    return dialogs;
}
