/*
 * Finds which cells of a view window the observer sees by marching a ray to each one over the
 * level's terrain. sight_list puts every cell of the window to cell_visible and keeps the answers
 * in the scene's cache, so a repeated window costs one lookup. A ray ends on arrival, at a
 * blocking cell, past the target or at the step limit.
 */
#include "view/sight.hpp"

#include <algorithm>
#include <cmath>

#include "world/numeric.hpp"

namespace tolvane::view {
namespace {


}  // namespace

bool blocks_sight(world::TileKind kind) {
    using K = world::TileKind;
    return kind == K::Wall || kind == K::Door || kind == K::LockedDoor;
}

bool cell_blocks_sight(const world::Level& level, std::int32_t x, std::int32_t y) {
    return blocks_sight(level.kind_at(x, y));
}

bool cell_visible(const world::Level& level, std::int32_t observer_x, std::int32_t observer_y, std::int32_t x,
                  std::int32_t y, RayWatcher* watcher) {
    // This also keeps the length below from being zero, which would make the direction NaN.
    if (x == observer_x && y == observer_y) return true;

    float px = static_cast<float>(observer_x) + 0.5f;
    float py = static_cast<float>(observer_y) + 0.5f;
    const float cx = static_cast<float>(x) + 0.5f;
    const float cy = static_cast<float>(y) + 0.5f;
    const float ex = cx - px;
    const float ey = cy - py;
    const float length = std::sqrt(ex * ex + ey * ey);
    const float dx = ex / length;
    const float dy = ey / length;
    if (watcher != nullptr) watcher->ray_started(dx, dy);

    for (std::int32_t j = 0;;) {
        // Still short of the target on at least one axis, and not too far.
        const float sx = std::copysign(1.0f, (cx - px) * dx);
        const float sy = std::copysign(1.0f, (cy - py) * dy);
        const bool go_on = sx == 1.0f ? j <= 199 : (j <= 199 && sy == 1.0f);
        if (!go_on) return false;

        if (watcher != nullptr) watcher->sampled(px, py);

        const float fx = px - std::trunc(px);
        const float fy = py - std::trunc(py);
        const float a = fx == 0.0f ? 1.0f : (dx >= 0.0f ? 1.0f - fx : fx);
        const float b = fy == 0.0f ? 1.0f : (dy >= 0.0f ? 1.0f - fy : fy);
        // The distance is taken along an axis, not along the ray, so a slanted ray can need
        // several steps per cell: on the diagonal from 5.5, 5.5 it moves 0.6 * 0.71 per axis and
        // at 5.92 is still in cell 5. The extra 0.1 carries a straight ray over the edge.
        const float s = std::min(a, b) + 0.1f;
        px = px + dx * s;
        py = py + dy * s;

        const std::int32_t rx = world::saturating_cast<std::int32_t>(px);
        const std::int32_t ry = world::saturating_cast<std::int32_t>(py);
        // Tested before arrival, so a wall or closed door is reported as not seen even when it is
        // the target.
        if (cell_blocks_sight(level, rx, ry)) return false;
        j = j + 1;
        if (rx == x && ry == y) return true;
    }
}

const std::vector<bool>& sight_list(const world::Level& level, LevelScene& scene, ViewWindow window,
                                    RayWatcher* watcher) {
    // The key holds nothing of the terrain: once a door has changed, the old list is returned
    // until the cache entry is gone.
    const SightKey key{scene.observer_x, scene.observer_y, window.x0, window.y0, window.cols, window.rows};
    if (auto found = scene.sight_cache.find(key); found != scene.sight_cache.end()) return found->second;

    std::vector<bool> sight(static_cast<std::size_t>(std::max(window.cols, 0)) *
                            static_cast<std::size_t>(std::max(window.rows, 0)));
    std::size_t index = 0;
    for (std::int32_t row = 0; row < window.rows; ++row) {
        for (std::int32_t column = 0; column < window.cols; ++column) {
            sight[index++] = cell_visible(level, scene.observer_x, scene.observer_y, window.x0 + column,
                                          window.y0 + row, watcher);
        }
    }
    // The caller gets a reference into the cache, good only while the entry stays there.
    return scene.sight_cache.emplace(key, std::move(sight)).first->second;
}

}  // namespace tolvane::view
