#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QObject>
#include <QString>
#include <QVariant>

// A quick-input phrase of a book; the table exists in every book file but is not used.
class QuickInput : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QVariant sort READ sort WRITE setSort)

public:
    explicit QuickInput(QObject* parent = nullptr);

    GV_COLUMN(QString, name, setName)
    GV_COLUMN(QVariant, sort, setSort)
};

class QuickInputDao : public BaseDao<QuickInput>
{
public:
    explicit QuickInputDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

