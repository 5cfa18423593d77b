#pragma once

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QSvgRenderer>

// The program's icon set and how the windows draw an icon: its one placeholder colour
// replaced by the text colour. Shared by the resource test and the picture tool gvshots.
namespace IconSheet {

// Every icon the windows name, under :/res/svg/.
inline const QStringList ICONS = {
    "ic_add", "ic_back", "ic_bold", "ic_chapter", "ic_clear", "ic_close",
    "ic_cloud_download", "ic_cloud_error", "ic_cloud_modified", "ic_cloud_ready", "ic_cloud_sync",
    "ic_cloud_upload", "ic_computer", "ic_copy", "ic_count", "ic_delete", "ic_diff", "ic_down-arrow",
    "ic_edit", "ic_emotion", "ic_empty", "ic_folder-close", "ic_folder-open", "ic_font", "ic_friend_add",
    "ic_full_text_search", "ic_head", "ic_history", "ic_indent", "ic_indicator", "ic_italic", "ic_key",
    "ic_loading", "ic_lock", "ic_man", "ic_msg", "ic_new", "ic_notice", "ic_outline", "ic_output",
    "ic_phone", "ic_progress", "ic_quick_enter", "ic_recycle", "ic_redo", "ic_reduce", "ic_refresh",
    "ic_reverse", "ic_right-arrow", "ic_rotate_clockwise", "ic_rotate_counterclockwise", "ic_save",
    "ic_search_down", "ic_search_h", "ic_search_up", "ic_setting", "ic_sign", "ic_start",
    "ic_sync_scroll", "ic_ticket", "ic_typeset", "ic_under_line", "ic_undo", "ic_user_detail", "ic_woman",
};

// The resource paths of the named icons and of the title bar's three.
inline QStringList iconPaths()
{
    QStringList paths;
    for (const QString& name : ICONS) {
        paths << ":/res/svg/" + name + ".svg";
    }
    for (const char* name : {"ic_min", "ic_max", "ic_close"}) {
        paths << QStringLiteral(":/res/titlebar/icons/%1.svg").arg(name);
    }
    return paths;
}

inline QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The only colour an icon is drawn in; the windows replace it with their text colour.
inline QString placeholderOf(const QString& path)
{
    return path.endsWith("/ic_notice.svg") ? "#ffc800" : "#333333";
}

inline QImage renderIcon(const QString& path, const QColor& color, int size)
{
    const QString text = readAll(path).replace(placeholderOf(path), color.name());
    QSvgRenderer renderer(text.toUtf8());
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

} // namespace IconSheet
