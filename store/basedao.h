#pragma once

#include "store/abstractdao.h"

#include <QSharedPointer>

// Generic access to the table of record class T in one database file. T is a QObject
// with Q_OBJECT whose declared properties are the columns, the first one being the key.
// Statements run on the calling thread's connection (DBUtil), inside its transaction on
// the file when one is open (TransUtil). Failures are thrown as QString.
template <typename T>
class BaseDao : public AbstractDao
{
public:
    explicit BaseDao(const QString& file, QObject* parent = nullptr, const QString& table = QString())
        : AbstractDao(file, T::staticMetaObject, parent, table)
    {
    }

    // Inserts the valid properties; an unset key is set from the new row id.
    void insert(T& record) { insertObject(record); }
    // Writes every non-key property (the invalid ones as NULL when includeInvalid) to the
    // row with the record's key. Throws when there is nothing to write.
    void update(T& record, const bool& includeInvalid) { updateObject(record, includeInvalid); }
    // Writes only the named columns (invalid values as NULL) to the row with the record's
    // key, so writers of other columns of the row are never undone; nothing for no column.
    void updateColumns(T& record, const QStringList& columns) { updateObjectColumns(record, columns); }
    // Updates the row with the record's key, or inserts it when there is none.
    void save(T& record)
    {
        if (findById(record.property(keyName()))) {
            update(record, false);
        } else {
            insert(record);
        }
    }
    // The row with that key; null when there is none or the statement failed.
    QSharedPointer<T> findById(const QVariant& key) const
    {
        QSqlRecord row;
        return findRow(key, row) ? fromRecord(row) : QSharedPointer<T>();
    }
    // A new record without parent filled from one result row.
    QSharedPointer<T> fromRecord(const QSqlRecord& row) const
    {
        QSharedPointer<T> record(new T());
        for (int i = 0; i < row.count(); ++i) {
            record->setProperty(row.fieldName(i).toUtf8().constData(), row.value(i));
        }
        return record;
    }
    // The remaining rows of a select as records; the columns are matched once.
    QList<QSharedPointer<T>> fromQuery(QSqlQuery& query) const
    {
        const QSqlRecord columns = query.record();
        const QList<int> properties = propertyIndexes(columns);
        QList<QSharedPointer<T>> records;
        while (query.next()) {
            QSharedPointer<T> record(new T());
            fillObject(*record, columns, properties, query);
            records << record;
        }
        return records;
    }
};
