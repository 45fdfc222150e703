/*
 * Pins down how a generator state becomes four levels of rooms, doors, locks, treasure and
 * enemies. Fixed seeds are compared with known results, and many other seeds are held against
 * general rules by check_level, which first maps each cell to its room and then judges tiles, loot
 * and spawns by that map. The last tests call the building steps directly: carve_room writes a
 * room with its ring of walls, connect_room places doors in shared walls, and try_add_room
 * combines a random candidate with both. The number of draws taken matters as much as the tiles,
 * since one draw more or less shifts all that follows; that is why copies of the generator are
 * compared throughout.
 */
#include "world/level_generation.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::world {
namespace level_generation_test {

using Cell = std::pair<std::int32_t, std::int32_t>;

// A locked door's cell and the value stored in its tile. The defaulted comparison lets whole lists
// be checked at once.
struct Lock {
    std::int32_t x, y;
    std::uint32_t value;
    friend bool operator==(const Lock&, const Lock&) = default;
};

// Scans row by row from the top, so the result is ordered by y and then x. The expected lists must
// be written in that order, whatever order the doors were placed in.
std::vector<Lock> locks_of(const Level& level) {
    std::vector<Lock> locks;
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            const Tile tile = level.tile_at(x, y);
            if (tile.kind == TileKind::LockedDoor) locks.push_back({x, y, tile.value});
        }
    }
    return locks;
}

// Uses the same row-by-row order as locks_of, so a door on row 14 comes before one on row 16 even
// if it was placed later.
std::vector<Cell> cells_of_kind(const Level& level, TileKind kind) {
    std::vector<Cell> cells;
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            if (level.tile_at(x, y).kind == kind) cells.emplace_back(x, y);
        }
    }
    return cells;
}

// True for the one-cell border around the interior, corners included. A 4 by 4 room at (10, 10)
// has the box 9..14 both ways, 36 cells, of which 16 are interior and 20 are ring.
bool on_ring(const Room& r, std::int32_t x, std::int32_t y) {
    const bool in_box = x >= r.x - 1 && x <= r.x + r.w && y >= r.y - 1 && y <= r.y + r.h;
    return in_box && !r.contains(x, y);
}

// Squared distance from the room's centre to (64, 63), with halves rounded down. The room {62, 55,
// 6, 5} has its centre at (65, 57), which gives 1 + 36 = 37. Squares are enough for ordering, so
// no root is needed.
std::int64_t distance_key(const Room& r) {
    const std::int64_t dx = r.x + r.w / 2 - 64;
    const std::int64_t dy = r.y + r.h / 2 - 63;
    return dx * dx + dy * dy;
}

// Takes the generator by value, so the caller's one stays put. The result is the state expected
// after exactly that many draws.
Rng advanced(Rng rng, int draws) {
    for (int i = 0; i < draws; ++i) rng.next_u32();
    return rng;
}

// ---------------------------------------------------------------- reference dungeons
// Worked out independently from the generation rules by a separate
// implementation written from their text: every draw of all four levels
// shows up in the final generator state, so these pin the whole order.

struct DepthSummary {
    Cell exit;
    std::vector<Lock> locks;
};

struct ReferenceDungeon {
    std::uint64_t seed;
    std::uint64_t state;
    std::uint64_t increment;
    std::vector<DepthSummary> depths;  // empty: only the generator state is pinned
};

