#pragma once

#include <QObject>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

// The part of a table's access that does not depend on its record class: the file and
// table, statements, deletion, the table check with its version row in DB_META, and the
// property walks behind BaseDao<T>'s insert, update and row loading.
//
// Table and column names are put into SQL as text; they are program constants (class and
// property names). Every value reaches SQL as a bound parameter. Failures are thrown as
// QString holding the driver's reason.
class AbstractDao : public QObject
{
public:
    // A null table names the table after the record class; an empty one is kept as it is.
    AbstractDao(const QString& file, const QMetaObject& record, QObject* parent, const QString& table);

    // Creates the table and its indexes under the given name. The base creates nothing.
    virtual bool createTable(const QString& table);
    // The schema version this code expects of the table.
    virtual int version();
    // Migrates the table from oldVersion; true when done. The base does nothing.
    virtual bool upgrade(const QString& table, int oldVersion, int newVersion);

    // Prepares sql, binds values in order, runs it and returns the query positioned
    // before its first row.
    QSqlQuery execSql(const QString& sql, const QVariantList& values = QVariantList()) const;
    // The same for a statement that returns no rows, and the id of the row it inserted (if
    // any): inside a transaction it is prepared once and run again with the next values
    // until the transaction ends.
    QVariant execWrite(const QString& sql, const QVariantList& values) const;
    void deleteById(const QVariant& key);
    // Ensures the table and its version row, upgrading an older table; logs failures and
    // rolls the whole check back. Never throws.
    void checkTable();
    // Creates DB_META and its index; false when that failed.
    bool createMeta();

    // The name of the record class's first declared property, the table's key.
    const char* keyName() const;
    QString getFile() const;
    QString getTable() const;

protected:
    void insertObject(QObject& record);
    void updateObject(QObject& record, bool includeInvalid);
    void updateObjectColumns(QObject& record, const QStringList& columns);
    bool findRow(const QVariant& key, QSqlRecord& row) const;
    // The property index of each column of a result in the record class; -1 for a column
    // that matches no declared property.
    QList<int> propertyIndexes(const QSqlRecord& columns) const;
    // Sets each column of the query's current row into the property of its name; columns
    // without one become dynamic properties.
    static void fillObject(QObject& record, const QSqlRecord& columns, const QList<int>& properties,
                           const QSqlQuery& query);

    QString file;
    QString table;

private:
    bool hasTable(const QString& name) const;
    void writeVersion(const QString& rowName, int value, bool rowExists);

    const QMetaObject& recordMeta;
};
