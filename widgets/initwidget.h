#pragma once

#include "widgets/gvwidgets_global.h"

#include <QFrame>

// Base of the program's windows and pages: init() runs once, during the first show,
// and requireClose() answers whether the widget may close now. The library itself never
// asks requireClose(); the program does before closing a window or logging out.
class GVWIDGETS_EXPORT InitWidget : public QFrame
{
    Q_OBJECT
public:
    explicit InitWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    bool getIsInit() const;
    virtual bool requireClose();

protected:
    virtual void init();
    void showEvent(QShowEvent* event) override;

private:
    bool initialised = false;
};