TEST(GenerateLevels, MatchesReferenceDungeons) {
    // The last two cases leave depths empty, so the inner loop is skipped for them and only the
    // final generator state is compared.
    const std::vector<ReferenceDungeon> cases = {
        {0,
         3114601302141744838ULL,
         12496553309261721735ULL,
         {
             {{38, 63}, {{39, 61, 15}, {41, 78, 15}}},
             {{42, 40}, {{42, 38, 18}, {51, 39, 16}, {71, 71, 16}, {75, 81, 18}}},
             {{55, 84},
              {{59, 49, 18}, {69, 54, 16}, {53, 55, 17}, {74, 60, 20}, {68, 76, 14}, {55, 87, 19}}},
             {{92, 66},
              {{53, 48, 15},
               {86, 59, 16},
               {52, 60, 16},
               {73, 65, 20},
               {89, 69, 18},
               {49, 76, 21},
               {51, 82, 16},
               {58, 83, 21}}},
         }},
        {42,
         7025154046279402339ULL,
         13264228356429297899ULL,
         {
             {{58, 46}, {{66, 66, 15}, {54, 71, 14}}},
             {{53, 74}, {{71, 49, 16}, {55, 50, 14}, {71, 54, 16}, {69, 77, 15}}},
             {{55, 41},
              {{54, 39, 15}, {62, 45, 20}, {71, 49, 19}, {87, 60, 16}, {73, 66, 15}, {86, 66, 15}}},
             {{54, 34},
              {{53, 31, 15},
               {62, 38, 19},
               {75, 61, 16},
               {48, 65, 22},
               {77, 66, 16},
               {49, 70, 17},
               {71, 78, 19},
               {62, 82, 21}}},
         }},
        {1, 17651058930158950496ULL, 3348653109977783433ULL, {}},
        {2026, 2334575674428825796ULL, 2039941598494545527ULL, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        Rng rng = Rng::from_seed(c.seed);
        const std::vector<Level> levels = generate_levels(rng);
        ASSERT_EQ(levels.size(), 4u);
        // Compared after all four levels are built, so an extra, missing or rejected-and-repeated
        // draw anywhere shows here even when the tiles happen to agree.
        EXPECT_EQ(rng.state, c.state);
        EXPECT_EQ(rng.increment, c.increment);
        for (std::size_t d = 0; d < c.depths.size(); ++d) {
            SCOPED_TRACE(d);
            const TileKind exit = d < 3 ? TileKind::Rope : TileKind::Hoard;
            // Comparing with a list of one cell also proves that the level has no second exit.
            EXPECT_EQ(cells_of_kind(levels[d], exit), std::vector<Cell>{c.depths[d].exit});
            EXPECT_EQ(locks_of(levels[d]), c.depths[d].locks);
        }
    }
}

TEST(GenerateLevels, MatchesAReferenceFirstLevelRoomByRoomAndSpawnBySpawn) {
    Rng rng = Rng::from_seed(42);
    // The first level is copied out of the returned vector, so it does not depend on that vector
    // staying alive.
    const Level level = generate_levels(rng)[0];
    // The first eight rooms are the ordinary ones, nearest first; the last two are vaults. That is
    // why {61, 67, 8, 4} comes last although its distance key, 37, is smaller than that of several
    // rooms before it.
    const std::vector<Room> rooms = {
        {60, 61, 8, 5}, {62, 55, 6, 5}, {51, 61, 8, 5}, {54, 55, 7, 5}, {53, 67, 5, 4},
        {61, 50, 4, 4}, {52, 50, 6, 4}, {57, 45, 7, 4}, {49, 72, 7, 4}, {61, 67, 8, 4},
    };
    EXPECT_EQ(level.rooms, rooms);

    struct Spawn {
        std::string name;
        std::int32_t x, y;
        int tile;
    };
    const std::vector<Spawn> spawns = {
        {"Astronaut", 64, 63, 3}, {"Slime", 56, 58, 16}, {"Roach", 57, 56, 18},
        {"Roach", 57, 55, 18},    {"Roach", 54, 58, 18}, {"Roach", 64, 50, 18},
        {"Slime", 63, 50, 16},    {"Slime", 59, 46, 16}, {"Slime", 62, 46, 16},
        {"Slime", 52, 52, 16},    {"Slime", 52, 50, 16}, {"Slime", 54, 52, 16},
        {"Slime", 55, 51, 16},
    };
    ASSERT_EQ(level.spawns.size(), spawns.size());
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        SCOPED_TRACE(i);
        // Spawn order is compared too, not just the set of enemies, because it follows the order
        // of the draws.
        EXPECT_EQ(display_name(level.spawns[i].name), spawns[i].name);
        EXPECT_EQ(level.spawns[i].x, spawns[i].x);
        EXPECT_EQ(level.spawns[i].y, spawns[i].y);
        EXPECT_EQ(level.spawns[i].tile, spawns[i].tile);
    }
}

