/*
 * Ties one-time set-up to the show event.
 */
#include "widgets/initwidget.h"

InitWidget::InitWidget(QWidget* parent, Qt::WindowFlags flags)
    : QFrame(parent, flags)
{
}

bool InitWidget::getIsInit() const
{
    return initialised;
}

bool InitWidget::requireClose()
{
    return true;
}

void InitWidget::init()
{
}

void InitWidget::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (!initialised) {
        // Set before the call, so a show event arriving inside init() does not start it again.
        initialised = true;
        init();
    }
}
