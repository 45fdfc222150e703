/*
 * Decides how much fog lies on a map cell and whether the player can make the cell out. The sight
 * list holds raw visibility per window cell; a block test widens it into seen or unseen, and that
 * answer together with the distance from the observer gives tone and opacity. The point-at test
 * chains the same steps, so it agrees with the fog values.
 */
#include "view/fog.hpp"

#include <algorithm>
#include <cmath>

#include "view/sight.hpp"
#include "world/numeric.hpp"

namespace tolvane::view {

bool fog_cell_seen(const std::vector<bool>& sight, const ViewWindow& window, std::int32_t column, std::int32_t row) {
    for (std::int32_t dr = 0; dr <= 2; ++dr) {
        const std::int32_t r = row + dr;
        // Neighbours outside the window are skipped, since the row-major index below would
        // otherwise land in another row or past the end. A cell on the bottom row therefore tests
        // that row alone.
        if (r < 0 || r >= window.rows) continue;
        for (std::int32_t di = -1; di <= 1; ++di) {
            const std::int32_t i = column + di;
            if (i < 0 || i >= window.cols) continue;
            if (sight[static_cast<std::size_t>(r) * static_cast<std::size_t>(window.cols) +
                      static_cast<std::size_t>(i)]) {
                return true;
            }
        }
    }
    return false;
}

FogValue fog_value(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen) {
    if (!setting.darkness) return seen ? FogValue{} : FogValue{FogTone::Grey, 255};
    std::uint8_t alpha = 255;
    if (seen) {
        const float ex = static_cast<float>(x - setting.observer_x);
        const float ey = static_cast<float>(y - setting.observer_y);
        const float dist = std::sqrt(ex * ex + ey * ey);
        const float radius = setting.deep ? 5.5f : 7.0f;
        // Capping at 1 makes every cell at or beyond the radius fully dark. Squaring keeps the
        // near cells bright: at distance 3.5 with radius 7 the ratio is 0.5 and the opacity only
        // about a quarter.
        const float near = std::min(1.0f, dist / radius);
        alpha = static_cast<std::uint8_t>(
            std::clamp(world::saturating_cast<std::int32_t>(255.0f * (near * near)), 0, 255));
    }
    return FogValue{FogTone::Dark, alpha};
}

bool cell_shown(const world::Level& level, LevelScene& scene, ViewWindow window, std::int32_t x, std::int32_t y,
                bool darkness, bool deep) {
    const std::int32_t column = x - window.x0;
    const std::int32_t row = y - window.y0;
    // Rejecting cells outside the window first also avoids working out a sight list for them.
    if (column < 0 || column >= window.cols || row < 0 || row >= window.rows) return false;
    const std::vector<bool>& sight = sight_list(level, scene, window);
    if (!fog_cell_seen(sight, window, column, row)) return false;
    const FogSetting setting{scene.observer_x, scene.observer_y, darkness, deep};
    // On a lit level a seen cell has alpha 0 and passes. On a dark one it fails once the alpha
    // reaches 255, as at distance 5.5 on a deep level.
    return fog_value(setting, x, y, true).alpha < 255;
}

}  // namespace tolvane::view
