#pragma once

#include "widgets/gvwidgets_global.h"

#include <QLabel>

// A label whose text is elided at the right to the room it has; a word-wrapping label
// fills as many lines as fit before the ellipsis.
class GVWIDGETS_EXPORT ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    void paintEvent(QPaintEvent* event) override;
};
