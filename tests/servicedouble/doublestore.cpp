/*
 * Cuts the state into small rows keyed by kind and key, keeps them in one SQLite table and puts
 * them together again. A commit goes from the state through its JSON object to rows, with chapter
 * texts gathered apart, and compares both with m_rows and m_texts, the memory of what the file
 * holds. Loading runs the other way and fills that memory. open comes first, since the other
 * methods find the connection by name. A file that holds a state must be loaded before the first
 * commit, or its outdated rows would stay: removals are found through that memory alone.
 */
#include "doublestore.h"

#include "doublestate.h"
#include "doublestatefile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Kinds of rows; "state" holds the counters, the version and the contest results due,
// "social" the social part whole.
const QString STATE = QStringLiteral("state");
const QString USER = QStringLiteral("user");
const QString TOKEN = QStringLiteral("token");
const QString APP_MSG = QStringLiteral("appMsg");
const QString FILE_ROW = QStringLiteral("file");
const QString BOOK = QStringLiteral("book");
const QString TEXT = QStringLiteral("text");
const QString SOCIAL = QStringLiteral("social");
const QString ROOM = QStringLiteral("room");

// QJsonObject keeps its keys sorted, so equal objects give equal bytes. commit relies on this when
// it compares rows as plain bytes.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Bytes that are no JSON object give an empty object, not an error; load leaves it to
// DoubleStateFile::fromObject to refuse the result.
QJsonObject objectOf(const QByteArray& row)
{
    return QJsonDocument::fromJson(row).object();
}

using Rows = QHash<QPair<QString, QString>, QByteArray>;

// The state object (without texts) cut into rows.
Rows rowsOf(const QJsonObject& root)
{
    Rows rows;
    QJsonObject state = root;
    // What is not named here stays in the state row, so a new plain field is kept without a
    // change. A part added to this list also needs its own rows below and a branch in rootOf.
    for (const char* part : {"users", "tokens", "appMsgs", "files", "cloud", "social", "pkRooms"}) {
        state.remove(part);
    }
    const QJsonObject cloud = root.value("cloud").toObject();
    // The cloud part is split into book rows, so its counter travels in the state row under
    // another name; rootOf takes it out again.
    state.insert("cloudNextId", cloud.value("nextId"));
    rows.insert({STATE, STATE}, compact(state));
    for (const QJsonValue& user : root.value("users").toArray()) {
        rows.insert({USER, QString::number(user["id"].toInteger())}, compact(user.toObject()));
    }
    const QJsonObject tokens = root.value("tokens").toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        // A token's row is the bare number in digits, not JSON: 1001 is kept as "1001", and rootOf
        // reads it with toLongLong.
        rows.insert({TOKEN, it.key()}, QByteArray::number(it.value().toInteger()));
    }
    const QJsonObject appMsgs = root.value("appMsgs").toObject();
    for (auto it = appMsgs.begin(); it != appMsgs.end(); ++it) {
        rows.insert({APP_MSG, it.key()}, compact(it.value().toObject()));
    }
    const QJsonObject files = root.value("files").toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        // One byte for each character, so the strings must stay within Latin-1 to come back
        // unchanged.
        rows.insert({FILE_ROW, it.key()}, it.value().toString().toLatin1());
    }
    for (const QJsonValue& book : cloud.value("books").toArray()) {
        // A book is one row with its volumes and chapters: any change in its structure rewrites
        // that row, while a changed text rewrites just the text's own.
        rows.insert({BOOK, QString::number(book["id"].toInteger())}, compact(book.toObject()));
    }
    rows.insert({SOCIAL, SOCIAL}, compact(root.value("social").toObject()));
    const QJsonObject rooms = root.value("pkRooms").toObject();
    for (auto it = rooms.begin(); it != rooms.end(); ++it) {
        rows.insert({ROOM, it.key()}, compact(it.value().toObject()));
    }
    return rows;
}

// The chapter texts by chapter id, as the state holds them (shared, not copied).
QHash<qint64, QString> textsOf(const DoubleState& state)
{
    QHash<qint64, QString> texts;
    for (const CloudBookCopy& book : state.cloud.books) {
        for (const CloudVolumeCopy& volume : book.volumes) {
            for (const CloudChapterCopy& chapter : volume.chapters) {
                // An empty text has no entry, so emptying a chapter removes its row in commit. The
                // chapter id alone is the key and must be unique across all books.
                if (!chapter.text.isEmpty()) {
                    texts.insert(chapter.id, chapter.text);
                }
            }
        }
    }
    return texts;
}

