#pragma once

#include <QCache>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

class QPainter;
class QPainterPath;

// The pictures drawn for users: their head images (files in the "img" folder of the cache
// folder, named by the MD5 of the image address, held in memory once read), the users
// whose head image is being downloaded, and the rendered default heads per size. Views
// read pictures when they fill their rows, never while painting, and hear through
// userChanged when a user's profile or head image arrived. GUI thread only, except the
// download registry.
class HeadPictures : public QObject
{
    Q_OBJECT
public:
    // Head image files are looked for in folder.
    explicit HeadPictures(const QString& folder, QObject* parent = nullptr);

    // The one instance over the cache folder's "img/", made on first use; lives until the
    // process ends.
    static HeadPictures* getInstance();

    // The user's head image, or a null pixmap while none is on disk (a miss is not held:
    // the next call looks at the disk again).
    QPixmap getUserImgCache(qint64 id);
    // A head image arrived for the user: held, and views are told.
    void setUserImg(qint64 id, const QPixmap& head);
    // Tells views that what they show of the user (profile or head image) may have changed.
    void announceUser(qint64 id);

    // The registry of head image downloads running; safe from any thread.
    void setUserImgLock(qint64 id, bool lock);
    bool getUserImgLock(qint64 id) const;

    // One colour is recorded for the heads of all sizes: the last one set.
    void setDefaultHead(const QColor& color, int size, const QPixmap& head);
    QPixmap getDefaultHead(int size) const;
    QColor getDefaultHeadColor() const;

    // The one way rows draw a head: fills shape with the painter's pen, brush and opacity,
    // then inside it the head at full opacity, or the fallback at half opacity when the
    // head is null; leaves the opacity at 1.
    static void paintHead(QPainter* painter, const QPainterPath& shape, const QPixmap& head, const QPixmap& fallback);

signals:
    void userChanged(qint64 id);

private:
    QString folder;
    QCache<qint64, QPixmap> userImgCache{200};
    QSet<qint64> userImgLocks;
    QColor defaultHeadColor{QStringLiteral("#333333")};
    QHash<int, QPixmap> defaultHeads;

    mutable QMutex mutex; // guards userImgLocks
};
