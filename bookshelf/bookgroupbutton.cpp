/*
 * Announces a right-button release, then leaves the event to QPushButton.
 */
#include "bookshelf/bookgroupbutton.h"

#include <QMouseEvent>

void BookGroupButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        emit onShowContextMenu(this);
    }
    QPushButton::mouseReleaseEvent(e);
}
