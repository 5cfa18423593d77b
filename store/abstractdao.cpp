/*
 * Builds SQL for one table from the property names of a Qt record class and runs it on the
 * connection DBUtil gives for the file. Property 0 of a QObject is objectName, so inserts walk the
 * properties from 1, the key, and whole-object updates from 2. execSql prepares a statement per
 * call, while execWrite reuses the ones kept in the transaction's state. Errors travel as thrown
 * QString; checkTable and createMeta log them, and findRow turns them into false.
 */
#include "store/abstractdao.h"

#include "store/dbutil.h"
#include "store/transutil.h"

#include <QDebug>
#include <QMetaProperty>
#include <QSqlError>
#include <QStringList>

// Only a reference to the meta object is kept, so it must outlive this object, as a class's
// staticMetaObject does.
AbstractDao::AbstractDao(const QString& file, const QMetaObject& record, QObject* parent, const QString& table)
    : QObject(parent)
    , file(file)
    , table(table.isNull() ? QString::fromLatin1(record.className()) : table)
    , recordMeta(record)
{
}

bool AbstractDao::createTable(const QString& /*table*/)
{
    return false;
}

int AbstractDao::version()
{
    return 0;
}

bool AbstractDao::upgrade(const QString& /*table*/, int /*oldVersion*/, int /*newVersion*/)
{
    return false;
}

QSqlQuery AbstractDao::execSql(const QString& sql, const QVariantList& values) const
{
    const QSqlDatabase db = DBUtil::getDatabase(file);
    if (!db.isOpen()) {
        throw db.lastError().text();
    }
    QSqlQuery query(db);
    // Set before prepare and exec, so that the driver need not cache rows. Callers can therefore
    // only step forward through the result with next().
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw query.lastError().text();
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw query.lastError().text();
    }
    return query;
}

QVariant AbstractDao::execWrite(const QString& sql, const QVariantList& values) const
{
    DbTran& tran = TransUtil::getTran(file);
    // Outside a transaction there is no end at which a kept statement would be dropped, so it is
    // prepared for this one run.
    if (tran.depth == 0) {
        return execSql(sql, values).lastInsertId();
    }
    // The key is the exact SQL text, so inserts with different column sets get a statement each.
    // operator[] adds a null entry for a new text, and it is filled only once prepare has
    // succeeded; after a failure the next call tries again.
    QSharedPointer<QSqlQuery>& statement = tran.statements[sql];
    if (!statement) {
        const QSqlDatabase db = DBUtil::getDatabase(file);
        if (!db.isOpen()) {
            throw db.lastError().text();
        }
        auto prepared = QSharedPointer<QSqlQuery>::create(db);
        prepared->setForwardOnly(true);
        if (!prepared->prepare(sql)) {
            throw prepared->lastError().text();
        }
        statement = prepared;
    }
    for (int i = 0; i < values.size(); ++i) {
        // Each value replaces the previous run's at the same position, so values must cover every
        // mark in sql.
        statement->bindValue(i, values.at(i));
    }
    if (!statement->exec()) {
        throw statement->lastError().text();
    }
    return statement->lastInsertId();
}

// A key that matches no row deletes nothing and is no error.
void AbstractDao::deleteById(const QVariant& key)
{
    execSql(QStringLiteral("delete from %1 where %2 = ?").arg(table, QLatin1String(keyName())), {key});
}

// Compares the table's version with version(). With row 2 and version 3 it calls upgrade(table, 2,
// 3): true moves the row to 3, false leaves it at 2, so the next check tries again. A table
// without a row counts as version 0, and a row above version() is left alone.
void AbstractDao::checkTable()
{
    try {
        TransUtil::transaction(file, [this] {
            int current = 0;
            if (!hasTable(table)) {
                createTable(table);
                // A table just created already has the current layout, so it starts at the
                // expected version and skips the upgrade.
                current = version();
            }
            if (!hasTable(QStringLiteral("DB_META"))) {
                createMeta();
            }
            const QString rowName = table + QStringLiteral("_VERSION");
            QSqlQuery stored = execSql(QStringLiteral("select value from DB_META where name=?"), {rowName});
            const bool rowExists = stored.next();
            if (rowExists) {
                current = qMax(current, stored.value(0).toInt());
            }
            // An open select can keep SQLite from changing the schema, which an upgrade may need
            // to do.
            stored.finish();
            const int expected = version();
            if (current < expected) {
                // The row moves only when the upgrade was made.
                if (upgrade(table, current, expected)) {
                    writeVersion(rowName, expected, rowExists);
                }
            } else if (!rowExists) {
                writeVersion(rowName, expected, false);
            }
        });
    } catch (const QString& reason) {
        qCritical() << "BaseDao<T>::checkTable:" << reason;
    }
}

bool AbstractDao::createMeta()
{
    try {
        TransUtil::transaction(file, [this] {
            // Results are not looked at: a file may already hold an index named "name"
            // (the sensitive-word list's), and DB_META does without its own then.
            QSqlQuery query(DBUtil::getDatabase(file));
            query.exec(QStringLiteral("create table DB_META(name text primary key not null,value text not null)"));
            query.exec(QStringLiteral("create index name on DB_META(name)"));
        });
        return true;
    } catch (const QString& reason) {
        qCritical() << "BaseDao<T>::createMeta:" << reason;
        return false;
    }
}

