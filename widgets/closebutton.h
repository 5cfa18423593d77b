#pragma once

#include "widgets/gvwidgets_global.h"
#include "widgets/svgpushbutton.h"

// The close button of a tab, as large as the style's tab close indicator. Its SVG and
// icon size come from the host's style sheet (qproperty-svgFile, icon-size).
class GVWIDGETS_EXPORT CloseButton : public SvgPushButton
{
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
};
