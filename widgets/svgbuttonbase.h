#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/svgsource.h"

#include <QColor>
#include <QIcon>
#include <QStyle>

#include <functional>

class QAbstractButton;
class QPainter;

// What SvgPushButton and SvgToolButton share: the SVG, its icons per state and the red
// point. The normal icon holds the Normal/Off pixmap in the palette's button-text colour,
// Normal/On in the checked colour and Disabled/Off in the disabled button-text colour;
// hover and pressed are icons of their own. Each renders again only when its colour
// changed since the last rendering; an unreadable file is read again at each repaint.
class GVWIDGETS_EXPORT SvgButtonBase
{
public:
    void setSvgFile(const QString& path);
    QString getSvgFile() const;
    void setReplaceStr(const QString& replace);
    QString getReplaceStr() const;
    void setHoverColor(const QColor& color);
    QColor getHoverColor() const;
    void setPressedColor(const QColor& color);
    QColor getPressedColor() const;
    void setCheckedColor(const QColor& color);
    QColor getCheckedColor() const;
    // A count of 1 or more shows a badge with the count instead of the plain point.
    void setShowRedPoint(bool show, int count = 0);
    bool isShowRedPoint() const;
    // The SVG in that colour at the button's icon size.
    QPixmap getSvgPixmap(const QColor& color) const;

protected:
    explicit SvgButtonBase(QAbstractButton* button);
    virtual ~SvgButtonBase();

    // Runs the button's flushIcon with a style option of the button's own state.
    virtual void flushOwnIcon() = 0;
    // Renders what changed and shows the icon of that palette and state.
    void retint(const QPalette& palette, QStyle::State state);
    // The point fills dotRect; a badge's top-left corner is badgeAt(text width, pixel size).
    void paintRedPoint(QPainter* painter, const QRect& dotRect,
                       const std::function<QPoint(int width, int pixelSize)>& badgeAt) const;

private:
    Q_DISABLE_COPY(SvgButtonBase)

    QAbstractButton* const button;
    SvgSource svg;
    QColor hoverColor;
    QColor pressedColor;
    QColor checkedColor;
    QColor lastNormal;
    QColor lastHover;
    QColor lastPressed;
    QColor lastChecked;
    QColor lastDisabled;
    QIcon normalIcon;
    QIcon hoverIcon;
    QIcon pressedIcon;
    bool showRedPoint = false;
    int redPointCount = 0;
};