// The rows put together again.
QJsonObject rootOf(const Rows& rows)
{
    QJsonObject root = objectOf(rows.value({STATE, STATE}));
    QJsonObject cloud{{"nextId", root.take("cloudNextId")}};
    QJsonArray users;
    QJsonObject tokens;
    QJsonObject appMsgs;
    QJsonObject files;
    QJsonArray books;
    QJsonObject rooms;
    // QHash has no fixed order, so users and books may come back in another order than they were
    // saved in. The state, social and text rows match no branch; they are looked up by key
    // instead.
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const QString& kind = it.key().first;
        const QString& key = it.key().second;
        if (kind == USER) {
            users.append(objectOf(it.value()));
        } else if (kind == TOKEN) {
            tokens.insert(key, it.value().toLongLong());
        } else if (kind == APP_MSG) {
            appMsgs.insert(key, objectOf(it.value()));
        } else if (kind == FILE_ROW) {
            files.insert(key, QString::fromLatin1(it.value()));
        } else if (kind == ROOM) {
            rooms.insert(key, objectOf(it.value()));
        } else if (kind == BOOK) {
            QJsonObject book = objectOf(it.value());
            QJsonArray volumes = book.value("volumes").toArray();
            for (qsizetype v = 0; v < volumes.size(); ++v) {
                QJsonObject volume = volumes.at(v).toObject();
                QJsonArray chapters = volume.value("chapters").toArray();
                for (qsizetype c = 0; c < chapters.size(); ++c) {
                    QJsonObject chapter = chapters.at(c).toObject();
                    const QString id = QString::number(chapter.value("id").toInteger());
                    // A chapter without a text row gets an empty text, the counterpart of textsOf
                    // leaving empty ones out.
                    chapter.insert("text", QString::fromUtf8(rows.value({TEXT, id})));
                    // at() and toObject() give copies, so each changed chapter, volume and list
                    // has to be put back into its parent.
                    chapters.replace(c, chapter);
                }
                volume.insert("chapters", chapters);
                volumes.replace(v, volume);
            }
            book.insert("volumes", volumes);
            books.append(book);
        }
    }
    cloud.insert("books", books);
    root.insert("users", users);
    root.insert("tokens", tokens);
    root.insert("appMsgs", appMsgs);
    root.insert("files", files);
    root.insert("cloud", cloud);
    root.insert("social", objectOf(rows.value({SOCIAL, SOCIAL})));
    root.insert("pkRooms", rooms);
    return root;
}

} // namespace

// Qt keeps connections by name for the whole process; the random part keeps two stores from
// sharing one.
DoubleStore::DoubleStore()
    : m_connection(QStringLiteral("doublestore-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

DoubleStore::~DoubleStore()
{
    if (QSqlDatabase::contains(m_connection)) {
        // The temporary handle is gone at the end of this statement, as removeDatabase needs: no
        // handle may still use the connection. The false keeps the lookup from opening it.
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }
}

bool DoubleStore::open(const QString& path)
{
    // SQLite takes an empty file as a new database, so making it here lets the permissions be set
    // before anything is written to it.
    if (!QFile::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        return false;
    }
    QSqlQuery query(db);
    // The journal (no WAL files beside it) is synced at each commit.
    return query.exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
           && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS record (kind TEXT NOT NULL, key TEXT NOT NULL, "
                                        "value BLOB NOT NULL, PRIMARY KEY (kind, key)) WITHOUT ROWID"));
}

bool DoubleStore::holdsState() const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT 1 FROM record WHERE kind = ?"));
    // Every commit includes the state row, so finding it means that a commit was completed. A
    // failed query also answers false.
    query.addBindValue(STATE);
    return query.exec() && query.next();
}

bool DoubleStore::load(DoubleState& state)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT kind, key, value FROM record"))) {
        return false;
    }
    Rows rows;
    while (query.next()) {
        rows.insert({query.value(0).toString(), query.value(1).toString()}, query.value(2).toByteArray());
    }
    // Both checks come before m_rows and m_texts are touched, so a failed load leaves them as they
    // were.
    if (!rows.contains({STATE, STATE}) || !DoubleStateFile::fromObject(state, rootOf(rows))) {
        return false;
    }
    // What the file holds, so that the next commit writes what reading changed (ids
    // moved from an earlier version, room tickets of accounts kept from before them).
    m_rows.clear();
    m_texts.clear();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (it.key().first == TEXT) {
            m_texts.insert(it.key().second.toLongLong(), QString::fromUtf8(it.value()));
        } else {
            m_rows.insert(it.key(), it.value());
        }
    }
    return true;
}

bool DoubleStore::commit(const DoubleState& state)
{
    // Texts are compared as the state holds them: an unchanged one is the same string.
    const Rows rows = rowsOf(DoubleStateFile::toObject(state, false));
    const QHash<qint64, QString> texts = textsOf(state);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.transaction()) {
        return false;
    }
    QSqlQuery write(db);
    // The primary key of kind and key makes this one statement serve both new and changed rows.
    write.prepare(QStringLiteral("INSERT OR REPLACE INTO record (kind, key, value) VALUES (?, ?, ?)"));
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM record WHERE kind = ? AND key = ?"));
    const auto run = [](QSqlQuery& query, const QVariantList& values) {
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        return query.exec();
    };
    bool ok = true;
    // If user 1 changed and token a gave way to token b, this loop writes user 1 and b, and the
    // next removes a. The first failure stops all four loops through ok.
    for (auto it = rows.cbegin(); ok && it != rows.cend(); ++it) {
        const auto old = m_rows.constFind(it.key());
        if (old == m_rows.cend() || old.value() != it.value()) {
            ok = run(write, {it.key().first, it.key().second, it.value()});
        }
    }
    for (auto it = m_rows.cbegin(); ok && it != m_rows.cend(); ++it) {
        if (!rows.contains(it.key())) {
            ok = run(remove, {it.key().first, it.key().second});
        }
    }
    for (auto it = texts.cbegin(); ok && it != texts.cend(); ++it) {
        const auto old = m_texts.constFind(it.key());
        if (old == m_texts.cend() || old.value() != it.value()) {
            ok = run(write, {TEXT, QString::number(it.key()), it.value().toUtf8()});
        }
    }
    for (auto it = m_texts.cbegin(); ok && it != m_texts.cend(); ++it) {
        if (!texts.contains(it.key())) {
            ok = run(remove, {TEXT, QString::number(it.key())});
        }
    }
    // The rollback ends the transaction so that a later commit can begin one. m_rows and m_texts
    // change only after success, so that commit finds the same differences again.
    if (!ok || !db.commit()) {
        qWarning("DoubleStore::commit: %s", qPrintable(db.lastError().text()));
        db.rollback();
        return false;
    }
    m_rows = rows;
    m_texts = texts;
    return true;
}
