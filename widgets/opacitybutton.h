#pragma once

#include "widgets/gvwidgets_global.h"

#include <QPushButton>

// A push button painted as a whole at an opacity (property "opacity", 1 by default).
class GVWIDGETS_EXPORT OpacityButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    explicit OpacityButton(QWidget* parent = nullptr);
    explicit OpacityButton(const QString& text, QWidget* parent = nullptr);

    double opacity() const;
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double buttonOpacity = 1.0;
};
