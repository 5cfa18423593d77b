#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QObject>
#include <QString>
#include <QVariant>

// One key/value pair of book-level data.
class GvBookMsg : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QVariant value READ value WRITE setValue)

public:
    explicit GvBookMsg(QObject* parent = nullptr);

    GV_COLUMN(QString, name, setName)
    GV_COLUMN(QVariant, value, setValue)
};

class GvBookMsgDao : public BaseDao<GvBookMsg>
{
public:
    explicit GvBookMsgDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

