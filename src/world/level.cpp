/*
 * The cell accessors ignore positions outside the map or answer them with an empty result. Terrain
 * and loot sit in parallel arrays under one index, while beam_stops repeats which tiles block a
 * step. build_beam_stops fills that copy and open_door keeps it current, but a write through
 * tile_mut bypasses it.
 */
#include "world/level.hpp"

namespace tolvane::world {

namespace {
constexpr std::uint32_t kHoardValue = 100;
}  // namespace

Tile* Level::tile_mut(std::int32_t x, std::int32_t y) {
    if (!inside(x, y)) return nullptr;
    return &tiles[index(x, y)];
}

Loot Level::loot_at(std::int32_t x, std::int32_t y) const {
    if (!inside(x, y)) return Loot{};
    return loot[index(x, y)];
}

void Level::open_door(std::int32_t x, std::int32_t y) {
    if (!inside(x, y)) return;
    Tile& tile = tiles[index(x, y)];
    if (tile.kind != TileKind::Door && tile.kind != TileKind::LockedDoor) return;
    tile.kind = TileKind::OpenDoor;
    beam_stops.remove(x, y);
}

void Level::build_beam_stops() {
    beam_stops.reset();
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            if (blocks_step(tiles[index(x, y)].kind)) beam_stops.add(x, y);
        }
    }
}

std::uint32_t Level::pick_up(std::int32_t x, std::int32_t y) {
    if (!inside(x, y)) return 0;
    Tile& tile = tiles[index(x, y)];
    // Hoard and Floor both let a step through, so clearing the hoard needs no change to
    // beam_stops.
    if (tile.kind == TileKind::Hoard) {
        // The loose treasure on the hoard's cell stays for a later step.
        tile.kind = TileKind::Floor;
        treasure_found = true;
        return kHoardValue;
    }
    Loot& cell = loot[index(x, y)];
    const std::uint32_t amount = cell.kind == 1 ? cell.amount : 0;
    cell = Loot{};
    return amount;
}

void Level::drop_loot(std::int32_t x, std::int32_t y, std::uint32_t amount) {
    if (!inside(x, y)) return;
    Loot& cell = loot[index(x, y)];
    if (cell.kind == 1) {
        // Unsigned, so a crafted record that piles up enormous amounts wraps
        // instead of being undefined.
        cell.amount += amount;
    } else {
        cell = Loot{1, amount};
    }
}

// The pointer refers into rooms, so changing that vector can invalidate it. In a generated level a
// Room covers its floor only, so a wall or door cell gives null.
const Room* Level::room_at(std::int32_t x, std::int32_t y) const {
    for (const Room& room : rooms) {
        if (room.contains(x, y)) return &room;
    }
    return nullptr;
}

bool Level::same_state(const Level& other) const {
    return spawns == other.spawns && rooms == other.rooms && tiles == other.tiles &&
           loot == other.loot && treasure_found == other.treasure_found;
}

}  // namespace tolvane::world
