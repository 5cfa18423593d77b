#pragma once
#include <QPushButton>
class BookGroupButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
signals:
    void onShowContextMenu(QAbstractButton* button);
};
