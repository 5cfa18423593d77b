#pragma once

#include "widgets/gvwidgets_global.h"

#include <QFrame>

// A thin line in the foreground colour; the host gives its shape and colour.
class GVWIDGETS_EXPORT CustomLine : public QFrame
{
    Q_OBJECT
public:
    explicit CustomLine(QWidget* parent = nullptr);
};