TEST(GenerateLevels, SameSeedSameLevelsAndSameGeneratorState) {
    Rng a = Rng::from_seed(987654321);
    Rng b = Rng::from_seed(987654321);
    const std::vector<Level> first = generate_levels(a);
    const std::vector<Level> second = generate_levels(b);
    EXPECT_EQ(a, b);
    ASSERT_EQ(first.size(), second.size());
    // The generator states were compared first; this adds the levels themselves, one by one, with
    // the depth printed on failure.
    for (std::size_t d = 0; d < first.size(); ++d) EXPECT_TRUE(first[d].same_state(second[d])) << d;
}

TEST(GenerateLevels, DifferentSeedsGiveDifferentDungeons) {
    std::set<std::string> maps;
    std::set<std::uint64_t> states;
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        Rng rng = Rng::from_seed(seed);
        const std::vector<Level> levels = generate_levels(rng);
        std::string map;
        for (const Level& level : levels) {
            // Each tile becomes one character for its kind, and the four levels are joined into
            // one string. Lock values are left out, so two seeds must differ in layout, not merely
            // in locks.
            for (const Tile& tile : level.tiles)
                map += static_cast<char>('0' + static_cast<int>(tile.kind));
        }
        // insert reports false when the string is already in the set, which means an earlier seed
        // gave the same map.
        EXPECT_TRUE(maps.insert(map).second) << seed;
        EXPECT_TRUE(states.insert(rng.state).second) << seed;
    }
}

// ---------------------------------------------------------------- invariants on many seeds

