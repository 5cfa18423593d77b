// The headless part of Utils; the part over widgets is in utils_widgets.cpp (gvcoreui).
#include "core/utils.h"

#include "core/threadpool.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <limits>

namespace {
std::atomic<bool> isClosingApp{false};
}

void Utils::setCloseApp()
{
    isClosingApp.store(true);
}

void Utils::clearAppCloseFlag()
{
    isClosingApp.store(false);
}

bool Utils::isExitApp()
{
    return isClosingApp.load();
}

void Utils::sleep(qint64 ms)
{
    // Checked only before waiting: a flag set during the wait does not cut it short.
    if (isExitApp()) {
        return;
    }
    QEventLoop loop;
    // Clamped to the range of int before the cast: a negative wait becomes 0, one beyond
    // 2147483647 cannot wrap.
    QTimer::singleShot(int(qBound(qint64(0), ms, qint64(std::numeric_limits<int>::max()))), &loop, &QEventLoop::quit);
    PoolSlotRelease slot;
    loop.exec();
}

QString Utils::md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool Utils::isLightColor(int red, int green, int blue)
{
    // The weights add up to 32, so grey 128 gives exactly 4096 and is light, while grey 127 gives
    // 4064 and is not.
    return 11 * red + 16 * green + 5 * blue >= 4096;
}
