#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/svgsource.h"

#include <QLabel>

class QStyleOptionFrame;

// A label showing an SVG at its own size in the palette's button-text colour, so a style
// sheet's colour tints it. It can also paint its text with a rainbow pen, and reports a
// click (a release after a press, wherever the release lies).
class GVWIDGETS_EXPORT SvgLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QString svgFile READ getSvgFile WRITE setSvgFile)
    Q_PROPERTY(QString replaceStr READ getReplaceStr WRITE setReplaceStr)
    Q_PROPERTY(bool showRainbowColor READ getShowRainbowColor WRITE setShowRainbowColor)
public:
    explicit SvgLabel(QWidget* parent = nullptr);

    void setSvgFile(const QString& path);
    QString getSvgFile() const;
    void setReplaceStr(const QString& replace);
    QString getReplaceStr() const;
    void setShowRainbowColor(bool show);
    bool getShowRainbowColor() const;

    // Renders the picture again when the option's button-text colour changed.
    void flushIcon(const QStyleOptionFrame* option);
    // The SVG in that colour at its own size.
    QPixmap getSvgPixmap(const QColor& color) const;

signals:
    void onClick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SvgSource svg;
    QColor lastColor;
    bool showRainbowColor = false;
    bool pressed = false;
};
