#pragma once

#include <array>
#include <cstddef>

// The line heights of the text style, in percent of the normal line, by setting index.
inline constexpr std::array<int, 7> LINE_HEIGHTS = {100, 125, 150, 175, 200, 250, 300};

// The percentage of a setting index; 100 for an index outside the list (the setting may
// have been edited by hand).
inline int lineHeightPercent(int index)
{
    return index >= 0 && index < int(LINE_HEIGHTS.size()) ? LINE_HEIGHTS[std::size_t(index)] : 100;
}
