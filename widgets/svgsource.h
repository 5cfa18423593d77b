#pragma once

#include <QPixmap>
#include <QString>

// An SVG file whose text is read once and then rendered in any colour by replacing the
// placeholder. Internal to the SVG widgets.
class SvgSource
{
public:
    // Stores the path, forgets the old text and reads the file; false when it is unreadable.
    bool load(const QString& path);
    bool isLoaded() const { return loaded; }
    const QString& file() const { return path; }
    // The text in that colour; a size with a negative side means the SVG's own size.
    QPixmap render(const QColor& color, const QSize& size) const;

    QString replaceStr = QStringLiteral("#333333");

private:
    QString path;
    QString text;
    bool loaded = false;
};