void check_level(const Level& level, std::int32_t d) {
    // Rooms are stored with the ordinary ones first and the vaults after them, so the index alone
    // tells them apart. Depths 0 to 3 have 8, 11, 14 and 17 ordinary rooms and at most 2, 4, 6 and
    // 8 vaults. The function must return void, because the fatal assertions leave it with a plain
    // return.
    const std::size_t ordinary = static_cast<std::size_t>(3 * d + 8);
    ASSERT_GE(level.rooms.size(), ordinary);
    const std::size_t vaults = level.rooms.size() - ordinary;
    EXPECT_LE(vaults, static_cast<std::size_t>(2 * d + 2));
    const auto is_vault = [&](std::size_t i) { return i >= ordinary; };

    // The extra parentheses keep the macro from splitting the braces at their commas. This room's
    // centre is 60 + 4 = 64 and 61 + 2 = 63, the very cell the player starts on.
    EXPECT_EQ(level.rooms[0], (Room{60, 61, 8, 5})) << "the start room is the nearest";
    ASSERT_FALSE(level.spawns.empty());
    EXPECT_EQ(std::pair(level.spawns.front().x, level.spawns.front().y), std::pair(64, 63))
        << "the player enters on the start cell";
    EXPECT_FALSE(level.treasure_found);

    // Rooms: inside the map with their rings, interiors disjoint.
    std::vector<int> owner(kLevelCells, -1);
    for (std::size_t i = 0; i < level.rooms.size(); ++i) {
        const Room& r = level.rooms[i];
        EXPECT_GE(r.w, 4);
        EXPECT_LE(r.w, 8);
        EXPECT_GE(r.h, 4);
        EXPECT_LE(r.h, 5);
        // Fatal on purpose: the loops below write to owner by these coordinates, and a room past
        // the edge would write outside the vector. The limit of 127 leaves the last row and column
        // for the ring.
        ASSERT_TRUE(r.x >= 1 && r.y >= 1 && r.x + r.w <= 127 && r.y + r.h <= 127) << i;
        for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
            for (std::int32_t x = r.x; x < r.x + r.w; ++x) {
                ASSERT_EQ(owner[Level::index(x, y)], -1) << "rooms overlap at " << x << "," << y;
                // From here on, owner gives the index of the room whose interior holds a cell, or
                // -1 for rings and rock. All the later checks rely on it.
                owner[Level::index(x, y)] = static_cast<int>(i);
            }
        }
    }
    // The ordinary rooms are sorted by distance from the start.
    for (std::size_t i = 1; i < ordinary; ++i) {
        // Equal distances are allowed, so the order between two equally far rooms is not checked
        // here. Vaults are left out, as they are added after the sorting.
        EXPECT_LE(distance_key(level.rooms[i - 1]), distance_key(level.rooms[i])) << i;
    }

    // Exactly one exit, inside the farthest ordinary room, off its border cells.
    const TileKind exit_kind = d < 3 ? TileKind::Rope : TileKind::Hoard;
    const TileKind other_exit = d < 3 ? TileKind::Hoard : TileKind::Rope;
    const std::vector<Cell> exits = cells_of_kind(level, exit_kind);
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_TRUE(cells_of_kind(level, other_exit).empty());
    EXPECT_TRUE(cells_of_kind(level, TileKind::OpenDoor).empty());
    // Sorting puts the farthest ordinary room last among them, just before the first vault.
    const Room& far = level.rooms[ordinary - 1];
    const auto [ex, ey] = exits[0];
    // One column is spared on each side, one row at the top and two at the bottom. For the room
    // {57, 45, 7, 4} this leaves columns 58..62 and only row 46, where seed 42 has its exit at
    // (58, 46).
    EXPECT_TRUE(ex >= far.x + 1 && ex <= far.x + far.w - 2 && ey >= far.y + 1 &&
                ey <= far.y + far.h - 3)
        << ex << "," << ey;

    // Cells: interiors are floor (or the exit), rings are walls and doors,
    // and nothing but rock and wall lies on the map edge.
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            const TileKind kind = level.tile_at(x, y).kind;
            const int room = owner[Level::index(x, y)];
            if (room >= 0) {
                EXPECT_TRUE(kind == TileKind::Floor || (Cell{x, y} == exits[0]));
            } else {
                EXPECT_TRUE(kind == TileKind::Rock || kind == TileKind::Wall ||
                            kind == TileKind::Door || kind == TileKind::LockedDoor)
                    << x << "," << y;
            }
            // A door on the outermost cells would lead off the map.
            if (x == 0 || y == 0 || x == 127 || y == 127) {
                EXPECT_TRUE(kind == TileKind::Rock || kind == TileKind::Wall) << x << "," << y;
            }
        }
    }
    for (std::size_t i = 0; i < level.rooms.size(); ++i) {
        const Room& r = level.rooms[i];
        int doors = 0;
        int locked = 0;
        for (std::int32_t y = r.y - 1; y <= r.y + r.h; ++y) {
            for (std::int32_t x = r.x - 1; x <= r.x + r.w; ++x) {
                // The loops cover the whole box, so interior cells are skipped here.
                if (!on_ring(r, x, y)) continue;
                const TileKind kind = level.tile_at(x, y).kind;
                ASSERT_TRUE(kind == TileKind::Wall || kind == TileKind::Door ||
                            kind == TileKind::LockedDoor)
                    << i << " ring " << x << "," << y;
                // The comparison adds 1 or 0. Neighbours share walls, so one door can be counted
                // for both rooms it joins.
                doors += kind == TileKind::Door;
                if (kind == TileKind::LockedDoor) {
                    ++locked;
                    if (is_vault(i)) {
                        EXPECT_TRUE(y == r.y - 1 || y == r.y + r.h)
                            << "vault doors are top or bottom";
                        // The corner cells and the interior's first and last columns are excluded.
                        // For the vault {61, 67, 8, 4} the range is 62..67, and seed 42 has its
                        // lock at (66, 66), in the top wall.
                        EXPECT_TRUE(x >= r.x + 1 && x <= r.x + r.w - 2);
                    }
                }
            }
        }
        if (is_vault(i)) {
            EXPECT_EQ(doors, 0) << "vault " << i;
            // A vault has a single way in, and no plain door may get round the lock, not even one
            // belonging to a neighbour that shares its wall.
            EXPECT_EQ(locked, 1) << "vault " << i;
        } else {
            EXPECT_GE(doors, 1) << "room " << i << " is joined to the others";
        }
    }
    const std::vector<Lock> locks = locks_of(level);
    // Counted over the whole map, so a locked door that belongs to no vault would show up as one
    // too many.
    EXPECT_EQ(locks.size(), vaults);
    for (const Lock& lock : locks) {
        EXPECT_GE(lock.value, 14u);
        // The upper bound grows by 2 per level, from 16 at depth 0 to 22 at depth 3.
        EXPECT_LE(lock.value, static_cast<std::uint32_t>(2 * d + 16));
    }

    // Treasure: 1..3 in vaults (never their bottom row), 4..7 elsewhere on
    // floor of an ordinary room.
    int scattered = 0;
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) {
            const Loot loot = level.loot_at(x, y);
            if (loot.kind == 0) continue;
            ASSERT_EQ(loot.kind, 1u);
            const int room = owner[Level::index(x, y)];
            ASSERT_GE(room, 0) << "treasure outside every room at " << x << "," << y;
            const Room& r = level.rooms[static_cast<std::size_t>(room)];
            if (is_vault(static_cast<std::size_t>(room))) {
                EXPECT_GE(loot.amount, 1u);
                EXPECT_LE(loot.amount, 3u);
                // The bottom interior row is r.y + r.h - 1, so a vault at row 67 with height 4 may
                // hold treasure on rows 67..69 but not on 70.
                EXPECT_LT(y, r.y + r.h - 1);
            } else {
                ++scattered;
                EXPECT_GE(loot.amount, 4u);
                EXPECT_LE(loot.amount, 7u);
                EXPECT_GE(x, r.x + 1);
                EXPECT_LE(x, r.x + r.w - 2);
            }
        }
    }
    // At most 9 scattered pieces at depth 0 and 24 at depth 3. Only an upper bound is checked.
    EXPECT_LE(scattered, 4 + 5 * (d + 1));

    // Population: the player first, enemies in ordinary rooms other than the
    // start room, never in a bottom row, never two on a cell.
    ASSERT_FALSE(level.spawns.empty());
    FighterTemplate player = astronaut_template();
    player.x = 64;
    player.y = 63;
    player.tile = 3;
    // Compares the whole template, so starting numbers and behaviour are covered along with
    // position and tile.
    EXPECT_EQ(level.spawns[0], player);
    std::set<Cell> used;
    for (std::size_t i = 1; i < level.spawns.size(); ++i) {
        const FighterTemplate& e = level.spawns[i];
        const FighterKind kind = e.name.kind();
        FighterTemplate expected;
        switch (kind) {
            case FighterKind::Slime:
                expected = slime_template();
                EXPECT_LE(d, 2) << "the kind roll is draw mod 10 + 3d";
                break;
            case FighterKind::Roach:
                expected = roach_template();
                break;
            case FighterKind::RockMan:
                expected = rock_man_template();
                EXPECT_GE(d, 2);
                break;
            case FighterKind::SuperiorMetalBeing:
                expected = superior_metal_being_template();
                EXPECT_EQ(d, 3);
                break;
            default:
                ADD_FAILURE() << "unexpected kind " << static_cast<int>(kind);
                // Skips to the next spawn: with no expected template, the comparison below would
                // only add a misleading second failure.
                continue;
        }
        // The position is random, so it is taken over from the spawn; the comparison then covers
        // all that the kind itself fixes.
        expected.x = e.x;
        expected.y = e.y;
        EXPECT_EQ(e, expected);
        EXPECT_TRUE(used.insert({e.x, e.y}).second) << "two enemies on " << e.x << "," << e.y;
        // Must come before the lookup in owner, which would otherwise read outside the vector.
        ASSERT_TRUE(Level::inside(e.x, e.y));
        const int room = owner[Level::index(e.x, e.y)];
        // Index 0 is the start room and -1 means no interior at all, so a lower limit of 1 rules
        // out both.
        ASSERT_GE(room, 1) << "enemy outside the ordinary rooms or in the start room";
        ASSERT_FALSE(is_vault(static_cast<std::size_t>(room)));
        const Room& r = level.rooms[static_cast<std::size_t>(room)];
        EXPECT_LT(e.y, r.y + r.h - 1);
    }
}

