#pragma once

#include "widgets/gvwidgets_global.h"

#include <QCheckBox>

// A check box drawn as a switch at its right end, in the foreground colour. Every
// release that follows a press on it toggles it, wherever the release lies.
class GVWIDGETS_EXPORT CustomCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit CustomCheckBox(QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
