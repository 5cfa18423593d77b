#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QWidget;

// The look the loading and empty notes share: a 32 px icon tinted in the palette's text
// colour above a middle-elided text, at half opacity, with the widget sized to fit and
// kept centred in its parent (a window of its own, on the point it was centred on).
class IconNote
{
public:
    explicit IconNote(const QString& svgPath);

    // Renders the icon again only when the colour changed since the last rendering.
    void tint(const QColor& color);
    // Sizes the widget for text, draws the icon (turned by angle degrees about its centre)
    // and the text, then centres the widget in its parent again (a window of its own stays
    // centred where it was).
    void paint(QWidget* widget, QPainter* painter, const QString& text, double angle) const;

private:
    QString path;
    QColor color;
    QPixmap icon;
};
