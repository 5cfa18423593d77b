#pragma once

#include "store/basedao.h"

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

    QString name() const;
    void setName(const QString& name);
    QVariant sort() const;
    void setSort(const QVariant& sort);

private:
    QString m_name;
    QVariant m_sort;
};

class QuickInputDao : public BaseDao<QuickInput>
{
public:
    explicit QuickInputDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};