TEST(GenerateLevels, RulesHoldOnManySeeds) {
    int short_of_vaults = 0;
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        // Spreads the seeds out and keeps them apart from the small ones used in the other tests.
        Rng rng = Rng::from_seed(seed * 7919 + 3);
        const std::vector<Level> levels = generate_levels(rng);
        ASSERT_EQ(levels.size(), 4u);
        for (std::int32_t d = 0; d < 4; ++d) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " depth " + std::to_string(d));
            check_level(levels[static_cast<std::size_t>(d)], d);
            // A fatal failure inside check_level only leaves that function, so the test has to
            // stop itself here.
            if (HasFatalFailure()) return;
            // A full level has 3d + 8 ordinary rooms and 2d + 2 vaults, 5d + 10 together. Of the
            // 240 levels built here, fewer than 60 may fall short.
            short_of_vaults += levels[static_cast<std::size_t>(d)].rooms.size() <
                               static_cast<std::size_t>(5 * d + 10);
        }
    }
    // Most levels get all their vaults.
    EXPECT_LT(short_of_vaults, 60);
}

// ---------------------------------------------------------------- carve_room

std::size_t non_rock_cells(const Level& level) {
    std::size_t n = 0;
    // A fresh level is all rock, so this counts the cells written so far and reveals any partial
    // write by a rejected room.
    for (const Tile& tile : level.tiles) n += tile.kind != TileKind::Rock;
    return n;
}

