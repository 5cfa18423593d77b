#pragma once

#include "widgets/gvwidgets_global.h"

#include <QWidget>

// A container whose minimum and maximum widths follow the visible widgets of its layout:
// the sums of their limits, each with the layout's spacing.
class GVWIDGETS_EXPORT AutoMinWidthLayout : public QWidget
{
    Q_OBJECT
public:
    explicit AutoMinWidthLayout(QWidget* parent = nullptr);

    void updateMinMaxWidth();

protected:
    void paintEvent(QPaintEvent* event) override;
};
