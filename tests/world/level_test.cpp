/*
 * Exercises the map's cells, loose treasure, doors, room lookup and state comparison through a
 * Level's own calls. Each test starts from a fresh Level, sets up the few cells it needs, acts,
 * then reads back. Tiles go in through put, while loot is sometimes written straight into the
 * array to reach states such as an amount left on an empty cell.
 */
#include "world/level.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tolvane::world {
namespace level_test {

// ASSERT_NE leaves only this helper, not the calling test, so a coordinate off the map records a
// failure and skips the write through a null pointer.
void put(Level& level, std::int32_t x, std::int32_t y, TileKind kind, std::uint32_t value = 0) {
    Tile* tile = level.tile_mut(x, y);
    ASSERT_NE(tile, nullptr);
    *tile = Tile{kind, value};
}

TEST(Level, ReadsOutsideTheMapAnswerRockNothingAndZero) {
    Level level;
    for (std::int32_t y = 0; y < kLevelHeight; ++y) {
        for (std::int32_t x = 0; x < kLevelWidth; ++x) put(level, x, y, TileKind::Floor);
    }
    // Index 0 is the cell (0, 0). If an outside coordinate were clamped to it, pick_up would
    // return 9 instead of 0, or drop_loot would raise the 9 that is checked after the loop.
    level.loot[0] = Loot{1, 9};
    // Each axis has to be tested by itself: (128, 0) would give index 128, which is the valid cell
    // (0, 1), and (-1, 5) would give 639, which is (127, 4). The extreme values would overflow if
    // the index were computed before the range check.
    const std::pair<std::int32_t, std::int32_t> outside[] = {
        {-1, 5}, {128, 0}, {0, 128}, {-1, -1}, {INT32_MIN, 0}, {0, INT32_MAX}};
    for (const auto& [x, y] : outside) {
        EXPECT_EQ(level.tile_at(x, y).kind, TileKind::Rock) << x << "," << y;
        EXPECT_EQ(level.tile_mut(x, y), nullptr) << x << "," << y;
        EXPECT_EQ(level.loot_at(x, y), Loot{}) << x << "," << y;
        EXPECT_EQ(level.pick_up(x, y), 0u) << x << "," << y;
        level.drop_loot(x, y, 5);
        level.open_door(x, y);
    }
    EXPECT_EQ(level.tile_at(0, 0).kind, TileKind::Floor);
    EXPECT_EQ(level.tile_at(127, 127).kind, TileKind::Floor);
    EXPECT_EQ(level.loot_at(0, 0), (Loot{1, 9}));
}

TEST(Level, CellsAreStoredRowMajor) {
    Level level;
    put(level, 3, 2, TileKind::Wall);
    // The index is y * 128 + x, so (3, 2) lands at 259. The swapped pair (2, 3) is index 386 and
    // must still be the rock of a fresh level.
    EXPECT_EQ(level.tiles[2 * 128 + 3].kind, TileKind::Wall);
    EXPECT_EQ(level.tile_at(2, 3).kind, TileKind::Rock);
}

// Equality looks at the value only when the kind is LockedDoor, so an opened door that still
// carries its 17 equals one that carries 0.
TEST(Tile, LockStrengthCountsOnlyForLockedDoors) {
    EXPECT_EQ((Tile{TileKind::Floor, 0}), (Tile{TileKind::Floor, 7}));
    EXPECT_EQ((Tile{TileKind::OpenDoor, 17}), (Tile{TileKind::OpenDoor, 0}));
    EXPECT_NE((Tile{TileKind::LockedDoor, 17}), (Tile{TileKind::LockedDoor, 16}));
    EXPECT_NE((Tile{TileKind::Door, 0}), (Tile{TileKind::OpenDoor, 0}));
}

TEST(Level, OpenDoorOpensOnlyClosedDoors) {
    struct Case {
        TileKind before;
        std::uint32_t value;
        TileKind after;
    };
    const Case cases[] = {
        {TileKind::Door, 0, TileKind::OpenDoor},
        {TileKind::LockedDoor, 17, TileKind::OpenDoor},
        {TileKind::Wall, 0, TileKind::Wall},
        {TileKind::Floor, 0, TileKind::Floor},
        {TileKind::OpenDoor, 0, TileKind::OpenDoor},
        {TileKind::Rock, 0, TileKind::Rock},
        {TileKind::Rope, 0, TileKind::Rope},
    };
    for (const auto& c : cases) {
        Level level;
        put(level, 10, 20, c.before, c.value);
        level.open_door(10, 20);
        const Tile tile = level.tile_at(10, 20);
        EXPECT_EQ(tile.kind, c.after) << static_cast<int>(c.before);
        // Compared as a bare number because Tile equality ignores the value of an open door and
        // would hide a change.
        EXPECT_EQ(tile.value, c.value) << "the lock strength stays";
    }
}

// One call takes one thing: the first yields the hoard's 100, sets treasure_found and turns the
// tile to floor, and only the second reaches the 6 dropped there.
TEST(Level, PickUpTakesTheHoardFirstAndLeavesTheLooseTreasure) {
    Level level;
    put(level, 30, 40, TileKind::Hoard);
    level.drop_loot(30, 40, 6);

    EXPECT_EQ(level.pick_up(30, 40), 100u);
    EXPECT_TRUE(level.treasure_found);
    EXPECT_EQ(level.tile_at(30, 40).kind, TileKind::Floor);
    EXPECT_EQ(level.loot_at(30, 40), (Loot{1, 6}));

    EXPECT_EQ(level.pick_up(30, 40), 6u);
    EXPECT_EQ(level.loot_at(30, 40), Loot{});
    EXPECT_EQ(level.pick_up(30, 40), 0u);
}

TEST(Level, PickUpOfAnEmptyCellReturnsZeroWhateverTheStaleAmount) {
    Level level;
    // The first field decides whether anything lies there; with 0 in it the 42 must be ignored.
    level.loot[Level::index(5, 5)] = Loot{0, 42};
    EXPECT_EQ(level.pick_up(5, 5), 0u);
    EXPECT_FALSE(level.treasure_found);
}

TEST(Level, DropLootAccumulatesAndWraps) {
    Level level;
    level.drop_loot(7, 8, 6);
    level.drop_loot(7, 8, 4);
    // The amounts add up to 10 while the first field stays 1, so it marks presence and does not
    // count drops.
    EXPECT_EQ(level.loot_at(7, 8), (Loot{1, 10}));

    // A crafted run can pile up more than fits; the amount wraps, defined.
    level.drop_loot(9, 9, 0xFFFFFFFFu);
    // Modulo 2^32, 0xFFFFFFFF + 3 is 2.
    level.drop_loot(9, 9, 3);
    EXPECT_EQ(level.loot_at(9, 9), (Loot{1, 2}));

    // A stale amount on an empty cell is replaced, not added to.
    level.loot[Level::index(1, 1)] = Loot{0, 50};
    level.drop_loot(1, 1, 5);
    EXPECT_EQ(level.loot_at(1, 1), (Loot{1, 5}));
}

TEST(Level, RoomAtFindsTheFirstRoomWhoseInteriorHoldsTheCell) {
    Level level;
    // A room is its first cell followed by its width and height, so the first covers x 60 to 67
    // and y 61 to 65, and the second x 69 to 72 and y 61 to 64. The probes below sit on the last
    // cells inside and the first ones outside.
    level.rooms = {Room{60, 61, 8, 5}, Room{69, 61, 4, 4}, Room{60, 61, 2, 2}};
    ASSERT_NE(level.room_at(60, 61), nullptr);
    EXPECT_EQ(level.room_at(60, 61), &level.rooms[0]);  // the later overlapping room loses
    EXPECT_EQ(level.room_at(67, 65), &level.rooms[0]);
    EXPECT_EQ(level.room_at(72, 64), &level.rooms[1]);
    EXPECT_EQ(level.room_at(68, 63), nullptr);  // the wall between them
    EXPECT_EQ(level.room_at(59, 61), nullptr);
    EXPECT_EQ(level.room_at(64, 66), nullptr);
    EXPECT_EQ(level.room_at(73, 61), nullptr);
}

// Each copy differs from the original in one respect, so a failure points at the part that the
// comparison skipped.
TEST(Level, SameStateComparesTheMap) {
    Level a;
    a.rooms = {Room{60, 61, 8, 5}};
    put(a, 3, 3, TileKind::LockedDoor, 17);

    const Level b = a;
    EXPECT_TRUE(a.same_state(b));

    Level lock = a;
    put(lock, 3, 3, TileKind::LockedDoor, 18);
    EXPECT_FALSE(a.same_state(lock));

    Level loot = a;
    loot.drop_loot(2, 2, 1);
    EXPECT_FALSE(a.same_state(loot));

    Level found = a;
    found.treasure_found = true;
    EXPECT_FALSE(a.same_state(found));
}

}  // namespace level_test
}  // namespace tolvane::world
