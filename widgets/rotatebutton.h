#pragma once

#include "widgets/gvwidgets_global.h"

#include <QPushButton>

// A push button whose icon and text turn about its centre by "rotate" degrees (a
// vertical tab button, for instance). Writing the property does not repaint.
class GVWIDGETS_EXPORT RotateButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(double rotate MEMBER rotate)
public:
    explicit RotateButton(QWidget* parent = nullptr, const double& rotate = 0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double rotate;
};
