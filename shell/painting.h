#pragma once

#include <QPoint>
#include <QRect>

// Helpers of the painted widgets of the shelf and the sign-in dialog.
namespace Painting {

// The rectangle from (left, top) to (right, bottom), both corners inside it.
inline QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace Painting
