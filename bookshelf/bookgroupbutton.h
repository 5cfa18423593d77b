#pragma once

#include <QPushButton>

// The push button of one bookshelf group. A release of the right mouse button asks for the
// group's context menu; it neither clicks nor checks the button.
class BookGroupButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

signals:
    // The right mouse button was released over the button; button is this one.
    void onShowContextMenu(QAbstractButton* button);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};
