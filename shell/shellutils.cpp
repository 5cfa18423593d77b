// The Utils functions that reach the shell's windows, the service and the profile cache.
#include "core/utils.h"

#include "core/constants.h"
#include "core/gvsettings.h"
#include "service/cloudutil.h"
#include "shell/gvwindow.h"
#include "shell/mainwindow.h"
#include "shell/toastdialog.h"
#include "store/cache/cachemanager.h"
#include "widgets/roundimageview.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString GEOMETRY_KEY = QStringLiteral("geometry");
const QString STATE_KEY = QStringLiteral("windowState");

QString headImageFolder()
{
    // The folder name is appended directly, so the cache path has to end with a separator.
    return Constants::getCachePath() + QStringLiteral("img/");
}

// Writes the bytes to the file when they are an image and the file is not there yet,
// through a temporary file renamed into place.
bool storeImage(const QString& path, const QByteArray& bytes)
{
    // An existing file counts as success and is not rewritten.
    if (QFileInfo::exists(path)) {
        return true;
    }
    // Decoding the bytes first keeps a reply that is no image, such as an error page, from being
    // stored under the picture's name.
    if (QImage::fromData(bytes).isNull()) {
        return false;
    }
    QSaveFile file(path);
    // Until commit() nothing appears under the final name; after a failed open or a short write
    // the temporary file is dropped with the QSaveFile.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace

void Utils::SaveWindowsGeometryAndState(QWidget* window)
{
    // The settings group is the window's class name, so windows of the same class share one stored
    // geometry.
    const QString group = QString::fromLatin1(window->metaObject()->className());
    GvSettings::setAppSetting(group, GEOMETRY_KEY, window->saveGeometry());
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        GvSettings::setAppSetting(group, STATE_KEY, mainWindow->saveState(0));
    }
}

void Utils::RestoreWindowsGeometryAndState(QWidget* window)
{
    const QString group = QString::fromLatin1(window->metaObject()->className());
    // With nothing stored the byte array is empty, and restoreGeometry() then leaves the window as
    // it is.
    window->restoreGeometry(GvSettings::getAppSetting(group, GEOMETRY_KEY).toByteArray());
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        // The version 0 must equal the one given to saveState(), or the state is rejected.
        mainWindow->restoreState(GvSettings::getAppSetting(group, STATE_KEY).toByteArray(), 0);
    }
}

bool Utils::requireCloseAllWindow()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* mainWindow = qobject_cast<MainWindow*>(window)) {
            // The first refusal ends the round: windows later in the list are not asked, while
            // those before it have already agreed.
            if (!mainWindow->requireClose()) {
                return false;
            }
        } else if (auto* gvWindow = qobject_cast<GvWindow*>(window)) {
            if (!gvWindow->requireClose()) {
                return false;
            }
        }
    }
    return true;
}

QPixmap Utils::getDefaultHead(const QColor& color, int size)
{
    CacheManager* cache = CacheManager::getInstance();
    const QPixmap cached = cache->getDefaultHead(size);
    // An invalid colour means that a cached picture of this size will do, whatever its colour.
    if (!cached.isNull() && (!color.isValid() || cache->getDefaultHeadColor() == color)) {
        return cached;
    }
    cache->setDefaultHead(color, size,
                          changeSvgColor(Constants::SVG_DEFAULT_HEAD_PATH, color, QSize(size, size),
                                         QStringLiteral("#333333")));
    return cache->getDefaultHead(size);
}

// Works in two steps: the view gets the cached or default head at once, then the picture is
// downloaded if no download for this user is running, an address is known and the file is missing.
// A null view skips the display, but the file is still fetched.
void Utils::downloadUserImg(qint64 userId, QPointer<RoundImageView> view)
{
    CacheManager* cache = CacheManager::getInstance();
    if (view) {
        const QPixmap head = cache->getUserImgCache(userId);
        view->setImage(head.isNull() ? getDefaultHead(view->palette().color(QPalette::Text), view->height()) : head);
    }
    if (cache->getUserImgLock(userId)) {
        return;
    }
    const UserDataCache* user = cache->getUserCache(userId);
    if (!user || user->userImgUrl().isEmpty()) {
        return;
    }
    const QString url = user->userImgUrl();
    QDir().mkpath(headImageFolder());
    // The file is named after the hash of the address, so a changed address leads to a new file
    // and a new download.
    const QString path = headImageFolder() + md5(url);
    if (QFileInfo::exists(path)) {
        return;
    }
    // Set before the download starts and cleared first thing in the callback, on success and
    // failure alike; a lock left behind would block further downloads for this user.
    cache->setUserImgLock(userId, true);
    CloudUtil::download(url, [userId, view, path](bool ok, const QByteArray& bytes, const QString& message) {
        CacheManager::getInstance()->setUserImgLock(userId, false);
        if (!ok) {
            qCritical("Utils::downloadUserImg: download image failed: %s", qPrintable(message));
            return;
        }
        if (!storeImage(path, bytes)) {
            qCritical("Utils::downloadUserImg: download image failed: not an image or not written");
            return;
        }
        // The view may have been destroyed during the download; the QPointer is null then, and the
        // stored file remains.
        if (view) {
            view->setImage(QPixmap(path));
        }
    });
}

// With showResult false, a failed request and an up-to-date program pass silently; a newer version
// is announced either way.
void Utils::checkNewVersion(QPointer<QWidget> widget, bool showResult)
{
    CloudUtil::getNewVersion([widget, showResult](const AppMsg& appMsg, bool ok, const QString& message) {
        if (!widget) {
            return;
        }
        if (!ok) {
            if (showResult) {
                ToastDialog::showToastDialog(widget, QStringLiteral("获取失败新版本失败，") + message.toHtmlEscaped(),
                                             ToastDialog::Error);
            }
            return;
        }
        bool isNumber = false;
        const int version = appMsg.value().toInt(&isNumber);
        // A value that is not a whole number, such as "12a", is treated like no update.
        if (!isNumber || version <= CloudUtil::AppVersionCode) {
            if (showResult) {
                ToastDialog::showToastDialog(widget, QStringLiteral("已是最新版本"), ToastDialog::Success);
            }
            return;
        }
        // The service's text is escaped before its line breaks become tags, otherwise the tags
        // would be escaped too. Value and text go in through one arg() call, so a "%3" inside the
        // value is not taken for a placeholder.
        const QString notice =
            QStringLiteral("<h3>检测到新版本</h3><h4>版本号：%1 -> %2</h4>%3<br/><br/>"
                           "<a style='color:rgb(100,200,100)' href='gx'>更新</a>")
                .arg(CloudUtil::AppVersionCode)
                .arg(appMsg.value().toHtmlEscaped(),
                     appMsg.addText().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")))
            + QChar(0x0008) + QStringLiteral("<a style='color:darkgray' href='qx'>取消</a>");
        const QUrl download(appMsg.addText2());
        ToastDialog::showToastDialog(widget->window(), notice, ToastDialog::Success,
                                     ToastDialog::Bottom | ToastDialog::Right, 0,
                                     [download](ToastDialog* toast, const QString& link) {
                                         // Either link closes the toast; "gx" also opens the
                                         // download address, provided it is http or https, so
                                         // other schemes are not passed to the desktop.
                                         toast->close();
                                         if (link == QLatin1String("gx") && isWebAddress(download)) {
                                             QDesktopServices::openUrl(download);
                                         }
                                     });
    });
}
