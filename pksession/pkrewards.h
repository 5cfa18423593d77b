#pragma once

#include <cmath>
#include <utility>

// The reward of a finished contest's place, as the service grants it and the result card
// shows it: place is 0-based in the order of the result (highest count first), players the
// members in the result. The upper half of the places (half = players / 2 rounded up) wins
// room tickets and experience, the rest 20 experience; rooms of five or more pay the first
// three places more.
namespace PkRewards {

// (room tickets, experience)
inline std::pair<int, int> ofPlace(int place, int players)
{
    const int half = int(std::ceil(float(players) * 0.5f));
    if (place >= half) {
        return {0, 20};
    }
    if (half < 3) {
        return place == 0 && half == 2 ? std::pair{1, 50} : std::pair{1, 30};
    }
    switch (place) {
    case 0:
        return {3, 200};
    case 1:
        return {2, 100};
    case 2:
        return {1, 50};
    default:
        return {1, 30};
    }
}

} // namespace PkRewards
