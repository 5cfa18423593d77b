/*
 * Reads a book file straight through SQLite and returns a snapshot of its name, cloud id and
 * chapter texts. Each read opens its own named read-only connection and removes it before
 * returning. A file that cannot be opened yields the default StoredBook.
 */
#include "storedbook.h"

#include "books/onechapter.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

StoredBook StoredBook::read(const QString& path)
{
    // Qt keeps connections in a registry by name, so the atomic counter gives concurrent reads
    // distinct names.
    static QAtomicInteger<int> serial;
    const QString connection = QStringLiteral("stored-book-%1").arg(serial.fetchAndAddRelaxed(1));
    StoredBook book;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=30000"));
        if (db.open()) {
            QSqlQuery messages(db);
            messages.exec(QStringLiteral("select name, value from GvBookMsg"));
            while (messages.next()) {
                const QString key = messages.value(0).toString();
                book.name = key == QLatin1String("bookName") ? messages.value(1).toString() : book.name;
                book.cloudId = key == QLatin1String("yunId") ? messages.value(1).toLongLong() : book.cloudId;
            }
            // Live chapters of live volumes and related material (the outline is no volume).
            QSqlQuery texts(db);
            // A chapter can own several GvText rows: the one its textId points at is the current
            // text, the others are history.
            texts.exec(QStringLiteral("select s.name, c.name, c.textId = t.id, t.text from GvChapter c "
                                      "join GvSub s on s.id = c.subId join GvText t on t.chapId = c.id "
                                      "where c.isDelete = 0 and s.isDelete = 0 and s.subType <> 2"));
            while (texts.next()) {
                const QString key = texts.value(0).toString() + QLatin1Char('/') + texts.value(1).toString();
                const QString text = OneChapter::bytesToText(texts.value(3).toByteArray());
                if (texts.value(2).toBool()) {
                    book.chapters.insert(key, text);
                } else {
                    book.history[key] << text;
                }
            }
        }
    }
    // The inner block has ended by now, so the database handle and queries are destroyed; removing
    // a connection still in use makes Qt warn and breaks those queries.
    QSqlDatabase::removeDatabase(connection);
    return book;
}
