#pragma once

#include "store/book/nextsort.h"
#include "store/basedao.h"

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

    QVariant id() const;
    void setId(const QVariant& id);
    QString name() const;
    void setName(const QString& name);
    QVariant subType() const;
    void setSubType(const QVariant& subType);
    QVariant subNext() const;
    void setSubNext(const QVariant& subNext);
    QVariant yunId() const;
    void setYunId(const QVariant& yunId);
    QDateTime yunUpdatedAt() const;
    void setYunUpdatedAt(const QDateTime& yunUpdatedAt);
    QDateTime updatedAt() const;
    void setUpdatedAt(const QDateTime& updatedAt);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& createdAt);
    QVariant isDelete() const;
    void setIsDelete(const QVariant& isDelete);

    qint64 sortId() const override;
    qint64 sortNextId() const override;
    int sortKind() const override;

private:
    QVariant m_id;
    QString m_name;
    QVariant m_subType;
    QVariant m_subNext;
    QVariant m_yunId;
    QDateTime m_yunUpdatedAt;
    QDateTime m_updatedAt;
    QDateTime m_createdAt;
    QVariant m_isDelete;
};

class GvSubDao : public BaseDao<GvSub>
{
public:
    explicit GvSubDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};

