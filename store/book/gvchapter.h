#pragma once

#include "store/book/nextsort.h"
#include "store/basedao.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// One chapter of a volume (the outline's entries are chapters too).
class GvChapter : public NextSort
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QVariant subId READ subId WRITE setSubId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QVariant count READ count WRITE setCount)
    Q_PROPERTY(QVariant selection READ selection WRITE setSelection)
    Q_PROPERTY(QVariant textId READ textId WRITE setTextId)
    Q_PROPERTY(QVariant nextId READ nextId WRITE setNextId)
    Q_PROPERTY(QVariant yunId READ yunId WRITE setYunId)
    Q_PROPERTY(QString md5 READ md5 WRITE setMd5)
    Q_PROPERTY(QString yunMd5 READ yunMd5 WRITE setYunMd5)
    Q_PROPERTY(QDateTime yunUpdatedAt READ yunUpdatedAt WRITE setYunUpdatedAt)
    Q_PROPERTY(QDateTime yunTextUpdatedAt READ yunTextUpdatedAt WRITE setYunTextUpdatedAt)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt)
    Q_PROPERTY(QDateTime textUpdatedAt READ textUpdatedAt WRITE setTextUpdatedAt)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)
    Q_PROPERTY(QVariant isDelete READ isDelete WRITE setIsDelete)

public:
    explicit GvChapter(QObject* parent = nullptr);
    GvChapter(const QVariant& id,
              const QVariant& subId,
              const QString& name,
              const QVariant& count,
              const QVariant& selection,
              const QVariant& textId,
              const QVariant& nextId,
              const QVariant& yunId,
              const QString& md5,
              const QString& yunMd5,
              const QDateTime& yunUpdatedAt,
              const QDateTime& yunTextUpdatedAt,
              const QDateTime& updatedAt,
              const QDateTime& createdAt,
              const QDateTime& textUpdatedAt,
              const QVariant& isDelete,
              QObject* parent = nullptr);
    // A copy carries every value and has no parent.
    GvChapter(const GvChapter& other);

    QVariant id() const;
    void setId(const QVariant& id);
    QVariant subId() const;
    void setSubId(const QVariant& subId);
    QString name() const;
    void setName(const QString& name);
    QVariant count() const;
    void setCount(const QVariant& count);
    QVariant selection() const;
    void setSelection(const QVariant& selection);
    QVariant textId() const;
    void setTextId(const QVariant& textId);
    QVariant nextId() const;
    void setNextId(const QVariant& nextId);
    QVariant yunId() const;
    void setYunId(const QVariant& yunId);
    QString md5() const;
    void setMd5(const QString& md5);
    QString yunMd5() const;
    void setYunMd5(const QString& yunMd5);
    QDateTime yunUpdatedAt() const;
    void setYunUpdatedAt(const QDateTime& yunUpdatedAt);
    QDateTime yunTextUpdatedAt() const;
    void setYunTextUpdatedAt(const QDateTime& yunTextUpdatedAt);
    QDateTime updatedAt() const;
    void setUpdatedAt(const QDateTime& updatedAt);
    QDateTime textUpdatedAt() const;
    void setTextUpdatedAt(const QDateTime& textUpdatedAt);
    QDateTime createdAt() const;
    void setCreatedAt(const QDateTime& createdAt);
    QVariant isDelete() const;
    void setIsDelete(const QVariant& isDelete);

    qint64 sortId() const override;
    qint64 sortNextId() const override;
    int sortKind() const override;

private:
    QVariant m_id;
    QVariant m_subId;
    QString m_name;
    QVariant m_count;
    QVariant m_selection;
    QVariant m_textId;
    QVariant m_nextId;
    QVariant m_yunId;
    QString m_md5;
    QString m_yunMd5;
    QDateTime m_yunUpdatedAt;
    QDateTime m_yunTextUpdatedAt;
    QDateTime m_updatedAt;
    QDateTime m_textUpdatedAt;
    QDateTime m_createdAt;
    QVariant m_isDelete;
};

class GvChapterDao : public BaseDao<GvChapter>
{
public:
    explicit GvChapterDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};

