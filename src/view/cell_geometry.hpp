#pragma once
// Map cells on screen: every cell is a square of this many pixels, and the
// camera aims at pixels of the map laid out that way.
#include <cstdint>
#include <utility>

#include "world/level.hpp"

namespace tolvane::view {

inline constexpr std::int32_t kCellPixels = 64;

// The room's centre in map pixels, as the camera aims at it.
std::pair<std::int32_t, std::int32_t> room_centre_px(const world::Room& room);

}  // namespace tolvane::view
