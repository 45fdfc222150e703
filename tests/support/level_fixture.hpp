#pragma once
// Test fixture helper: small hand-made levels, terrain set cell by cell, so
// view and drawing tests do not depend on level generation.
#include "view/level_scene.hpp"
#include "world/level.hpp"

namespace tolvane::testing {

// A hand-made level and what the view keeps about it, in one value: it can be
// passed as either.
struct ShownLevel : world::Level, view::LevelScene {};

inline void set_kind(world::Level& level, std::int32_t x, std::int32_t y, world::TileKind kind) {
    level.tiles[world::Level::index(x, y)].kind = kind;
}

// A room with its wall ring; the interior is x .. x + w - 1, y .. y + h - 1.
inline void carve(world::Level& level, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    for (std::int32_t cy = y - 1; cy <= y + h; ++cy) {
        for (std::int32_t cx = x - 1; cx <= x + w; ++cx) {
            const bool ring = cx == x - 1 || cx == x + w || cy == y - 1 || cy == y + h;
            set_kind(level, cx, cy, ring ? world::TileKind::Wall : world::TileKind::Floor);
        }
    }
}

}  // namespace tolvane::testing
