#pragma once

#include "store/basedao.h"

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

    QString name() const;
    void setName(const QString& name);
    QVariant value() const;
    void setValue(const QVariant& value);

private:
    QString m_name;
    QVariant m_value;
};

class GvBookMsgDao : public BaseDao<GvBookMsg>
{
public:
    explicit GvBookMsgDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};

