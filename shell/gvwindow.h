#pragma once

#include "widgets/initwidget.h"

class QLayout;
class TitleBar;

// Base of the program's separate top-level windows (login, settings, the PK room
// windows). They keep the platform's own title bar: the custom bar of their form is
// hidden and the window's height limits shrink by its height. Every show fits the window
// with its frame on its screen (VisibleArea::fitWindow), after the first show's init(), and
// moves it out from under the program's floating windows when the screen has room.
// The geometry is stored under the window's object name, key "windowGeometry".
class GvWindow : public InitWidget
{
    Q_OBJECT
public:
    explicit GvWindow(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The second argument (the bar's title widget or layout) is not shown.
    void setTitleBar(TitleBar* bar, QWidget* titleWidget);
    void setTitleBar(TitleBar* bar, QLayout* titleLayout);

    void saveWindowGeometry();
    // Changes nothing when no geometry is stored.
    void restoreWindowGeometry();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void hideTitleBar(TitleBar* bar);
};
