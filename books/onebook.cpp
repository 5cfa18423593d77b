#include "books/onebook.h"

#include "books/bookmanager.h"
#include "core/constants.h"
#include "store/dbutil.h"
#include "store/querybuilder.h"

#include <QBuffer>
#include <QDebug>
#include <QMetaType>
#include <QMutexLocker>

namespace {

// Books travel in queued signals between threads.
const int sharedBookType = qRegisterMetaType<QSharedPointer<OneBook>>();

const QSize COVER_SIZE(120, 160);

} // namespace

OneBook::OneBook(const QString& path, QObject* parent)
    : QObject(parent)
    , file(path)
    , master(path)
{
    Q_UNUSED(sharedBookType)
}

OneBook::~OneBook()
{
    close();
    qDebug() << "OneBook Release";
}

void OneBook::close()
{
    DBUtil::removeDatabase(file.fileName());
    qDebug() << "OneBook::close: " << file.fileName();
}

bool OneBook::deleteBook()
{
    close();
    return QFile(file.fileName()).rename(file.fileName() + QStringLiteral(".del"));
}

const QFile* OneBook::getFile() const
{
    return &file;
}

BookDaoMaster& OneBook::getMaster()
{
    return master;
}

QByteArray OneBook::pixmapToBytesArray(const QPixmap& pixmap)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "jpg", 80);
    return bytes;
}

bool OneBook::setBookMsg(const QString& key, const QVariant& value)
{
    GvBookMsg message;
    message.setName(key);
    message.setValue(value);
    try {
        master.bookMsgDao.save(message);
    } catch (const QString& error) {
        qCritical() << "OneBook::setBookMsg:" << error;
        return false;
    }
    QMutexLocker locker(&bookMsgMutex);
    bookMsgCache.insert(key, value);
    return true;
}

QVariant OneBook::getBookMsg(const QString& key, const QVariant& defaultValue)
{
    {
        QMutexLocker locker(&bookMsgMutex);
        const auto cached = bookMsgCache.constFind(key);
        if (cached != bookMsgCache.cend()) {
            return *cached;
        }
    }
    QVariant value;
    try {
        QSqlQuery query = QueryBuilder<GvBookMsg>(&master.bookMsgDao).eq(QStringLiteral("name"), key).limit(1).doQuery();
        if (query.next()) {
            value = query.value(QStringLiteral("value"));
        }
    } catch (const QString& error) {
        // Not the same as a missing row: the default is answered but not remembered.
        qCritical() << "OneBook::getBookMsg:" << key << error;
        return defaultValue;
    }
    qDebug() << "OneBook::getBookMsg:" << key << value;
    if (!value.isValid()) {
        value = defaultValue;
    }
    QMutexLocker locker(&bookMsgMutex);
    bookMsgCache.insert(key, value);
    return value;
}

