/*
 * Works out where the view's top-left corner goes and moves it there a frame at a time. A room or
 * cell gives an aim point, which is shifted by half the window to become a corner, lowered if the
 * log panel would cover the player, and approached in limited steps. The functions keep no state,
 * so the caller carries the previous aim and current camera between frames.
 */
#include "view/camera.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "view/cell_geometry.hpp"
#include "world/numeric.hpp"

namespace tolvane::view {
namespace {

// One coordinate moving towards its wanted value by at most `step`, never past it.
std::int32_t approach(std::int32_t current, std::int32_t wanted, std::int32_t step) {
    // Widened to 64 bits so that adding the step cannot overflow near the ends of the 32-bit
    // range.
    const std::int64_t c = current;
    const std::int64_t w = wanted;
    if (c < w) return static_cast<std::int32_t>(std::min(c + step, w));
    if (c > w) return static_cast<std::int32_t>(std::max(c - step, w));
    return current;
}

// The centre of a cell in map pixels, clamped to 32 bits for cells far off the map.
std::int32_t cell_centre_px(std::int32_t cell) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{cell} * kCellPixels + kCellPixels / 2, INT32_MIN, INT32_MAX));
}

}  // namespace

Camera camera_target(const world::Level& level, const world::Fighter& player, Camera previous, bool jump) {
    if (const world::Room* room = level.room_at(player.x, player.y)) {
        const auto [x, y] = room_centre_px(*room);
        return Camera{x, y};
    }
    if (jump) return Camera{cell_centre_px(player.x), cell_centre_px(player.y)};
    return previous;
}

Camera framing(const Camera& target, std::int64_t width, std::int64_t height) {
    // A target of (500, 500) in an 800 by 600 window gives (100, 275).
    return Camera{static_cast<std::int32_t>(target.x - width / 2), static_cast<std::int32_t>(target.y - (height - 150) / 2)};
}

Camera keep_cell_above(const Camera& framed, std::int32_t cell_y, std::int64_t band_top) {
    const std::int64_t cell_bottom = std::int64_t{cell_y} * kCellPixels + kCellPixels;
    // With cell_y 10 the cell ends at 704; framed.y 100 and band_top 500 give 604, so y becomes
    // 204.
    if (cell_bottom - framed.y <= band_top) return framed;
    return Camera{framed.x, static_cast<std::int32_t>(std::clamp<std::int64_t>(cell_bottom - band_top, INT32_MIN,
                                                                               INT32_MAX))};
}

Camera glide(const Camera& current, const Camera& wanted, float dt) {
    const float dx = static_cast<float>(static_cast<std::int64_t>(wanted.x) - current.x);
    const float dy = static_cast<float>(static_cast<std::int64_t>(wanted.y) - current.y);
    const float distance = std::sqrt(dx * dx + dy * dy);
    // Also avoids dividing by zero below.
    if (distance == 0.0f) return current;
    const float speed = 1000.0f * dt;
    // The floor of one pixel keeps short frames from stalling the glide.
    const std::int32_t step_x = world::saturating_cast<std::int32_t>(std::max(1.0f, speed * std::fabs(dx) / distance));
    const std::int32_t step_y = world::saturating_cast<std::int32_t>(std::max(1.0f, speed * std::fabs(dy) / distance));
    return Camera{approach(current.x, wanted.x, step_x), approach(current.y, wanted.y, step_y)};
}

}  // namespace tolvane::view
