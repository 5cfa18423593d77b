#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QObject>
#include <QString>

// A group of sensitive words; only the words of groups in use are loaded.
class Groups : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qlonglong id READ id WRITE setId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(bool user READ user WRITE setUser)
    Q_PROPERTY(bool used READ used WRITE setUsed)

public:
    explicit Groups(QObject* parent = nullptr);

    GV_COLUMN(qlonglong, id, setId)
    GV_COLUMN(QString, name, setName)
    GV_COLUMN(bool, user, setUser) // carried by the file, read by nothing
    GV_COLUMN(bool, used, setUsed)
};

class SswGroupDao : public BaseDao<Groups>
{
public:
    explicit SswGroupDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};
