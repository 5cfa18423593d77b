/*
 * Declares a tool button whose icon is an SVG tinted by palette and state. Its paint event
 * refreshes the icon before drawing, and the shared base calls back through flushOwnIcon() once a
 * file has been read.
 */
#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/svgbuttonbase.h"

#include <QToolButton>

class QStyleOptionToolButton;

// The tool-button kind of SvgPushButton; its red point or count badge sits at the icon's
// top-right corner.
class GVWIDGETS_EXPORT SvgToolButton : public QToolButton, public SvgButtonBase
{
    Q_OBJECT
    Q_PROPERTY(QString svgFile READ getSvgFile WRITE setSvgFile)
    Q_PROPERTY(QString replaceStr READ getReplaceStr WRITE setReplaceStr)
    Q_PROPERTY(QColor hoverColor READ getHoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor pressedColor READ getPressedColor WRITE setPressedColor)
    Q_PROPERTY(QColor checkedColor READ getCheckedColor WRITE setCheckedColor)
    Q_PROPERTY(bool isShowRedPoint READ isShowRedPoint WRITE setShowRedPoint)
public:
    explicit SvgToolButton(QWidget* parent = nullptr);

    // Palette and state come from the option, but the chosen icon is set on the button itself.
    void flushIcon(const QStyleOptionToolButton* option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void flushOwnIcon() override;
};
