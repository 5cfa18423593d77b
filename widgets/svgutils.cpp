/*
 * Tints an SVG by replacing text before it is parsed; the file variant reads the text and hands it
 * to the content variant.
 */
#include "widgets/svgutils.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

bool Utils::readSvgFile(const QString& path, QString* text)
{
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

QPixmap Utils::changeSvgColorFromFile(const QString& path, QColor color, QSize size, const QString& replace)
{
    QString svg;
    if (!readSvgFile(path, &svg)) {
        return QPixmap();
    }
    return changeSvgColorFromSvgContent(svg, color, size, replace);
}

QPixmap Utils::changeSvgColorFromSvgContent(const QString& svg, const QColor& color, QSize size,
                                            const QString& replace)
{
    QString text = svg;
    if (!replace.isEmpty()) {
        // Only exact matches change: with "#333333" and red, that string becomes "#ff0000", while
        // "#333" stays. name() carries no alpha.
        text.replace(replace, color.name(), Qt::CaseSensitive);
    }
    QSvgRenderer renderer(text.toUtf8());
    if (size.width() < 0 || size.height() < 0) {
        size = renderer.defaultSize();
    }
    // Also catches an SVG that did not parse, whose default size is empty.
    if (size.isEmpty()) {
        return QPixmap();
    }
    QPixmap pixmap(size);
    // A new pixmap's content is undefined, and the SVG covers only its own shapes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
