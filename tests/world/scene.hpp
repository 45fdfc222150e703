#pragma once
// Test helpers shared by the world tests: hand-made rooms and fighters, and
// generators advanced by a known number of draws.
#include <cstdint>
#include <vector>

#include "world/fighter.hpp"
#include "world/level.hpp"
#include "world/rng.hpp"

namespace tolvane::testing {

// A freshly seeded generator after `draws` 32-bit draws.
inline world::Rng advanced(std::uint64_t seed, int draws) {
    world::Rng rng = world::Rng::from_seed(seed);
    for (int i = 0; i < draws; ++i) rng.next_u32();
    return rng;
}

inline void set_tile(world::Level& level, std::int32_t x, std::int32_t y, world::TileKind kind, std::uint32_t value = 0) {
    *level.tile_mut(x, y) = world::Tile{kind, value};
}

// Floor inside the room, a wall ring around it; the room joins the level's list.
inline void carve(world::Level& level, const world::Room& room) {
    for (std::int32_t y = room.y - 1; y <= room.y + room.h; ++y) {
        for (std::int32_t x = room.x - 1; x <= room.x + room.w; ++x) {
            const bool ring = y == room.y - 1 || y == room.y + room.h || x == room.x - 1 || x == room.x + room.w;
            level.tile_mut(x, y)->kind = ring ? world::TileKind::Wall : world::TileKind::Floor;
        }
    }
    level.rooms.push_back(room);
}

inline world::FighterTemplate at(world::FighterTemplate t, std::int32_t x, std::int32_t y) {
    t.x = x;
    t.y = y;
    return t;
}

// A fighter made from the template at (x, y), as a level entry makes it.
inline world::Fighter make(world::FighterTemplate t, std::int32_t x, std::int32_t y, bool is_player = false) {
    std::vector<world::Fighter> list;
    world::from_template(list, at(std::move(t), x, y), is_player);
    return list.front();
}

}  // namespace tolvane::testing
