#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// The library's SVG recolouring. Icons are single-colour SVGs drawn in a placeholder
// colour ("#333333"); replacing it by another colour's #rrggbb name retints them.
// Internal to the library: the program has a Utils class of its own.
class Utils
{
public:
    // Reads an SVG file as UTF-8; false (and text untouched) when the path is empty or
    // the file cannot be opened.
    static bool readSvgFile(const QString& path, QString* text);

    // An empty or unreadable path gives a null pixmap.
    static QPixmap changeSvgColorFromFile(const QString& path, QColor color, QSize size,
                                          const QString& replace);
    // A size with a negative side renders at the SVG's default size.
    static QPixmap changeSvgColorFromSvgContent(const QString& svg, const QColor& color, QSize size,
                                                const QString& replace);
};
