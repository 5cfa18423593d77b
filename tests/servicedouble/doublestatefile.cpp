/*
 * Turns the double's state into one JSON object and back. Saving walks users, cloud books, social
 * records and rooms through small writers, and loading runs matching readers over the same key
 * names, so a new field has to be added on both sides. Loading fills a fresh state, moves the user
 * ids of version 1, raises the next user id and only then replaces the caller's state, so refused
 * input leaves that state as it was. The private id counters are reached in DoubleStateFile's own
 * methods, which hand them to the local helpers.
 */
#include "doublestatefile.h"

#include "doublestate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <type_traits>

namespace {

// 2: user ids start above DoubleState::LAST_RESERVED_ID; a state of version 1 has its
// user ids moved up by that much when read.
constexpr int FORMAT_VERSION = 2;

// Maps keyed by ids become objects keyed by the ids' decimal text.
template <typename Map, typename Write>
QJsonObject byId(const Map& map, Write write)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        object.insert(QString::number(it.key()), write(it.value()));
    }
    return object;
}

template <typename Map, typename Read>
void readById(Map& map, const QJsonValue& value, Read read)
{
    // A value that is missing or no object gives an empty object here, so the map simply gets no
    // entries.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries are added to what the map already holds, and an equal id is overwritten; callers
        // therefore pass empty maps. A key that is no decimal number would become id 0.
        map.insert(it.key().toLongLong(), read(it.value()));
    }
}

QJsonArray objects(const QList<QJsonObject>& list)
{
    QJsonArray array;
    for (const QJsonObject& object : list) {
        array.append(object);
    }
    return array;
}

QList<QJsonObject> objectList(const QJsonValue& value)
{
    QList<QJsonObject> list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& item : array) {
        list << item.toObject();
    }
    return list;
}

// Without the text, the length and md5 are still those of the full text, so the result describes
// the chapter but cannot restore it.
QJsonObject chapterFileJson(const CloudChapterCopy& chapter, bool withText)
{
    QJsonObject json{{"id", chapter.id},           {"name", chapter.name},
                     {"length", chapter.length},   {"md5", chapter.md5},
                     {"selection", chapter.selection}, {"updatedAt", chapter.updatedAt},
                     {"textUpdatedAt", chapter.textUpdatedAt}};
    if (withText) {
        json.insert("text", chapter.text);
    }
    return json;
}

// The counterpart of chapterFileJson. A key that is absent leaves 0 or an empty string, so an
// object written without its text reads back as a chapter with empty text.
CloudChapterCopy chapterOf(const QJsonObject& json)
{
    CloudChapterCopy chapter;
    chapter.id = json.value("id").toInteger();
    chapter.name = json.value("name").toString();
    chapter.length = json.value("length").toInteger();
    chapter.md5 = json.value("md5").toString();
    chapter.selection = json.value("selection").toInt();
    // Read with toInteger because a time in milliseconds since the epoch does not fit an int.
    chapter.updatedAt = json.value("updatedAt").toInteger();
    chapter.textUpdatedAt = json.value("textUpdatedAt").toInteger();
    chapter.text = json.value("text").toString();
    return chapter;
}

// Volumes and chapters are nested arrays, which keeps their order in the book; withTexts is only
// passed down to the chapters.
QJsonObject bookFileJson(const CloudBookCopy& book, bool withTexts)
{
    QJsonArray volumes;
    for (const CloudVolumeCopy& volume : book.volumes) {
        QJsonArray chapters;
        for (const CloudChapterCopy& chapter : volume.chapters) {
            chapters.append(chapterFileJson(chapter, withTexts));
        }
        volumes.append(QJsonObject{
            {"id", volume.id}, {"name", volume.name}, {"updatedAt", volume.updatedAt}, {"chapters", chapters}});
    }
    return {{"id", book.id},
            {"userId", book.userId},
            {"name", book.name},
            {"image", book.image},
            {"progress", book.progress},
            {"group", book.group},
            {"introduction", book.introduction},
            {"createdAt", book.createdAt},
            {"updatedAt", book.updatedAt},
            {"volumes", volumes}};
}

