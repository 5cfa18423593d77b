#pragma once

#include "store/basedao.h"
#include "store/book/nextsort.h"
#include "store/recordcolumn.h"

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

    qint64 sortId() const override;
    qint64 sortNextId() const override;
    int sortKind() const override;

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QVariant, subId, setSubId)
    GV_COLUMN(QString, name, setName)
    GV_COLUMN(QVariant, count, setCount)
    GV_COLUMN(QVariant, selection, setSelection)
    GV_COLUMN(QVariant, textId, setTextId)
    GV_COLUMN(QVariant, nextId, setNextId)
    GV_COLUMN(QVariant, yunId, setYunId)
    GV_COLUMN(QString, md5, setMd5)
    GV_COLUMN(QString, yunMd5, setYunMd5)
    GV_COLUMN(QDateTime, yunUpdatedAt, setYunUpdatedAt)
    GV_COLUMN(QDateTime, yunTextUpdatedAt, setYunTextUpdatedAt)
    GV_COLUMN(QDateTime, updatedAt, setUpdatedAt)
    GV_COLUMN(QDateTime, textUpdatedAt, setTextUpdatedAt)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
    GV_COLUMN(QVariant, isDelete, setIsDelete)
};

class GvChapterDao : public BaseDao<GvChapter>
{
public:
    explicit GvChapterDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
    // 1: a chapter whose text was never stored here holds no cloud checksum (files of
    // version 0 recorded the cloud's for a chapter pulled without its text, which would
    // let a text written into it later pass as newer than the cloud's).
    int version() override;
    bool upgrade(const QString& table, int oldVersion, int newVersion) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

