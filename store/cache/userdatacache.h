#pragma once

#include "store/basedao.h"
#include "store/recordcolumn.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

// What the program knows of a user for drawing them: name, head image URL (with its MD5,
// which names the head image file), sex flag and membership end. The id is the user's id
// at the service.
class UserDataCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant id READ id WRITE setId)
    Q_PROPERTY(QString name READ name WRITE setName)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname)
    Q_PROPERTY(QString userImgUrl READ userImgUrl WRITE setUserImgUrl)
    Q_PROPERTY(QString userImgUrlMd5 READ userImgUrlMd5 WRITE setUserImgUrlMd5)
    Q_PROPERTY(bool sex READ sex WRITE setSex)
    Q_PROPERTY(QDateTime vipOverDate READ vipOverDate WRITE setVipOverDate)

public:
    explicit UserDataCache(QObject* parent = nullptr);
    UserDataCache(qint64 id,
                  const QString& name,
                  const QString& nickname,
                  const QString& userImgUrl,
                  const QString& userImgUrlMd5,
                  const QVariant& sex,
                  const QDateTime& vipOverDate,
                  QObject* parent = nullptr);
    UserDataCache(const UserDataCache& other, QObject* parent);

    GV_COLUMN(QVariant, id, setId)
    GV_COLUMN(QString, name, setName)
    GV_COLUMN(QString, nickname, setNickname)
    GV_COLUMN(QString, userImgUrl, setUserImgUrl)
    GV_COLUMN(QString, userImgUrlMd5, setUserImgUrlMd5)
    GV_COLUMN(QDateTime, vipOverDate, setVipOverDate)

public:
    // Always a valid value (an unset flag reads false), so a save writes the column.
    bool sex() const { return m_sex.toBool(); }
    void setSex(const QVariant& sex) { m_sex = sex; }

private:
    QVariant m_sex;
};

class UserDataCacheDao : public BaseDao<UserDataCache>
{
public:
    explicit UserDataCacheDao(const QString& file, QObject* parent = nullptr);
    bool createTable(const QString& table) override;
};
