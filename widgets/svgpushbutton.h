#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/svgbuttonbase.h"

#include <QPushButton>

class QStyleOptionButton;

// A push button whose icon is an SVG retinted per state: the palette's button-text
// colour, or the hover, pressed and checked colours when set. Its red point or count
// badge sits in the top-left corner.
class GVWIDGETS_EXPORT SvgPushButton : public QPushButton, public SvgButtonBase
{
    Q_OBJECT
    Q_PROPERTY(QString svgFile READ getSvgFile WRITE setSvgFile)
    Q_PROPERTY(QString replaceStr READ getReplaceStr WRITE setReplaceStr)
    Q_PROPERTY(QColor hoverColor READ getHoverColor WRITE setHoverColor)
    Q_PROPERTY(QColor pressedColor READ getPressedColor WRITE setPressedColor)
    Q_PROPERTY(QColor checkedColor READ getCheckedColor WRITE setCheckedColor)
    Q_PROPERTY(bool isShowRedPoint READ isShowRedPoint WRITE setShowRedPoint)
public:
    explicit SvgPushButton(QWidget* parent = nullptr);

    // Renders the icons whose colours changed and shows the one of the option's state.
    // Hosts may pass an option of their own (a list row's state).
    void flushIcon(const QStyleOptionButton* option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void flushOwnIcon() override;
};