QString OneBook::getBookName() { return getBookMsg(QStringLiteral("bookName"), QString()).toString(); }
bool OneBook::setBookName(const QString& name)
{
    return setBookMsg(QStringLiteral("bookName"), BookManager::fixFilename(name));
}
QString OneBook::getProgress() { return getBookMsg(QStringLiteral("progress"), QStringLiteral("暂无")).toString(); }
bool OneBook::setProgress(const QString& progress) { return setBookMsg(QStringLiteral("progress"), progress); }
QDateTime OneBook::getUpdatedAt() { return getBookMsg(QStringLiteral("updatedAt"), QString()).toDateTime(); }
bool OneBook::setUpdatedAt(const QDateTime& time) { return setBookMsg(QStringLiteral("updatedAt"), time); }
QDateTime OneBook::getYunUpdatedAt() { return getBookMsg(QStringLiteral("yunUpdatedAt"), QString()).toDateTime(); }
bool OneBook::setYunUpdatedAt(const QDateTime& time) { return setBookMsg(QStringLiteral("yunUpdatedAt"), time); }
QString OneBook::getSubNamePrefix()
{
    return getBookMsg(QStringLiteral("subNamePrefix"), QStringLiteral("第%n卷")).toString();
}
bool OneBook::setSubNamePrefix(const QString& prefix) { return setBookMsg(QStringLiteral("subNamePrefix"), prefix); }
QString OneBook::getChapNamePrefix()
{
    return getBookMsg(QStringLiteral("chapNamePrefix"), QStringLiteral("第%n章")).toString();
}
bool OneBook::setChapNamePrefix(const QString& prefix) { return setBookMsg(QStringLiteral("chapNamePrefix"), prefix); }
int OneBook::getSelectType() { return getBookMsg(QStringLiteral("selectType"), QString()).toInt(); }
bool OneBook::setSelectType(const int& type) { return setBookMsg(QStringLiteral("selectType"), type); }
qint64 OneBook::getSelectSub() { return getBookMsg(QStringLiteral("selectSub"), QString()).toLongLong(); }
bool OneBook::setSelectSub(const qint64& id) { return setBookMsg(QStringLiteral("selectSub"), id); }
qint64 OneBook::getSelectChap() { return getBookMsg(QStringLiteral("selectChap"), QString()).toLongLong(); }
bool OneBook::setSelectChap(const qint64& id) { return setBookMsg(QStringLiteral("selectChap"), id); }
qint64 OneBook::getSelectOutline() { return getBookMsg(QStringLiteral("selectOutline"), QString()).toLongLong(); }
bool OneBook::setSelectOutline(const qint64& id) { return setBookMsg(QStringLiteral("selectOutline"), id); }
QDateTime OneBook::getCreatedTime() { return getBookMsg(QStringLiteral("createdTime"), QString()).toDateTime(); }
bool OneBook::setCreatedTime(const QDateTime& time) { return setBookMsg(QStringLiteral("createdTime"), time); }
qint64 OneBook::getYunId() { return getBookMsg(QStringLiteral("yunId"), QString()).toLongLong(); }
bool OneBook::setYunId(const qint64& id) { return setBookMsg(QStringLiteral("yunId"), id); }
float OneBook::getFeePrice() { return getBookMsg(QStringLiteral("feePrice"), QString()).toFloat(); }
bool OneBook::setFeePrice(const float& price) { return setBookMsg(QStringLiteral("feePrice"), price); }
QString OneBook::getBookGroup() { return getBookMsg(QStringLiteral("bookGroup"), QString()).toString(); }
bool OneBook::setBookGroup(const QString& group) { return setBookMsg(QStringLiteral("bookGroup"), group); }
bool OneBook::setImageUrl(const QString& url) { return setBookMsg(QStringLiteral("imageUrl"), url); }
QString OneBook::getIntroduction() { return getBookMsg(QStringLiteral("introduction"), QString()).toString(); }
bool OneBook::setIntroduction(const QString& introduction)
{
    return setBookMsg(QStringLiteral("introduction"), introduction);
}
int OneBook::getAutoDivider() { return getBookMsg(QStringLiteral("autoDivider"), QString()).toInt(); }
bool OneBook::setAutoDivider(const int& characters) { return setBookMsg(QStringLiteral("autoDivider"), characters); }
qint64 OneBook::getUserId() { return getBookMsg(QStringLiteral("userId"), QString()).toLongLong(); }
bool OneBook::setUserId(const qint64& id) { return setBookMsg(QStringLiteral("userId"), id); }

QIcon OneBook::getBookImage()
{
    {
        QMutexLocker locker(&itemDataMutex);
        if (!itemData.bookIcon.isNull()) {
            return itemData.bookIcon;
        }
    }
    const QByteArray bytes = getBookMsg(QStringLiteral("bookImage"), QString()).toByteArray();
    QIcon icon;
    bool isDefault = false;
    if (bytes.isEmpty()) {
        icon = QIcon(Constants::IMG_BOOK_DEFAULT_ICON_PATH);
        isDefault = true;
    } else {
        QPixmap pixmap;
        // Bytes that do not decode leave a null icon, so the next call tries again.
        if (pixmap.loadFromData(bytes)) {
            icon = QIcon(pixmap);
        }
    }
    QMutexLocker locker(&itemDataMutex);
    itemData.bookIcon = icon;
    itemData.defaultBookImage = isDefault;
    return icon;
}

bool OneBook::isDefaultBookImage() const
{
    QMutexLocker locker(&itemDataMutex);
    return itemData.defaultBookImage;
}

bool OneBook::setBookImage(const QPixmap& pixmap)
{
    if (pixmap.isNull()) {
        return false;
    }
    const QPixmap scaled = pixmap.scaled(COVER_SIZE, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (!setBookMsg(QStringLiteral("bookImage"), pixmapToBytesArray(scaled))) {
        return false;
    }
    updateItemData([&scaled](BookItemData& data) {
        data.bookIcon = QIcon(scaled);
        data.defaultBookImage = false;
    });
    setImageUrl(QStringLiteral(""));
    setUpdatedAt(QDateTime::currentDateTime());
    return true;
}

BookItemData OneBook::getItemData() const
{
    QMutexLocker locker(&itemDataMutex);
    return itemData;
}

void OneBook::updateItemData(const std::function<void(BookItemData&)>& change)
{
    QMutexLocker locker(&itemDataMutex);
    change(itemData);
}

QRecursiveMutex& OneBook::modelMutex()
{
    return modelLock;
}
