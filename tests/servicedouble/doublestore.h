#pragma once

#include <QHash>
#include <QPair>
#include <QString>

class DoubleState;

// The double's state in an SQLite file, so a double run for people (not tests) keeps its
// accounts, tokens, cloud books, chats, notices and rooms across restarts and crashes.
// Each record (a user, a token, a book's structure, a chapter's text, a room, ...) is one
// row of the table "record"; commit writes the rows that changed since the last commit
// in one transaction, so what an answer told a client is on disk before it is sent. The
// hooks (e-mail codes sent, the cloud's upload rule) are not part of it.
class DoubleStore
{
public:
    DoubleStore();
    ~DoubleStore();
    DoubleStore(const DoubleStore&) = delete;
    DoubleStore& operator=(const DoubleStore&) = delete;

    // Opens (or makes, readable by its owner only) the file; false when it cannot.
    bool open(const QString& path);
    // Whether the file holds a state yet.
    bool holdsState() const;
    // Replaces the state's contents with the stored ones; false (state untouched) when
    // the file holds none or an unreadable one.
    bool load(DoubleState& state);
    // Writes what changed; false (nothing written) when the file refuses it.
    bool commit(const DoubleState& state);

private:
    using Key = QPair<QString, QString>; // kind, key
    QString m_connection;
    // The rows (chapter texts apart) as last committed or loaded.
    QHash<Key, QByteArray> m_rows;
    QHash<qint64, QString> m_texts;
};
