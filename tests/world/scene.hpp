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
inline Rng advanced(std::uint64_t seed, int draws) {
    Rng rng = Rng::from_seed(seed);
    for (int i = 0; i < draws; ++i) rng.next_u32();
    return rng;
}

inline void set_tile(Level& level, std::int32_t x, std::int32_t y, TileKind kind, std::uint32_t value = 0) {
    *level.tile_mut(x, y) = Tile{kind, value};
}

// Floor inside the room, a wall ring around it; the room joins the level's list.
inline void carve(Level& level, const Room& room) {
    for (std::int32_t y = room.y - 1; y <= room.y + room.h; ++y) {
        for (std::int32_t x = room.x - 1; x <= room.x + room.w; ++x) {
            const bool ring = y == room.y - 1 || y == room.y + room.h || x == room.x - 1 || x == room.x + room.w;
            level.tile_mut(x, y)->kind = ring ? TileKind::Wall : TileKind::Floor;
        }
    }
    level.rooms.push_back(room);
}

inline FighterTemplate at(FighterTemplate t, std::int32_t x, std::int32_t y) {
    t.x = x;
    t.y = y;
    return t;
}

// A fighter made from the template at (x, y), as a level entry makes it.
inline Fighter make(FighterTemplate t, std::int32_t x, std::int32_t y, bool is_player = false) {
    std::vector<Fighter> list;
    from_template(list, at(std::move(t), x, y), is_player);
    return list.front();
}

}  // namespace tolvane::testing
