#pragma once
// What the player sees: one ray per view cell, marched from the centre of the
// observer cell in 32-bit floats, stopped by walls and closed doors. A level
// keeps the lists it has worked out (see LevelScene), since the march is the
// costly part of a frame and the same window is shown frame after frame.
#include <cstdint>
#include <vector>

#include "view/level_scene.hpp"
#include "view/view_window.hpp"
#include "world/level.hpp"

namespace tolvane::view {

// Follows a march ray by ray: the debug overlay draws what it is told.
class RayWatcher {
public:
    virtual ~RayWatcher() = default;
    // A ray leaves the observer's centre in the unit direction (dx, dy).
    virtual void ray_started(float dx, float dy) = 0;
    // The ray stands at map point (x, y), in cells, before its next step.
    virtual void sampled(float x, float y) = 0;
};

// Whether terrain of this kind stops a ray: walls and closed or locked doors.
bool blocks_sight(world::TileKind kind);
// Whether cell (x, y) stops a ray; cells off the map are rock, which does not.
bool cell_blocks_sight(const world::Level& level, std::int32_t x, std::int32_t y);

// Whether a ray from the centre of (observer_x, observer_y) reaches cell
// (x, y): it advances to just past the next cell edge each step and gives up
// at the first cell that blocks sight or after 200 steps. The observer's own
// cell is always seen and draws no ray.
bool cell_visible(const world::Level& level, std::int32_t observer_x, std::int32_t observer_y, std::int32_t x,
                  std::int32_t y, RayWatcher* watcher = nullptr);

// Which cells of the window the scene's observer cell sees, row-major (row *
// cols + column). Taken from the scene's sight cache, or marched ray by ray
// and stored there on a miss; only a miss tells the watcher anything.
const std::vector<bool>& sight_list(const world::Level& level, LevelScene& scene, ViewWindow window,
                                    RayWatcher* watcher = nullptr);

}  // namespace tolvane::view
