#pragma once

#include "widgets/gvwidgets_global.h"

#include <QWidget>

// The line along the bottom of a tab bar; it paints only its style-sheet background, so
// the host's skin gives its colour.
class GVWIDGETS_EXPORT BaseLine : public QWidget
{
    Q_OBJECT
public:
    explicit BaseLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