TEST(CarveRoom, RejectsRoomsWhoseRingWouldLeaveTheMapAndWritesNothing) {
    // The ring reaches one cell beyond the interior on each side: x = 0 needs column -1, and 124 +
    // 4 needs column 128, while the last one is 127.
    const Room rejected[] = {{0, 5, 4, 4},  {5, 0, 4, 4},   {124, 5, 4, 4},  {5, 124, 4, 4},
                             {-3, 5, 4, 4}, {123, 5, 5, 4}, {127, 127, 4, 4}};
    for (const Room& room : rejected) {
        Level level;
        EXPECT_FALSE(carve_room(level, room)) << room.x << "," << room.y;
        EXPECT_EQ(non_rock_cells(level), 0u);
    }
}

TEST(CarveRoom, RoomsReachingTheLastCellsBeforeTheEdgeAreCarved) {
    // The tightest fits: the first ring starts at row and column 0, and the second ends at 127,
    // since 123 + 4 and 122 + 5 both give 127.
    for (const Room& room : {Room{1, 1, 4, 4}, Room{123, 122, 4, 5}}) {
        Level level;
        ASSERT_TRUE(carve_room(level, room));
        // Interior and ring together: 6 by 6 is 36 cells for the first room and 6 by 7 is 42 for
        // the second.
        EXPECT_EQ(non_rock_cells(level), static_cast<std::size_t>((room.w + 2) * (room.h + 2)));
        for (std::int32_t y = room.y - 1; y <= room.y + room.h; ++y) {
            for (std::int32_t x = room.x - 1; x <= room.x + room.w; ++x) {
                const TileKind want = room.contains(x, y) ? TileKind::Floor : TileKind::Wall;
                EXPECT_EQ(level.tile_at(x, y).kind, want) << x << "," << y;
            }
        }
    }
}

TEST(CarveRoom, RejectsAnInteriorThatIsNotRock) {
    Level level;
    *level.tile_mut(12, 12) = Tile{TileKind::Wall, 0};
    EXPECT_FALSE(carve_room(level, Room{10, 10, 4, 4}));
    EXPECT_EQ(non_rock_cells(level), 1u);
}

TEST(CarveRoom, SharesAWallButKeepsNoWallOneCellAway) {
    Level level;
    ASSERT_TRUE(carve_room(level, Room{10, 10, 4, 4}));  // rows 9..14 with the ring
    // Remembered so that the two rejected rooms can be shown to have written nothing. Both are
    // turned down because the line just outside their ring, row 14 or column 14, is a solid run of
    // walls.
    const std::size_t before = non_rock_cells(level);

    // Below with a one-cell gap: its top wall would run along row 14.
    EXPECT_FALSE(carve_room(level, Room{10, 16, 4, 4}));
    // To the right with a one-cell gap.
    EXPECT_FALSE(carve_room(level, Room{16, 10, 4, 4}));
    EXPECT_EQ(non_rock_cells(level), before);

    // Sharing the bottom wall: only the two corners of row 13 are walls there.
    ASSERT_TRUE(carve_room(level, Room{10, 15, 4, 4}));
    // The new room covers 6 by 6 cells, but its top row of 6 is the wall already standing, so only
    // 30 cells are new.
    EXPECT_EQ(non_rock_cells(level), before + 6 * 5);
    for (std::int32_t x = 9; x <= 14; ++x) EXPECT_EQ(level.tile_at(x, 14).kind, TileKind::Wall);
}

