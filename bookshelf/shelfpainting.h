#pragma once

#include <QPoint>
#include <QRect>

// Helpers of the shelf's painted widgets.
namespace ShelfPainting {

// The rectangle from (left, top) to (right, bottom), both corners inside it.
inline QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace ShelfPainting