// The counterpart of bookFileJson, reading the same nesting from the outside in. Missing lists
// give a book without volumes or a volume without chapters rather than a failure.
CloudBookCopy bookOf(const QJsonObject& json)
{
    CloudBookCopy book;
    book.id = json.value("id").toInteger();
    book.userId = json.value("userId").toInteger();
    book.name = json.value("name").toString();
    book.image = json.value("image").toString();
    book.progress = json.value("progress").toString();
    book.group = json.value("group").toString();
    book.introduction = json.value("introduction").toString();
    book.createdAt = json.value("createdAt").toInteger();
    book.updatedAt = json.value("updatedAt").toInteger();
    const QJsonArray volumes = json.value("volumes").toArray();
    for (const QJsonValue& item : volumes) {
        const QJsonObject volumeJson = item.toObject();
        CloudVolumeCopy volume;
        volume.id = volumeJson.value("id").toInteger();
        volume.name = volumeJson.value("name").toString();
        volume.updatedAt = volumeJson.value("updatedAt").toInteger();
        const QJsonArray chapters = volumeJson.value("chapters").toArray();
        for (const QJsonValue& chapter : chapters) {
            volume.chapters << chapterOf(chapter.toObject());
        }
        book.volumes << volume;
    }
    return book;
}

// The counter comes in as a parameter because it is private to DoubleSocial, whose friend is
// DoubleStateFile and not this local function. The rate limits are not written, so their counts
// start empty after a load.
QJsonObject socialJson(const DoubleSocial& social, qint64 nextId)
{
    QJsonObject emailCodes;
    for (auto it = social.emailCodes.cbegin(); it != social.emailCodes.cend(); ++it) {
        emailCodes.insert(it.key(), QJsonObject{{"code", it->code}, {"sentAt", it->sentAt}, {"wrongTries", it->wrongTries}});
    }
    QJsonObject scans;
    for (auto it = social.scans.cbegin(); it != social.scans.cend(); ++it) {
        // The state is stored as its number (Issued 0, Scanned 1, Confirmed 2), so reordering the
        // enumerators would change the meaning of states already saved.
        scans.insert(it.key(), QJsonObject{{"state", int(it->state)}, {"userId", it->userId}});
    }
    QJsonArray chats;
    for (const DoubleChat& chat : social.chats) {
        chats.append(QJsonObject{{"message", chat.message}, {"read", chat.read}});
    }
    return {
        {"nextId", nextId},
        {"emailCodes", emailCodes},
        {"scans", scans},
        {"follows", byId(social.follows,
                         [](const QSet<qint64>& ids) {
                             QJsonArray array;
                             // A set has no fixed order, so the same follows may be listed
                             // differently from one save to the next; the reader puts them back
                             // into a set.
                             for (const qint64 id : ids) {
                                 array.append(id);
                             }
                             return array;
                         })},
        {"signIns", byId(social.signIns,
                         [](const DoubleSignIn& signIn) {
                             return QJsonObject{{"days", signIn.days}, {"first", signIn.first}, {"last", signIn.last}};
                         })},
        {"tasks", objects(social.tasks)},
        {"taskFinished", byId(social.taskFinished, [](const QHash<qint64, qint64>& finished) {
             // Nested maps give nested objects, user id outside and task id inside: user 10007
             // with task 1 finished at 5000 becomes {"10007": {"1": 5000}}.
             return byId(finished, [](qint64 time) { return QJsonValue(time); });
         })},
        {"writeRecords", byId(social.writeRecords, objects)},
        {"lives", byId(social.lives, objects)},
        {"notices", objects(social.notices)},
        {"chats", chats},
    };
}