TEST(CarveRoom, WallRunsCarryOverFromTheFirstLineToTheSecond) {
    // Candidate (20, 20, 4, 4): the rows checked are 18 and 25, columns 19..24;
    // the columns checked are 18 and 25, rows 19..24.
    struct Case {
        std::vector<Cell> walls;
        bool carved;
    };
    // One wall on the checked lines is tolerated, while two in a row reject the room. The count
    // carries over from the first line to the second of the same direction, but not from the rows
    // to the columns.
    const std::vector<Case> cases = {
        {{{24, 18}}, true},
        {{{24, 18}, {19, 25}}, false},  // end of row 18, then start of row 25
        {{{19, 18}, {24, 25}}, true},   // far apart: the run resets in between
        {{{22, 18}, {23, 18}}, false},
        {{{18, 24}, {25, 19}}, false},  // end of column 18, then start of column 25
        {{{24, 25}, {18, 19}}, true},   // the column run starts afresh after the rows
    };
    for (const auto& c : cases) {
        Level level;
        for (const auto& [x, y] : c.walls) *level.tile_mut(x, y) = Tile{TileKind::Wall, 0};
        EXPECT_EQ(carve_room(level, Room{20, 20, 4, 4}), c.carved) << c.walls.size();
        // The single walls lie outside the candidate's box, so a carved room adds its full 36
        // cells to them.
        EXPECT_EQ(non_rock_cells(level), c.walls.size() + (c.carved ? 36u : 0u));
    }
}

// ---------------------------------------------------------------- connect_room and try_add_room

// Candidate C (10, 15, 4, 4) between A above and B below, with D to its right:
// it shares A's bottom wall (row 14), B's top wall (row 19) and D's left wall
// (column 14). Every overlap is four cells long.
struct Neighbours : ::testing::Test {
    // C is never carved by SetUp; it is only handed to connect_room, which finds the shared walls
    // from the rooms' coordinates.
    const Room a{10, 10, 4, 4};
    const Room b{10, 20, 4, 4};
    const Room d{15, 15, 4, 4};
    const Room c{10, 15, 4, 4};
    Level level;
    void SetUp() override {
        ASSERT_TRUE(carve_room(level, a));
        ASSERT_TRUE(carve_room(level, b));
        ASSERT_TRUE(carve_room(level, d));
    }
};

TEST_F(Neighbours, RealRunPutsADoorInEverySharedWall) {
    Rng rng = Rng::from_seed(5);
    const Rng start = rng;
    // The last two arguments choose a dry run, which writes nothing, and the vault rule, which
    // limits where doors may go. Both are off here, so each neighbour in the list gets its door.
    EXPECT_TRUE(connect_room(rng, level, {d, a, b}, c, TileKind::Door, 0, false, false));
    // One draw per overlap: D's side (mod 1: row 16), A's and B's tops (mod 2).
    EXPECT_EQ(rng, advanced(start, 3));
    EXPECT_EQ(level.tile_at(14, 16).kind, TileKind::Door);
    const std::vector<Cell> doors = cells_of_kind(level, TileKind::Door);
    ASSERT_EQ(doors.size(), 3u);
    // The doors come back in scan order, A's on row 14, D's on row 16 and B's on row 19, although
    // D was first in the list.
    EXPECT_EQ(doors[0].second, 14);
    EXPECT_TRUE(doors[0].first == 11 || doors[0].first == 12);
    EXPECT_EQ(doors[1], Cell(14, 16));
    EXPECT_EQ(doors[2].second, 19);
    EXPECT_TRUE(doors[2].first == 11 || doors[2].first == 12);
}

TEST_F(Neighbours, DryRunStopsAtTheFirstDoorCellAndWritesNothing) {
    Rng rng = Rng::from_seed(5);
    const Rng start = rng;
    const std::vector<Tile> before = level.tiles;
    EXPECT_TRUE(connect_room(rng, level, {d, a, b}, c, TileKind::Door, 0, true, false));
    // D comes first and has a usable cell, so one draw answers the question and A and B are not
    // tried.
    EXPECT_EQ(rng, advanced(start, 1));
    EXPECT_EQ(level.tiles, before);
}

TEST_F(Neighbours, VaultDoorsSkipSideWallsAndStopAfterTheFirstRoom) {
    Rng rng = Rng::from_seed(5);
    const Rng start = rng;
    EXPECT_TRUE(connect_room(rng, level, {d, a, b}, c, TileKind::LockedDoor, 17, false, true));
    EXPECT_EQ(rng, advanced(start, 1)) << "D takes no draw, A one, B is never looked at";
    const std::vector<Lock> locks = locks_of(level);
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].y, 14);
    EXPECT_EQ(locks[0].value, 17u);
    EXPECT_TRUE(cells_of_kind(level, TileKind::Door).empty());
}

