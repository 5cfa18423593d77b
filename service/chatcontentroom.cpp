// ChatContent::getPkRoom lives with the service records: the chat store below them keeps
// the room only as an owned pointer, and code that reads rooms links these records.
#include "service/pkrecords.h"
#include "store/chat/chatcontent.h"

#include <QJsonDocument>

#include <algorithm>

PkRoom* ChatContent::getPkRoom()
{
    if (!pkRoom) {
        // Text that is no JSON object gives an empty room.
        const QJsonObject json = QJsonDocument::fromJson(content().toUtf8()).object();
        pkRoom = decltype(pkRoom)(new PkRoom(json), [](PkRoom* room) { delete room; });
        QList<PkUser>& users = pkRoom->userList();
        std::stable_sort(users.begin(), users.end(),
                         [](const PkUser& a, const PkUser& b) { return a.count() > b.count(); });
    }
    return pkRoom.get();
}
