#pragma once

#include "service/entity.h"

// An entry of the list of the user's cloud books.
class CloudBook : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, id, setId)
    GV_JSON_FIELD(qint64, userId, setUserId)
    GV_JSON_FIELD(QString, bookName, setBookName)
    GV_JSON_FIELD(QString, bookImg, setBookImg)
    GV_JSON_FIELD(QString, progress, setProgress)
    GV_JSON_FIELD(QString, group, setGroup)
    GV_JSON_FIELD(QDateTime, createdAt, setCreatedAt)
    GV_JSON_FIELD(QDateTime, updatedAt, setUpdatedAt)
};

// A chapter as the sync exchanges it. On upload position is the local id, which the
// service echoes beside the cloud id; canUpload is the service's request for the text;
// text is the encoded chapter text, sent only when asked for.
class UploadChap : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, chapId, setChapId)
    GV_JSON_FIELD(QString, chapName, setChapName)
    GV_JSON_FIELD(qint64, chapLength, setChapLength)
    GV_JSON_FIELD(QString, md5, setMd5)
    GV_JSON_FIELD(qint64, position, setPosition)
    GV_JSON_FIELD(qint64, subId, setSubId)
    GV_JSON_FIELD(bool, canUpload, setCanUpload)
    GV_JSON_FIELD(QDateTime, updatedAt, setUpdatedAt)
    GV_JSON_FIELD(QDateTime, textUpdatedAt, setTextUpdatedAt)
    GV_JSON_FIELD(int, selection, setSelection)
    GV_JSON_FIELD(QString, text, setText)
};

// A volume as the sync exchanges it; position as in UploadChap.
class UploadSub : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, subId, setSubId)
    GV_JSON_FIELD(QString, subName, setSubName)
    GV_JSON_FIELD(qint64, position, setPosition)
    GV_JSON_FIELD(QDateTime, updatedAt, setUpdatedAt)
    QList<UploadChap> uploadChaps() const { return getList<UploadChap>("uploadChaps"); }
    void setUploadChaps(const QList<UploadChap>& chapters) { setList("uploadChaps", chapters); }
    QJsonArray uploadChapsJson() const { return get("uploadChaps").toArray(); }
    void setUploadChapsJson(const QJsonArray& chapters) { set("uploadChaps", chapters); }
};

// A book as the sync exchanges it; updatedAt is the last change of its details.
class UploadBook : public Entity
{
public:
    using Entity::Entity;
    GV_JSON_FIELD(qint64, bookId, setBookId)
    GV_JSON_FIELD(QString, bookName, setBookName)
    GV_JSON_FIELD(QString, bookImg, setBookImg)
    GV_JSON_FIELD(QString, progress, setProgress)
    GV_JSON_FIELD(QString, group, setGroup)
    GV_JSON_FIELD(QDateTime, updatedAt, setUpdateAt)
    GV_JSON_FIELD(QString, introduction, setIntroduction)
    QList<UploadSub> uploadSubs() const { return getList<UploadSub>("uploadSubs"); }
    void setUploadSubs(const QList<UploadSub>& volumes) { setList("uploadSubs", volumes); }
    QJsonArray uploadSubsJson() const { return get("uploadSubs").toArray(); }
    void setUploadSubsJson(const QJsonArray& volumes) { set("uploadSubs", volumes); }
};

Q_DECLARE_METATYPE(CloudBook)
Q_DECLARE_METATYPE(UploadChap)
Q_DECLARE_METATYPE(UploadSub)
Q_DECLARE_METATYPE(UploadBook)
