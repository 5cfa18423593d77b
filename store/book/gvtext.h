#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// One stored text of a chapter: its current text or a history version.
class GvText : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QVariant chapId READ chapId WRITE setChapId)
    Q_PROPERTY(QByteArray text READ text WRITE setText)
    Q_PROPERTY(QVariant count READ count WRITE setCount)
    Q_PROPERTY(QString md5 READ md5 WRITE setMd5)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt)

public:
    explicit GvText(QObject* parent = nullptr);
    GvText(const QVariant& id,
           const QVariant& chapId,
           const QByteArray& text,
           const QVariant& count,
           const QString& md5,
           const QDateTime& createdAt,
           QObject* parent = nullptr);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QVariant, chapId, setChapId)
    GV_COLUMN(QByteArray, text, setText)
    GV_COLUMN(QVariant, count, setCount)
    GV_COLUMN(QString, md5, setMd5)
    GV_COLUMN(QDateTime, createdAt, setCreatedAt)
};

class GvTextDao : public BaseDao<GvText>
{
public:
    explicit GvTextDao(const QString& file, QObject* parent = nullptr);
    // The table and its index on chapId, which a chapter's versions are counted and
    // trimmed through.
    bool createTable(const QString& table) override;
    // 1: the index on chapId (files of version 0 get it on their next open).
    int version() override;
    bool upgrade(const QString& table, int oldVersion, int newVersion) override;
    // The statement that makes the table; the book open check compares files with it.
    static QString tableSql(const QString& table);
};

