#pragma once
// One depth of the asteroid: a 128 by 128 grid of terrain and loose treasure,
// the rooms it was built from and the population placed on it.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "world/beam_stops.hpp"
#include "world/fighter.hpp"
#include "world/occupancy.hpp"

namespace tolvane::world {

constexpr std::int32_t kLevelWidth = 128;
constexpr std::int32_t kLevelHeight = 128;
constexpr std::size_t kLevelCells = 128 * 128;

enum class TileKind : std::uint32_t {
    Rock = 0,
    Floor = 1,
    Wall = 2,
    Door = 3,
    LockedDoor = 4,
    OpenDoor = 5,
    Rope = 6,
    Hoard = 7,
};

struct Tile {
    TileKind kind = TileKind::Rock;
    std::uint32_t value = 0;  // lock strength of a LockedDoor; unread otherwise

    // Kinds must match; the value counts only for locked doors.
    friend bool operator==(const Tile& a, const Tile& b) {
        return a.kind == b.kind && (a.kind != TileKind::LockedDoor || a.value == b.value);
    }
};

// A step onto these does not move the fighter.
constexpr bool blocks_step(TileKind kind) {
    return kind == TileKind::Wall || kind == TileKind::Door || kind == TileKind::LockedDoor;
}

struct Loot {
    std::uint32_t kind = 0;  // 0 nothing, 1 treasure
    std::uint32_t amount = 0;
    friend bool operator==(const Loot&, const Loot&) = default;
};

struct Room {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    bool contains(std::int32_t px, std::int32_t py) const {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    friend bool operator==(const Room&, const Room&) = default;
};

static_assert(kLevelWidth == 128 && kLevelHeight == 128, "the occupancy index and the beam stops assume the level's size");

struct Level {
    std::vector<FighterTemplate> spawns;
    std::vector<Room> rooms;
    std::vector<Tile> tiles = std::vector<Tile>(kLevelCells);
    std::vector<Loot> loot = std::vector<Loot>(kLevelCells);
    bool treasure_found = false;
    // Who stands where; built for the level the fighters are on (see
    // occupancy.hpp). Derived from the fighter list, so not part of the state.
    Occupancy occupants;
    // Where beams stop; built with `occupants` (see beam_stops.hpp). Derived
    // from the tiles, so not part of the state either.
    BeamStops beam_stops;

    static constexpr bool inside(std::int32_t x, std::int32_t y) {
        return x >= 0 && x < kLevelWidth && y >= 0 && y < kLevelHeight;
    }
    // For a cell on the map; worked out in 32 bits, which spares widening
    // both coordinates first.
    static constexpr std::size_t index(std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(y) * std::uint32_t{kLevelWidth} + static_cast<std::uint32_t>(x);
    }

    Tile tile_at(std::int32_t x, std::int32_t y) const { return inside(x, y) ? tiles[index(x, y)] : Tile{}; }
    // The terrain kind alone, without the Tile copy; outside the map is rock.
    TileKind kind_at(std::int32_t x, std::int32_t y) const { return inside(x, y) ? tiles[index(x, y)].kind : TileKind::Rock; }
    Tile* tile_mut(std::int32_t x, std::int32_t y);
    Loot loot_at(std::int32_t x, std::int32_t y) const;  // nothing outside the map
    void open_door(std::int32_t x, std::int32_t y);
    // Builds beam_stops from the tiles as they stand now.
    void build_beam_stops();
    std::uint32_t pick_up(std::int32_t x, std::int32_t y);
    // Whether pick_up(x, y) would find or change anything: most steps end
    // where it would not, and then it need not be called.
    bool anything_to_pick_up(std::int32_t x, std::int32_t y) const {
        return inside(x, y) && (loot[index(x, y)] != Loot{} || tiles[index(x, y)].kind == TileKind::Hoard);
    }
    void drop_loot(std::int32_t x, std::int32_t y, std::uint32_t amount);
    const Room* room_at(std::int32_t x, std::int32_t y) const;

    // Equal in everything the rules read and write (spawns, rooms, tiles, loot,
    // treasure_found).
    bool same_state(const Level& other) const;
};

}  // namespace tolvane::world
