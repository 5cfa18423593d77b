// Utils helpers over the profile cache and the service client: default heads, head
// images in round views with their file cache, user and ranking fetches, and the
// version check. GUI thread only.

#include "core/utils.h"

#include "core/constants.h"
#include "service/cloudutil.h"
#include "shell/headpictures.h"
#include "shell/toastdialog.h"
#include "store/cache/cachemanager.h"
#include "widgets/roundimageview.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString PLACEHOLDER = QStringLiteral("#333333");

// %1 is the running version, %2 the offered one and %3 the notes, filled in checkNewVersion(). The
// href values are no addresses: the toast hands them back as the clicked link, and only gx leads
// on to the download.
const QString NEW_VERSION_TEXT =
    QStringLiteral("<h3>检测到新版本</h3><h4>版本号：%1 -> %2</h4>%3<br/><br/>"
                   "<a style='color:rgb(100,200,100)' href='gx'>更新</a>")
    + QChar(0x0008) + QStringLiteral("<a style='color:darkgray' href='qx'>取消</a>");

// Addresses from the service are fetched or opened only when they are web addresses.
bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The head image file of the address, in a folder made when missing.
QString headImageFile(const QString& url)
{
    const QString folder = Constants::getCachePath() + QStringLiteral("img/");
    QDir().mkpath(folder);
    // The address alone names the file, so users with the same address share one file, and a new
    // address leads to a new download while an unchanged one is not fetched again once its file is
    // there.
    return folder + Utils::md5(url);
}

// Writes the downloaded bytes as the image file unless it exists already; only bytes that
// are an image are kept, and the file appears whole or not at all.
bool storeImage(const QString& file, const QByteArray& bytes)
{
    if (QFileInfo::exists(file)) {
        return true;
    }
    // Checked before anything is written, because elsewhere the mere existence of the file stops a
    // download. A saved error page would keep the head image broken for good.
    if (QImage::fromData(bytes).isNull()) {
        return false;
    }
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

QPixmap defaultHeadFor(const RoundImageView* view)
{
    return Utils::getDefaultHead(view->palette().color(QPalette::Text), view->height());
}

void cacheUser(const User& user)
{
    UserDataCache cached(user.id(), user.name(), QString(), user.userImgUrl(), QString(), user.sex(),
                         user.vipOverDate());
    // Saved before the announcement, so whoever reads the cache in answer to it finds the new
    // data.
    CacheManager::getInstance()->saveUserCache(cached);
    HeadPictures::getInstance()->announceUser(user.id());
}

} // namespace

QPixmap Utils::getDefaultHead(const QColor& color, int size)
{
    HeadPictures* cache = HeadPictures::getInstance();
    const QPixmap cached = cache->getDefaultHead(size);
    // A held picture serves when its size fits and the colour matches; an invalid colour means any
    // colour will do. The held colour is asked without a size, so a request for 40 pixels in white
    // while black is held draws the picture again.
    if (!cached.isNull() && (!color.isValid() || cache->getDefaultHeadColor() == color)) {
        return cached;
    }
    cache->setDefaultHead(color, size, changeSvgColor(Constants::SVG_DEFAULT_HEAD_PATH, color, QSize(size, size), PLACEHOLDER));
    return cache->getDefaultHead(size);
}

void Utils::setImage(RoundImageView* view, const QString& url)
{
    if (!view) {
        return;
    }
    if (url.isEmpty()) {
        view->setImage(defaultHeadFor(view));
        return;
    }
    const QString file = headImageFile(url);
    if (QFileInfo::exists(file)) {
        view->setImage(QPixmap(file));
        return;
    }
    view->setImage(defaultHeadFor(view));
    if (!isWebAddress(QUrl(url))) {
        qWarning("Utils::setImage: the image address is no web address, not downloaded");
        return;
    }
    const QPointer<RoundImageView> guarded(view);
    CloudUtil::download(url, [guarded, file](bool ok, const QByteArray& body, const QString& message) {
        if (!ok) {
            qCritical("Utils::setImage: download image failed:%s", qPrintable(message));
            return;
        }
        if (!storeImage(file, body)) {
            qCritical("Utils::setImage: download image failed:the reply is no image");
            return;
        }
        // The view may be gone by the time the answer comes; the file is stored all the same and
        // serves the next view.
        if (guarded) {
            guarded->setImage(QPixmap(file));
        }
    });
}

void Utils::downloadUserImg(qint64 userId)
{
    downloadUserImg(userId, QPointer<RoundImageView>());
}