// Expects a newly made DoubleSocial: its maps and chat list are empty and get filled, while its
// task list already holds the built-in tasks. nextId refers to the private counter and is set in
// place.
void readSocial(DoubleSocial& social, qint64& nextId, const QJsonObject& json)
{
    // The default of 1 is where a new counter starts, for a state without social data.
    nextId = json.value("nextId").toInteger(1);
    const QJsonObject emailCodes = json.value("emailCodes").toObject();
    for (auto it = emailCodes.begin(); it != emailCodes.end(); ++it) {
        const QJsonObject code = it.value().toObject();
        social.emailCodes.insert(it.key(), DoubleEmailCode{code.value("code").toString(), code.value("sentAt").toInteger(),
                                                           code.value("wrongTries").toInt()});
    }
    const QJsonObject scans = json.value("scans").toObject();
    for (auto it = scans.begin(); it != scans.end(); ++it) {
        const QJsonObject scan = it.value().toObject();
        social.scans.insert(it.key(), DoubleScan{DoubleScan::State(scan.value("state").toInt()),
                                                 scan.value("userId").toInteger()});
    }
    readById(social.follows, json.value("follows"), [](const QJsonValue& value) {
        QSet<qint64> ids;
        const QJsonArray array = value.toArray();
        for (const QJsonValue& id : array) {
            ids.insert(id.toInteger());
        }
        return ids;
    });
    readById(social.signIns, json.value("signIns"), [](const QJsonValue& value) {
        const QJsonObject signIn = value.toObject();
        return DoubleSignIn{signIn.value("days").toInteger(), signIn.value("first").toInteger(),
                            signIn.value("last").toInteger()};
    });
    // Without the key the tasks from the constructor stay. An empty array that is present does
    // replace them, leaving no tasks.
    if (json.contains("tasks")) {
        social.tasks = objectList(json.value("tasks"));
    }
    readById(social.taskFinished, json.value("taskFinished"), [](const QJsonValue& value) {
        QHash<qint64, qint64> finished;
        // The inner map is read by the same helper as the outer one, undoing the nested byId of
        // the writer.
        readById(finished, value, [](const QJsonValue& time) { return time.toInteger(); });
        return finished;
    });
    readById(social.writeRecords, json.value("writeRecords"), objectList);
    readById(social.lives, json.value("lives"), objectList);
    social.notices = objectList(json.value("notices"));
    const QJsonArray chats = json.value("chats").toArray();
    for (const QJsonValue& item : chats) {
        const QJsonObject chat = item.toObject();
        social.chats << DoubleChat{chat.value("message").toObject(), chat.value("read").toBool()};
    }
}

} // namespace

// Always writes the current format, whatever version the state was loaded from. With withTexts
// false the chapters lack their texts, so only the form with texts brings the books back in full.
QJsonObject DoubleStateFile::toObject(const DoubleState& state, bool withTexts)
{
    QJsonArray users;
    for (auto it = state.users.cbegin(); it != state.users.cend(); ++it) {
        users.append(QJsonObject{
            {"id", it.key()}, {"profile", it->profile}, {"email", it->email},
                                 {"passwordSalt", it->passwordSalt}, {"passwordHash", it->passwordHash}});
    }
    QJsonObject tokens;
    for (auto it = state.tokens.cbegin(); it != state.tokens.cend(); ++it) {
        tokens.insert(it.key(), it.value());
    }
    QJsonObject appMsgs;
    for (auto it = state.appMsgs.cbegin(); it != state.appMsgs.cend(); ++it) {
        appMsgs.insert(it.key(), it.value());
    }
    QJsonObject files;
    for (auto it = state.files.cbegin(); it != state.files.cend(); ++it) {
        // File contents are arbitrary bytes, which a JSON string cannot hold as they are; Base64
        // turns every 3 bytes into 4 plain characters.
        files.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    }
    QJsonArray books;
    // Only the books themselves are listed, not their map keys, since the reader takes each key
    // from the book's own id.
    for (const CloudBookCopy& book : state.cloud.books) {
        books.append(bookFileJson(book, withTexts));
    }
    return {
        {"version", FORMAT_VERSION},
        {"nextUserId", state.m_nextUserId},
        {"users", users},
        {"tokens", tokens},
        {"appMsgs", appMsgs},
        {"files", files},
        {"cloud", QJsonObject{{"nextId", state.cloud.m_nextId}, {"books", books}}},
        {"social", socialJson(state.social, state.social.m_nextId)},
        {"pkRooms", byId(state.pkRooms, [](const QJsonObject& room) { return room; })},
        {"nextPkRoomId", state.nextPkRoomId},
        {"pkResultsDue", byId(state.pkResultsDue, [](const QJsonObject& result) { return result; })},
    };
}

