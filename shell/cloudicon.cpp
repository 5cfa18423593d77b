/*
 * Turns the cloud flags of a volume, chapter, outline or book into an icon kind with an opacity,
 * and renders that kind as a tinted pixmap. The four factories share sideKind(): a side flag
 * outranks failure and readiness, and they differ in what a state without one gives and in whether
 * TextPending fades it. pixmap() looks in one cache for the whole process and renders only on a
 * miss.
 */
#include "shell/cloudicon.h"

#include "core/constants.h"
#include "core/utils.h"

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QSize>

namespace {

// Modified, upload or download by the side flags, else None.
CloudIcon::Kind sideKind(CloudState state)
{
    const bool local = state.testFlag(CloudFlag::LocalNewer);
    const bool cloud = state.testFlag(CloudFlag::CloudNewer);
    return local && cloud ? CloudIcon::Modified : local ? CloudIcon::Upload : cloud ? CloudIcon::Download : CloudIcon::None;
}

const qreal FAINT = 0.3;

struct IconKey {
    CloudIcon::Kind kind;
    QRgb color;
    QSize size;
    bool operator==(const IconKey& other) const
    {
        return kind == other.kind && color == other.color && size == other.size;
    }
};

size_t qHash(const IconKey& key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.kind), key.color, key.size.width(), key.size.height());
}

using IconCache = QHash<IconKey, QPixmap>;

// The rendered icons; emptied before the application object goes, as pixmaps must be.
IconCache& iconCache()
{
    static IconCache cache;
    // Registers the clearing once, on the first call; it runs while the application object is
    // being destroyed.
    static const bool cleared = [] {
        qAddPostRoutine([] { iconCache().clear(); });
        return true;
    }();
    Q_UNUSED(cleared)
    return cache;
}

const QString& iconPath(CloudIcon::Kind kind)
{
    switch (kind) {
    case CloudIcon::Ready:
        return Constants::SVG_CLOUD_READY_PATH;
    case CloudIcon::Modified:
        return Constants::SVG_CLOUD_MODIFIED_PATH;
    case CloudIcon::Upload:
        return Constants::SVG_CLOUD_UPLOAD_PATH;
    case CloudIcon::Download:
        return Constants::SVG_CLOUD_DOWNLOAD_PATH;
    case CloudIcon::None:
    case CloudIcon::Error:
        break;
    }
    // None would end here too, but pixmap() returns before it asks for a path.
    return Constants::SVG_CLOUD_ERROR_PATH;
}

} // namespace

CloudIcon CloudIcon::forVolume(CloudState state)
{
    if (!state) {
        return {};
    }
    const Kind side = sideKind(state);
    return {side != None ? side : state.testFlag(CloudFlag::Failed) ? Error : Ready, 1.0};
}

CloudIcon CloudIcon::forChapter(CloudState state)
{
    if (!state) {
        return {};
    }
    const Kind side = sideKind(state);
    // Compares the whole state, not one flag: Failed together with TextPending gives Ready at 0.3
    // here, where forVolume() gives Error.
    const Kind kind = side != None ? side : state == CloudFlag::Failed ? Error : Ready;
    return {kind, kind != Error && state.testFlag(CloudFlag::TextPending) ? FAINT : 1.0};
}

CloudIcon CloudIcon::forOutline(CloudState state)
{
    if (!state) {
        return {};
    }
    const Kind side = sideKind(state);
    return {side != None ? side : state.testFlag(CloudFlag::Failed) ? Error : Ready,
            state.testFlag(CloudFlag::TextPending) ? FAINT : 1.0};
}

CloudIcon CloudIcon::forBook(CloudState state)
{
    const Kind side = sideKind(state);
    return {side != None ? side : state == CloudFlag::InStep ? Ready : Error, 1.0};
}

QPixmap CloudIcon::pixmap(const QColor& color, const QSize& size) const
{
    if (kind == None) {
        return QPixmap();
    }
    IconCache& cache = iconCache();
    // rgba() includes the alpha, so one colour at two transparencies makes two entries.
    const IconKey key{kind, color.rgba(), size};
    auto found = cache.constFind(key);
    if (found == cache.cend()) {
        // The insert may rehash the table, so the iterator it returns replaces the one from the
        // lookup.
        found = cache.insert(key, Utils::changeSvgColor(iconPath(kind), color, size, QStringLiteral("#333333")));
    }
    return *found;
}