const char* AbstractDao::keyName() const
{
    // Index 0 is QObject's objectName. If the record class inherits from another class with
    // properties, the first of those comes at 1 and is the key.
    return recordMeta.property(1).name();
}

QString AbstractDao::getFile() const
{
    return file;
}

QString AbstractDao::getTable() const
{
    return table;
}

void AbstractDao::insertObject(QObject& object)
{
    const QMetaObject* meta = object.metaObject();
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (int i = 1; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value = property.read(&object);
        // An invalid value means unset: its column is left out and the database supplies the
        // default, which is how a row gets a generated key. With id unset, name "a" and size 3 the
        // statement is "insert into T(name,size) values(?,?)".
        if (value.isValid()) {
            columns << QLatin1String(property.name());
            marks << QStringLiteral("?");
            values << std::move(value);
        }
    }
    const QVariant key = object.property(keyName());
    const QVariant inserted = execWrite(
        QStringLiteral("insert into %1(%2) values(%3)").arg(table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        values);
    // A key the caller gave (a text key, a service id) stays as it is.
    if (!key.isValid() || key.isNull()) {
        object.setProperty(keyName(), inserted);
    }
}

void AbstractDao::updateObject(QObject& object, bool includeInvalid)
{
    const QMetaObject* meta = object.metaObject();
    QStringList assignments;
    QVariantList values;
    // Starts after objectName and the key, so the key is never reassigned. For an invalid value,
    // includeInvalid decides between writing null and keeping what the column holds.
    for (int i = 2; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVariant value = property.read(&object);
        if (value.isValid() || includeInvalid) {
            assignments << QLatin1String(property.name()) + QStringLiteral("= ?");
            values << std::move(value);
        }
    }
    // Goes last, since the where clause's mark follows those of the assignments.
    values << object.property(keyName());
    execSql(QStringLiteral("update %1 set %2 where %3 = ?")
                .arg(table, assignments.join(QLatin1Char(',')), QLatin1String(keyName())),
            values);
}

void AbstractDao::updateObjectColumns(QObject& object, const QStringList& columns)
{
    QStringList assignments;
    QVariantList values;
    for (const QString& column : columns) {
        const QByteArray name = column.toLatin1();
        // indexOfProperty gives -1 for an unknown name and 0 for objectName, so "< 1" rejects
        // both. The key is refused because it selects the row. The test also ensures that only
        // declared property names enter the SQL text.
        if (name == keyName() || recordMeta.indexOfProperty(name.constData()) < 1) {
            throw QStringLiteral("%1 没有可写的列 %2").arg(table, column);
        }
        assignments << column + QStringLiteral("= ?");
        values << object.property(name.constData());
    }
    // With no columns the statement would have an empty set list and fail.
    if (assignments.isEmpty()) {
        return;
    }
    values << object.property(keyName());
    execWrite(QStringLiteral("update %1 set %2 where %3 = ?")
                  .arg(table, assignments.join(QLatin1Char(',')), QLatin1String(keyName())),
              values);
}

bool AbstractDao::findRow(const QVariant& key, QSqlRecord& row) const
{
    try {
        QSqlQuery query = execSql(QStringLiteral("select * from %1 where %2 = ?").arg(table, QLatin1String(keyName())), {key});
        if (query.next()) {
            // record() copies the current row's values, so row remains usable after the query is
            // gone. When the result is false, row is untouched.
            row = query.record();
            return true;
        }
    } catch (const QString&) {
        // Absence and failure look alike to the caller.
    }
    return false;
}

QList<int> AbstractDao::propertyIndexes(const QSqlRecord& columns) const
{
    QList<int> properties;
    for (int i = 0; i < columns.count(); ++i) {
        const int index = recordMeta.indexOfProperty(columns.fieldName(i).toUtf8().constData());
        // Index 0, objectName, counts as unmatched too. For a record declaring id and name, the
        // columns id, name, total give 1, 2, -1.
        properties << (index > 0 ? index : -1);
    }
    return properties;
}

// properties must come from propertyIndexes for the same result and record class, because its
// positions are used as column numbers and its values as property indexes of object.
void AbstractDao::fillObject(QObject& object, const QSqlRecord& columns, const QList<int>& properties,
                             const QSqlQuery& query)
{
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < properties.size(); ++i) {
        if (properties[i] > 0) {
            meta->property(properties[i]).write(&object, query.value(i));
        } else {
            object.setProperty(columns.fieldName(i).toUtf8().constData(), query.value(i));
        }
    }
}

bool AbstractDao::hasTable(const QString& name) const
{
    // This comparison is case-sensitive, although SQLite's table names are not: "note" does not
    // find a table created as "Note".
    QSqlQuery query = execSql(QStringLiteral("select count(*) c from sqlite_master where type='table' and name=?"), {name});
    return query.next() && query.value(0).toLongLong() > 0;
}

// rowExists must match the table: an insert for an existing name breaks the primary key and
// throws, while an update without a row changes nothing and reports no error.
void AbstractDao::writeVersion(const QString& rowName, int value, bool rowExists)
{
    if (rowExists) {
        execSql(QStringLiteral("update DB_META set value=? where name=?"), {value, rowName});
    } else {
        execSql(QStringLiteral("insert into DB_META(name,value) values(?,?)"), {rowName, value});
    }
}
