/*
 * Recolours an SVG by replacing text in its source before parsing, so the placeholder has to stand
 * literally in the file; a result that does not parse gives a null pixmap.
 */
#include "core/utils.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

QPixmap Utils::changeSvgColor(const QString& path, const QColor& color, const QSize& size,
                              const QString& placeholder)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return QPixmap();
    }
    const QString svg = QString::fromUtf8(file.readAll()).replace(placeholder, color.name());
    QSvgRenderer renderer(svg.toUtf8());
    if (!renderer.isValid()) {
        return QPixmap();
    }
    QPixmap pixmap(size.width() >= 0 && size.height() >= 0 ? size : renderer.defaultSize());
    // A new pixmap's pixels are undefined, and the SVG need not cover them all.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
