#pragma once

#include "books/cloudstate.h"
#include "books/onebook.h"
#include "store/transutil.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QMetaProperty>
#include <QStringList>
#include <QSharedPointer>
#include <QVariant>

#include <functional>

// What volume and chapter objects (OneSubsection over GvSub, OneChapter over GvChapter)
// share in how they keep their rows: each offers getOneBook(), row() (a copy of its
// fields taken under the book's model lock), writeRow(row, columns) (stores those columns
// of a row as its own, the whole row for none; throws the failure's text) and
// rowChanged() (the cloud statuses built on its fields are computed anew on their next
// request).
//
// Writers store only the columns they change: a setter its own column, an operation the
// columns its edits changed. Two threads changing different fields of one row (a save
// writing the text's md5 and count, a rename, a move writing the links) thus never undo
// each other in the file.
namespace BookRow {

// The object's book; throws when the book object is gone.
template <typename Object>
QSharedPointer<OneBook> requireBook(const Object& object)
{
    QSharedPointer<OneBook> book = object.getOneBook();
    if (!book) {
        throw QStringLiteral("书籍已关闭");
    }
    return book;
}

// Numbers compare as 64-bit integers (unset is 0), date-times in milliseconds (two invalid
// ones are equal), texts exactly.
inline bool sameNumber(const QVariant& a, const QVariant& b)
{
    return a.toLongLong() == b.toLongLong();
}
// QDateTime's own comparisons are used: they compare two local times without converting
// them to UTC, which costs microseconds each.
inline bool sameTime(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() == b.isValid();
    }
    return a == b;
}
inline bool sameText(const QString& a, const QString& b)
{
    return a == b;
}

// Whether a is earlier than b; an invalid date-time is earlier than every valid one.
inline bool earlier(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid()) {
        return !a.isValid() && b.isValid();
    }
    return a < b;
}
// Which side of a record changed since the last exchange with the cloud: LocalNewer when
// the local time is the later one, CloudNewer when the cloud's is, nothing when they are equal.
inline CloudState newerSide(const QDateTime& local, const QDateTime& cloud)
{
    return earlier(cloud, local)   ? CloudState(CloudFlag::LocalNewer)
           : earlier(local, cloud) ? CloudState(CloudFlag::CloudNewer)
                                   : CloudState();
}

// Sets a field of the object to value, under the model lock, unless same() finds it
// unchanged; true when it changed.
template <typename Object, typename Row, typename Value>
bool assignChanged(Object& object, Value (Row::*get)() const, void (Row::*set)(const Value&), const Value& value,
                   bool (*same)(const Value&, const Value&))
{
    ModelLocker locker(object.getOneBook());
    if (same((object.*get)(), value)) {
        return false;
    }
    (object.*set)(value);
    return true;
}

// The columns whose values differ between two rows of one record class (the key aside).
inline QStringList changedColumns(const QObject& before, const QObject& after)
{
    QStringList columns;
    const QMetaObject* meta = before.metaObject();
    for (int i = 2; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.read(&before) != property.read(&after)) {
            columns << QLatin1String(property.name());
        }
    }
    return columns;
}

// Writes the named columns of the object's row (all of them when none is named), first
// stamping updatedAt with now when stamp is set. A failure is logged under context;
// inside a transaction of the calling thread it is also thrown on, so the operation
// around it rolls back as a whole.
//
// The row is read and written under the book's writer lock: of two threads changing one
// row, the one writing last read the row after both changes, so the file ends as memory.
template <typename Object>
void updateRow(Object& object, QStringList columns, bool stamp, const char* context)
{
    const QSharedPointer<OneBook> book = object.getOneBook();
    const WriterLocker writer(book.data());
    auto row = [&] {
        ModelLocker locker(book);
        if (stamp) {
            object.setUpdatedAt(QDateTime::currentDateTime());
        }
        return object.row();
    }();
    if (stamp && !columns.isEmpty()) {
        columns << QStringLiteral("updatedAt");
    }
    try {
        object.writeRow(row, columns);
    } catch (const QString& error) {
        qCritical() << context << error;
        if (book && TransUtil::getTran(book->getMaster().file).depth > 0) {
            throw;
        }
    }
}

// The field changes that one operation makes on several objects of one kind. Inside the
// operation's transaction write() stores, once per object, the columns its changes
// altered, throwing a failure on; after the commit apply() gives the objects the same
// changes under the model lock. A failed operation thus leaves the objects as the file
// still has them. The operation holds the book's writer lock from its plan to apply().
template <typename Object, typename Row>
class Edits
{
public:
    using Change = std::function<void(Row&)>;

    // The caller keeps the object alive until apply().
    void add(Object* object, Change change) { edits.append({object, std::move(change)}); }
    void add(const QSharedPointer<Object>& object, Change change) { add(object.data(), std::move(change)); }
    bool isEmpty() const { return edits.isEmpty(); }

    void write() const
    {
        QList<Object*> order;
        QHash<Object*, QList<const Change*>> changes;
        for (const Edit& edit : edits) {
            QList<const Change*>& own = changes[edit.object];
            if (own.isEmpty()) {
                order << edit.object;
            }
            own << &edit.change;
        }
        for (Object* object : order) {
            const Row before = object->row();
            Row row = before;
            for (const Change* change : changes.value(object)) {
                (*change)(row);
            }
            const QStringList columns = changedColumns(before, row);
            if (!columns.isEmpty()) {
                object->writeRow(row, columns);
            }
        }
    }

    void apply(const QSharedPointer<OneBook>& book) const
    {
        ModelLocker locker(book);
        for (const Edit& edit : edits) {
            edit.change(*edit.object);
        }
        for (const Edit& edit : edits) {
            edit.object->rowChanged();
        }
    }

private:
    struct Edit {
        Object* object;
        Change change;
    };
    QList<Edit> edits;
};

// Plans moving list[from] in front of the item now at target (target equal to the list
// size: to the end) by its links (read with next, changed with setNext) and stamps it with
// now. target is neither from nor from + 1: there the item already stands.
template <typename Object, typename Row>
void planMove(const QList<QSharedPointer<Object>>& list, qsizetype from, qsizetype target, const QDateTime& now,
              QVariant (Row::*next)() const, void (Row::*setNext)(const QVariant&), Edits<Object, Row>& edits)
{
    const QSharedPointer<Object>& moved = list.at(from);
    auto linkTo = [setNext](const QVariant& id) { return [setNext, id](Row& row) { (row.*setNext)(id); }; };
    if (from > 0) {
        edits.add(list.at(from - 1), linkTo(((*moved).*next)()));
    }
    if (target > 0) {
        edits.add(list.at(target - 1), linkTo(moved->id()));
    }
    edits.add(moved, linkTo(target < list.size() ? list.at(target)->id() : QVariant(-1)));
    edits.add(moved, [now](Row& row) { row.setUpdatedAt(now); });
}

// Moves item in list as planMove planned it, once its rows are written; under the model lock.
template <typename Object>
void moveInList(QList<QSharedPointer<Object>>& list, const QSharedPointer<Object>& item, qsizetype from,
                qsizetype target)
{
    const qsizetype at = list.indexOf(item);
    if (at >= 0) {
        list.move(at, qMin(from < target ? target - 1 : target, list.size() - 1));
    }
}

} // namespace BookRow
