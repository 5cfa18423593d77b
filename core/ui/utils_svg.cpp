/*
 * Renders an SVG file into a transparent pixmap after recolouring its text; every failure yields a
 * null pixmap.
 */
#include "core/utils.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QPixmap Utils::changeSvgColor(const QString& path, const QColor& color, QSize size, const QString& placeholder)
{
    if (path.isEmpty()) {
        return QPixmap();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QPixmap();
    }
    QString svg = QString::fromUtf8(file.readAll());
    if (!placeholder.isEmpty()) {
        // Replaces each occurrence with "#rrggbb", so the colour's alpha is lost.
        svg.replace(placeholder, color.name(), Qt::CaseSensitive);
    }
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid()) {
        return QPixmap();
    }
    // An unset QSize takes the drawing's own size, while 0 x 0 counts as valid and ends in the
    // empty check below.
    if (!size.isValid()) {
        size = renderer.defaultSize();
    }
    if (size.isEmpty()) {
        return QPixmap();
    }
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