TEST(ConnectRoom, TooShortAnOverlapGivesNoDoorAndTakesNoDraw) {
    // A room right of A (10, 10, 4, 4), sharing its wall column 14. A side
    // door needs the overlap's first row and last two rows to spare: four rows.
    Level level;
    const Room a{10, 10, 4, 4};
    ASSERT_TRUE(carve_room(level, a));
    struct Case {
        std::int32_t y, h;
        bool connects;
        int draws;
    };
    // A covers rows 10..13. Starting at row 9 with height 5 still overlaps all four, so row 11 is
    // usable; starting at 11 with height 4 leaves three rows and no cell for a door. The dry run
    // keeps the level unchanged from case to case.
    for (const Case& c : {Case{10, 4, true, 1}, Case{9, 5, true, 1}, Case{11, 4, false, 0},
                          Case{9, 4, false, 0}, Case{7, 4, false, 0}, Case{12, 5, false, 0}}) {
        Rng rng = Rng::from_seed(9);
        const Rng start = rng;
        EXPECT_EQ(
            connect_room(rng, level, {a}, Room{15, c.y, 4, c.h}, TileKind::Door, 0, true, false),
            c.connects)
            << c.y << "+" << c.h;
        EXPECT_EQ(rng, advanced(start, c.draws)) << c.y << "+" << c.h;
    }
    Rng rng = Rng::from_seed(9);
    ASSERT_TRUE(carve_room(level, Room{15, 10, 4, 4}));
    EXPECT_TRUE(connect_room(rng, level, {a}, Room{15, 10, 4, 4}, TileKind::Door, 0, false, false));
    // Of the shared rows 10..13, the first and the last two are spared, so row 11 is the only
    // choice and the result is the same for any seed.
    EXPECT_EQ(cells_of_kind(level, TileKind::Door), (std::vector<Cell>{{14, 11}}));
}

TEST(TryAddRoom, AFailedAttemptWritesNothingButKeepsItsDraws) {
    // Every cell is floor, so no candidate can be carved.
    Level level;
    for (Tile& tile : level.tiles) tile = Tile{TileKind::Floor, 0};
    const std::vector<Tile> before = level.tiles;
    Rng rng = Rng::from_seed(11);
    for (int attempt = 0; attempt < 50; ++attempt) {
        // A copy taken before the attempt, from which the draws can be counted afterwards.
        const Rng start = rng;
        EXPECT_FALSE(try_add_room(rng, level, {Room{60, 61, 8, 5}}, TileKind::Door, 0, false));
        // Five draws for the candidate; a dry run adds at most two for one room.
        Rng probe = start;
        int draws = 0;
        // Steps the copy forward until it meets the real generator. The limit of 8 ends the loop
        // if they never meet, and 8 then fails the upper bound below.
        while (probe != rng && draws < 8) {
            probe.next_u32();
            ++draws;
        }
        EXPECT_GE(draws, 5);
        EXPECT_LE(draws, 7);
    }
    EXPECT_EQ(level.tiles, before);
}

TEST(TryAddRoom, ASuccessfulRoomSharesAWallWithADoor) {
    for (std::uint64_t seed = 0; seed < 30; ++seed) {
        Level level;
        const Room start{60, 61, 8, 5};
        ASSERT_TRUE(carve_room(level, start));
        Rng rng = Rng::from_seed(seed);
        std::optional<Room> room;
        // A random candidate often does not fit, so up to 100 attempts are made. They share one
        // generator, and as failures keep their draws, each attempt sees a new candidate.
        for (int i = 0; i < 100 && !room; ++i) {
            room = try_add_room(rng, level, {start}, TileKind::Door, 0, false);
        }
        ASSERT_TRUE(room) << seed;
        const std::vector<Cell> doors = cells_of_kind(level, TileKind::Door);
        ASSERT_FALSE(doors.empty()) << seed;
        for (const auto& [x, y] : doors) {
            // With only two rooms on the map, a door is of use only where both rings overlap;
            // anywhere else it would open onto rock.
            EXPECT_TRUE(on_ring(start, x, y) && on_ring(*room, x, y)) << seed;
        }
    }
}

}  // namespace level_generation_test
}  // namespace tolvane::world
