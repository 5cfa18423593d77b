#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>

// A per-book word-count record; the table exists in every book file but is not used.
class GvRecord : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QVariant count READ count WRITE setCount)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)

public:
    explicit GvRecord(QObject* parent = nullptr);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QVariant, count, setCount)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
};

class GvRecordDao : public BaseDao<GvRecord>
{
public:
    explicit GvRecordDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