// Reads either known version into a separate state and assigns it at the end. Single values that
// are missing or of the wrong type do not fail the load but fall back to defaults; only the
// version decides between true and false.
bool DoubleStateFile::fromObject(DoubleState& state, const QJsonObject& root)
{
    // A missing version reads as 0 and is refused, which also turns away the empty object that
    // load gets from a file that is no JSON.
    const int version = root.value("version").toInt();
    if (version != 1 && version != FORMAT_VERSION) {
        return false;
    }
    DoubleState loaded;
    // A missing counter starts at 1 here and is raised to the lowest allowed id further down,
    // after any move of the ids.
    loaded.m_nextUserId = root.value("nextUserId").toInteger(1);
    const QJsonArray users = root.value("users").toArray();
    for (const QJsonValue& item : users) {
        const QJsonObject user = item.toObject();
        // Two entries with one id end up in the same account, the later one overwriting the
        // fields.
        DoubleUser& stored = loaded.users[user.value("id").toInteger()];
        stored.profile = user.value("profile").toObject();
        // Accounts kept from before room tickets.
        DoubleState::giveNewAccountTickets(stored.profile);
        stored.email = user.value("email").toString();
        stored.passwordSalt = user.value("passwordSalt").toString();
        stored.passwordHash = user.value("passwordHash").toString();
        // The digest is hashed here with a new salt and replaces whatever was read above. toObject
        // does not write this key, so the next save holds just salt and hash.
        if (user.contains("passwordMd5")) {
            // Earlier doubles kept the digest itself.
            stored.setPassword(user.value("passwordMd5").toString());
        }
    }
    const QJsonObject tokens = root.value("tokens").toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        loaded.tokens.insert(it.key(), it.value().toInteger());
    }
    const QJsonObject appMsgs = root.value("appMsgs").toObject();
    for (auto it = appMsgs.begin(); it != appMsgs.end(); ++it) {
        loaded.appMsgs.insert(it.key(), it.value().toObject());
    }
    const QJsonObject files = root.value("files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        loaded.files.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    const QJsonObject cloud = root.value("cloud").toObject();
    loaded.cloud.m_nextId = cloud.value("nextId").toInteger(1);
    const QJsonArray books = cloud.value("books").toArray();
    for (const QJsonValue& item : books) {
        const CloudBookCopy book = bookOf(item.toObject());
        // The key comes from the book itself, so the map and the id inside the book agree after a
        // load.
        loaded.cloud.books.insert(book.id, book);
    }
    readSocial(loaded.social, loaded.social.m_nextId, root.value("social").toObject());
    readById(loaded.pkRooms, root.value("pkRooms"), [](const QJsonValue& room) { return room.toObject(); });
    // The fallback is the value a new state has, for data saved without rooms.
    loaded.nextPkRoomId = root.value("nextPkRoomId").toInteger(loaded.nextPkRoomId);
    readById(loaded.pkResultsDue, root.value("pkResultsDue"), [](const QJsonValue& result) { return result.toObject(); });

    // Runs after everything is read, because it goes through users, tokens, books, social records
    // and rooms together. It must not run on version 2, where it would shift ids a second time,
    // 10007 to 20007.
    if (version == 1) {
        moveUserIds(loaded);
    }
    // Applied to both versions and only to the counter: a version 1 counter of 8 was moved to
    // 10008 and now becomes 100001, while a counter of 100050 in version 2 stays. Existing
    // accounts keep their smaller ids.
    loaded.m_nextUserId = qMax(loaded.m_nextUserId, DoubleState::FIRST_USER_ID);

    // The hooks stay those of the running double.
    loaded.cloud.canUpload = state.cloud.canUpload;
    // A fresh state has no callback, so without this copy the assignment below would silence the
    // running double's report of sent codes.
    loaded.social.emailCodeSent = state.social.emailCodeSent;
    // Nothing in the caller's state has changed before this point.
    state = loaded;
    return true;
}

