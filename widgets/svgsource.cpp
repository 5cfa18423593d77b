/*
 * Keeps the file's text with its placeholder intact, so every rendering starts from the original
 * and not from an earlier colour.
 */
#include "widgets/svgsource.h"

#include "widgets/svgutils.h"

bool SvgSource::load(const QString& newPath)
{
    path = newPath;
    text.clear();
    loaded = Utils::readSvgFile(path, &text);
    return loaded;
}

QPixmap SvgSource::render(const QColor& color, const QSize& size) const
{
    return Utils::changeSvgColorFromSvgContent(text, color, size, replaceStr);
}
