/*
 * Pairs the record of one word with the access class for its table; property names and table
 * columns have to stay the same.
 */
#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QObject>
#include <QString>

// One sensitive word of a group; unique within its group.
class Words : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong id READ id WRITE setId)
    Q_PROPERTY(qlonglong groupId READ groupId WRITE setGroupId)
    Q_PROPERTY(QString word READ word WRITE setWord)

public:
    explicit Words(QObject* parent = nullptr);

    GV_COLUMN(qlonglong, id, setId)
    GV_COLUMN(qlonglong, groupId, setGroupId)
    GV_COLUMN(QString, word, setWord)
};

class SswWordDao : public BaseDao<Words>
{
public:
    explicit SswWordDao(const QString& file, QObject* parent = nullptr);
    // Run on a table name not yet in the file: the plain create statement fails on an existing
    // one.
    bool createTable(const QString& table) override;
};