// Adds LAST_RESERVED_ID to user ids wherever they serve as map keys, plain values or fields inside
// JSON records, so that the references still agree: user 7 becomes 10007 in each place visited.
// Ids of books, tasks, notices, chats and rooms are not user ids and stay.
void DoubleStateFile::moveUserIds(DoubleState& state)
{
    // 0 must stay 0, as it means "everybody" in a notice and "nobody yet" in a scan.
    const auto moved = [](qint64 id) { return id > 0 ? id + DoubleState::LAST_RESERVED_ID : id; };
    const auto movedKeys = [&moved](auto& hash) {
        // A new map is built because shifting keys in place could overwrite an entry not moved
        // yet: with users 1 and 10001, the first would land on the second. Here they become 10001
        // and 20001.
        std::remove_reference_t<decltype(hash)> result;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            result.insert(moved(it.key()), it.value());
        }
        hash = result;
    };
    const auto moveField = [&moved](QJsonObject& object, const char* key) {
        // Without this check a record lacking the field would gain one holding 0.
        if (object.contains(QLatin1String(key))) {
            object.insert(QLatin1String(key), moved(object.value(QLatin1String(key)).toInteger()));
        }
    };

    state.m_nextUserId = moved(state.m_nextUserId);
    movedKeys(state.users);
    // The profile repeats the account's id, so it has to follow the key moved just above.
    for (DoubleUser& user : state.users) {
        moveField(user.profile, "id");
    }
    // Iterating the hash gives its values; the token texts are the keys and stay, so a token
    // issued earlier still finds its user.
    for (qint64& userId : state.tokens) {
        userId = moved(userId);
    }
    for (CloudBookCopy& book : state.cloud.books) {
        // Only the owner changes; the book keeps its own id, which is also its key in the map.
        book.userId = moved(book.userId);
    }
    DoubleSocial& social = state.social;
    for (DoubleScan& scan : social.scans) {
        // A code nobody has confirmed holds user 0 and keeps it.
        scan.userId = moved(scan.userId);
    }
    movedKeys(social.follows);
    // Followers were the keys; the followed users are the set's elements and need moving too.
    // Elements of a set cannot be changed in place, hence the second set.
    for (QSet<qint64>& followed : social.follows) {
        QSet<qint64> ids;
        for (const qint64 id : std::as_const(followed)) {
            ids.insert(moved(id));
        }
        followed = ids;
    }
    movedKeys(social.signIns);
    movedKeys(social.taskFinished);
    movedKeys(social.writeRecords);
    movedKeys(social.lives);
    // Each activity record repeats the user id it is filed under, so the field is moved along with
    // the key.
    for (QList<QJsonObject>& lives : social.lives) {
        for (QJsonObject& live : lives) {
            moveField(live, "userId");
        }
    }
    for (QJsonObject& notice : social.notices) {
        // A notice for everybody has user 0 here and remains one for everybody.
        moveField(notice, "userId");
    }
    for (DoubleChat& chat : social.chats) {
        // Both ends of the chat are moved, sender and receiver, so that it stays between the same
        // two accounts.
        moveField(chat.message, "thisUserId");
        moveField(chat.message, "toUserId");
    }
    // The room's key and number stay; its "userId" and the "id" of each member are what refer to
    // accounts.
    for (QJsonObject& room : state.pkRooms) {
        moveField(room, "userId");
        // toArray and toObject return copies, so a changed member has to be put back into the
        // array and the array back into the room, or the moved ids would be lost.
        QJsonArray members = room.value("userList").toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            moveField(member, "id");
            members.replace(i, member);
        }
        room.insert("userList", members);
    }
}

// False when the file cannot be opened or its content is refused, and the state is then unchanged.
// Text that does not parse gives an empty object, which fromObject refuses for its missing
// version.
bool DoubleStateFile::load(DoubleState& state, const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && fromObject(state, QJsonDocument::fromJson(file.readAll()).object());
}