void Utils::downloadUserImg(qint64 userId, QPointer<RoundImageView> view)
{
    HeadPictures* pictures = HeadPictures::getInstance();
    // Done before the returns below, so the view has a picture even when no download follows.
    if (view) {
        const QPixmap head = pictures->getUserImgCache(userId);
        view->setImage(head.isNull() ? defaultHeadFor(view) : head);
    }
    if (pictures->getUserImgLock(userId)) {
        return;
    }
    const UserDataCache* user = CacheManager::getInstance()->getUserCache(userId);
    if (!user || user->userImgUrl().isEmpty()) {
        return;
    }
    const QString url = user->userImgUrl();
    const QString file = headImageFile(url);
    if (QFileInfo::exists(file)) {
        return;
    }
    if (!isWebAddress(QUrl(url))) {
        qWarning("Utils::downloadUserImg: the image address is no web address, not downloaded");
        return;
    }
    // One download per user at a time: the lock is taken just before the request, after every
    // early return, and released first in the callback, so neither a skipped nor a failed download
    // leaves it set.
    pictures->setUserImgLock(userId, true);
    CloudUtil::download(url, [userId, view, file](bool ok, const QByteArray& body, const QString& message) {
        HeadPictures* pictures = HeadPictures::getInstance();
        pictures->setUserImgLock(userId, false);
        if (!ok) {
            qCritical("Utils::downloadUserImg: download image failed:%s", qPrintable(message));
        } else if (!storeImage(file, body)) {
            qCritical("Utils::downloadUserImg: download image failed:the reply is no image");
        } else {
            const QPixmap head(file);
            if (view) {
                view->setImage(head);
            }
            pictures->setUserImg(userId, head);
        }
    });
}

void Utils::getUserInfo(qint64 userId, const std::function<void(const User&, bool, const QString&)>& callback)
{
    CloudUtil::getUserInfo(userId, [userId, callback](const User& user, bool ok, const QString& message) {
        if (ok) {
            // The order matters: downloadUserImg() takes the image address from the profile cache,
            // which cacheUser() has just filled.
            cacheUser(user);
            downloadUserImg(userId);
        }
        if (callback) {
            callback(user, ok, message);
        }
    });
}

void Utils::getRankList(int type, const std::function<void(const QList<User>&, bool, const QString&)>& callback)
{
    using Fetch = void (*)(const std::function<void(const QList<User>&, bool, const QString&)>&);
    // type is the index here: 0 the day count, 1 the overall count, 2 the expr ranking. Any other
    // value returns without calling callback, so a caller must not wait for an answer then.
    const Fetch fetches[] = {&CloudUtil::dayCountRank, &CloudUtil::allCountRank, &CloudUtil::exprRank};
    if (type < 0 || type > 2) {
        return;
    }
    fetches[type]([callback](const QList<User>& list, bool ok, const QString& message) {
        if (ok) {
            for (const User& user : list) {
                cacheUser(user);
            }
        }
        // Called without a test, so callback must hold a function, unlike in getUserInfo().
        callback(list, ok, message);
    });
}

void Utils::getUserRank(int type, const std::function<void(const QJsonValue&, bool, const QString&)>& callback)
{
    using Fetch = void (*)(const CloudCallback&);
    // Same numbering as in getRankList(). The answer goes to callback as it comes, with nothing
    // cached here.
    const Fetch fetches[] = {&CloudUtil::userDayCountRank, &CloudUtil::userAllCountRank, &CloudUtil::userExprRank};
    if (type < 0 || type > 2) {
        return;
    }
    fetches[type](callback);
}

void Utils::checkNewVersion(QPointer<QWidget> widget, bool showResult)
{
    // With showResult false, a failure and an up-to-date version pass silently; only a newer one
    // is shown.
    CloudUtil::getNewVersion([widget, showResult](const AppMsg& appMsg, bool ok, const QString& message) {
        if (!widget) {
            return;
        }
        if (!ok) {
            if (showResult) {
                ToastDialog::error(widget, QStringLiteral("获取失败新版本失败，") + message);
            }
            return;
        }
        bool isNumber = false;
        const int version = appMsg.value().toInt(&isNumber);
        // A value that is no number counts as nothing new. If AppVersionCode were 10, the value 11
        // would bring the offer, while 10 or abc would not.
        if (isNumber && version > CloudUtil::AppVersionCode) {
            // The service's texts go into rich text: only their line feeds become breaks.
            const QString notes = appMsg.addText().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
            // The running version goes in first, then the two service texts together in one arg()
            // call, which replaces its places in a single pass: a %3 inside the version text stays
            // as it is instead of taking in the notes.
            const QString text = NEW_VERSION_TEXT.arg(CloudUtil::AppVersionCode).arg(appMsg.value().toHtmlEscaped(), notes);
            const QUrl download(appMsg.addText2());
            ToastDialog::showToastDialog(widget->window(), text, ToastDialog::Success,
                                         ToastDialog::Bottom | ToastDialog::Right, 0,
                                         [download](ToastDialog* toast, const QString& link) {
                                             toast->close();
                                             if (link != QLatin1String("gx")) {
                                                 return;
                                             }
                                             // openUrl() would hand another scheme to whatever
                                             // program the system has for it.
                                             if (isWebAddress(download)) {
                                                 QDesktopServices::openUrl(download);
                                             } else {
                                                 qWarning("Utils::checkNewVersion: the download address is no web address, not opened");
                                             }
                                         },
                                         Qt::RichText);
        } else if (showResult) {
            ToastDialog::success(widget, QStringLiteral("已是最新版本"));
        }
    });
}
