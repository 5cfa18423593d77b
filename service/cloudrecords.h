#pragma once

#include "service/entity.h"

// An entry of the list of the user's cloud books.
class CloudBook : public Entity
{
public:
    using Entity::Entity;
    qint64 id() const { return getInteger("id"); }
    void setId(qint64 id) { set("id", id); }
    qint64 userId() const { return getInteger("userId"); }
    void setUserId(qint64 userId) { set("userId", userId); }
    QString bookName() const { return getString("bookName"); }
    void setBookName(const QString& name) { set("bookName", name); }
    QString bookImg() const { return getString("bookImg"); }
    void setBookImg(const QString& image) { set("bookImg", image); }
    QString progress() const { return getString("progress"); }
    void setProgress(const QString& progress) { set("progress", progress); }
    QString group() const { return getString("group"); }
    void setGroup(const QString& group) { set("group", group); }
    QDateTime createdAt() const { return getDate("createdAt"); }
    void setCreatedAt(const QDateTime& date) { setDate("createdAt", date); }
    QDateTime updatedAt() const { return getDate("updatedAt"); }
    void setUpdatedAt(const QDateTime& date) { setDate("updatedAt", date); }
};

// A chapter as the sync exchanges it. On upload position is the local id, which the
// service echoes beside the cloud id; text is the encoded chapter text, sent only when asked.
class UploadChap : public Entity
{
public:
    using Entity::Entity;
    qint64 chapId() const { return getInteger("chapId"); }
    void setChapId(qint64 id) { set("chapId", id); }
    QString chapName() const { return getString("chapName"); }
    void setChapName(const QString& name) { set("chapName", name); }
    qint64 chapLength() const { return getInteger("chapLength"); }
    void setChapLength(qint64 length) { set("chapLength", length); }
    QString md5() const { return getString("md5"); }
    void setMd5(const QString& md5) { set("md5", md5); }
    qint64 position() const { return getInteger("position"); }
    void setPosition(qint64 position) { set("position", position); }
    qint64 subId() const { return getInteger("subId"); }
    void setSubId(qint64 id) { set("subId", id); }
    // Set by the service: this chapter's text is to be uploaded.
    bool canUpload() const { return getBool("canUpload"); }
    void setCanUpload(bool canUpload) { set("canUpload", canUpload); }
    QDateTime updatedAt() const { return getDate("updatedAt"); }
    void setUpdatedAt(const QDateTime& date) { setDate("updatedAt", date); }
    QDateTime textUpdatedAt() const { return getDate("textUpdatedAt"); }
    void setTextUpdatedAt(const QDateTime& date) { setDate("textUpdatedAt", date); }
    int selection() const { return getInt("selection"); }
    void setSelection(int selection) { set("selection", selection); }
    QString text() const { return getString("text"); }
    void setText(const QString& text) { set("text", text); }
};

// A volume as the sync exchanges it; position as in UploadChap.
class UploadSub : public Entity
{
public:
    using Entity::Entity;
    qint64 subId() const { return getInteger("subId"); }
    void setSubId(qint64 id) { set("subId", id); }
    QString subName() const { return getString("subName"); }
    void setSubName(const QString& name) { set("subName", name); }
    qint64 position() const { return getInteger("position"); }
    void setPosition(qint64 position) { set("position", position); }
    QDateTime updatedAt() const { return getDate("updatedAt"); }
    void setUpdatedAt(const QDateTime& date) { setDate("updatedAt", date); }
    QList<UploadChap> uploadChaps() const { return getList<UploadChap>("uploadChaps"); }
    void setUploadChaps(const QList<UploadChap>& chapters) { setList("uploadChaps", chapters); }
    QJsonArray uploadChapsJson() const { return get("uploadChaps").toArray(); }
    void setUploadChapsJson(const QJsonArray& chapters) { set("uploadChaps", chapters); }
};

// A book as the sync exchanges it.
class UploadBook : public Entity
{
public:
    using Entity::Entity;
    qint64 bookId() const { return getInteger("bookId"); }
    void setBookId(qint64 id) { set("bookId", id); }
    QString bookName() const { return getString("bookName"); }
    void setBookName(const QString& name) { set("bookName", name); }
    QString bookImg() const { return getString("bookImg"); }
    void setBookImg(const QString& image) { set("bookImg", image); }
    QString progress() const { return getString("progress"); }
    void setProgress(const QString& progress) { set("progress", progress); }
    QString group() const { return getString("group"); }
    void setGroup(const QString& group) { set("group", group); }
    // Last change of the book's details.
    QDateTime updatedAt() const { return getDate("updatedAt"); }
    void setUpdateAt(const QDateTime& date) { setDate("updatedAt", date); }
    QString introduction() const { return getString("introduction"); }
    void setIntroduction(const QString& introduction) { set("introduction", introduction); }
    QList<UploadSub> uploadSubs() const { return getList<UploadSub>("uploadSubs"); }
    void setUploadSubs(const QList<UploadSub>& volumes) { setList("uploadSubs", volumes); }
    QJsonArray uploadSubsJson() const { return get("uploadSubs").toArray(); }
    void setUploadSubsJson(const QJsonArray& volumes) { set("uploadSubs", volumes); }
};

Q_DECLARE_METATYPE(CloudBook)
Q_DECLARE_METATYPE(UploadChap)
Q_DECLARE_METATYPE(UploadSub)
Q_DECLARE_METATYPE(UploadBook)
