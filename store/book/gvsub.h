/*
 * Describes a volume both as a table row and as a link of a chain. BaseDao takes the columns from
 * the declared properties, so their names must match those in tableSql, and id must stay first
 * because the first property is the key. Rows read through the DAO become GvSub objects, which
 * NextSort::sortByNext orders in memory through the three sort overrides.
 */
#pragma once

#include "store/basedao.h"
#include "store/book/nextsort.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// One volume of a book: a normal volume, the related material or the outline.
class GvSub : public NextSort
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QVariant subType READ subType WRITE setSubType)
    Q_PROPERTY(QVariant subNext READ subNext WRITE setSubNext)
    Q_PROPERTY(QVariant yunId READ yunId WRITE setYunId)
    Q_PROPERTY(QDateTime yunUpdatedAt READ yunUpdatedAt WRITE setYunUpdatedAt)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)
    Q_PROPERTY(QVariant isDelete READ isDelete WRITE setIsDelete)

public:
    explicit GvSub(QObject* parent = nullptr);
    GvSub(const QVariant& id,
          const QString& name,
          const QVariant& subType,
          const QVariant& subNext,
          const QVariant& yunId,
          const QDateTime& yunUpdatedAt,
          const QDateTime& updatedAt,
          const QDateTime& createdAt,
          const QVariant& isDelete,
          QObject* parent = nullptr);
    // A copy carries every value and has no parent.
    GvSub(const GvSub& other);

    qint64 sortId() const override;
    // Read from subNext. With volumes 5, 7 and 9 holding 7, 9 and -1, the sort finds 9 first, then
    // 7, then 5, and fills the list from its end: 5, 7, 9.
    qint64 sortNextId() const override;
    int sortKind() const override;

    // A new column also needs a Q_PROPERTY, a place in tableSql and one in both the long and the
    // copying constructor.
    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QString, name, setName)
    GV_COLUMN(QVariant, subType, setSubType)
    GV_COLUMN(QVariant, subNext, setSubNext)
    GV_COLUMN(QVariant, yunId, setYunId)
    GV_COLUMN(QDateTime, yunUpdatedAt, setYunUpdatedAt)
    GV_COLUMN(QDateTime, updatedAt, setUpdatedAt)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
    GV_COLUMN(QVariant, isDelete, setIsDelete)
};

class GvSubDao : public BaseDao<GvSub>
{
public:
    explicit GvSubDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

