// The level's beam stops against the tiles they follow from: the ends they
// give against a walk over the tiles cell by cell, and the stops the dungeon
// keeps against stops built afresh after every action (doors opened, fighters
// fallen, levels entered).
#include "world/beam_stops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "world/dungeon.hpp"
#include "world/level.hpp"
#include "world/player_actions.hpp"
#include "world/scene.hpp"

namespace tolvane::world {
namespace beam_stops_test {

// The first offset from (x, y) along the line, counting 0, whose cell blocks
// a beam or lies off the map: the walk the stops stand for.
std::int32_t walked_end(const Level& level, std::int32_t x, std::int32_t y, bool horizontal, std::int32_t dir) {
    for (std::int32_t offset = 0;; offset += dir) {
        const std::int32_t cx = horizontal ? x + offset : x;
        const std::int32_t cy = horizontal ? y : y + offset;
        if (!Level::inside(cx, cy) || blocks_step(level.tile_at(cx, cy).kind)) return offset;
    }
}

// Every cell of the map (and a ring just off it) in both directions of both
// lines.
void expect_ends_as_walked(const Level& level) {
    const BeamStops& stops = level.beam_stops;
    ASSERT_TRUE(stops.built());
    for (std::int32_t y = -1; y <= kLevelHeight; ++y) {
        for (std::int32_t x = -1; x <= kLevelWidth; ++x) {
            for (const std::int32_t dir : {-1, 1}) {
                ASSERT_EQ(stops.row_end(x, y, dir), walked_end(level, x, y, true, dir)) << x << "," << y << " " << dir;
                ASSERT_EQ(stops.column_end(x, y, dir), walked_end(level, x, y, false, dir))
                    << x << "," << y << " " << dir;
            }
        }
    }
}

BeamStops built_afresh(const Level& level) {
    Level copy;
    copy.tiles = level.tiles;
    copy.build_beam_stops();
    return copy.beam_stops;
}

TEST(BeamStops, EndsAreWhereAWalkOverTheTilesStops) {
    // Hand-made lines: walls at both words' edges (x 0, 63, 64, 127), a row
    // with no stop at all, a row with one stop, doors of both kinds.
    Level level;
    for (Tile& tile : level.tiles) tile = Tile{TileKind::Floor, 0};
    for (const std::int32_t x : {0, 63, 64, 127}) testing::set_tile(level, x, 10, TileKind::Wall);
    testing::set_tile(level, 70, 20, TileKind::Wall);
    testing::set_tile(level, 5, 30, TileKind::Door);
    testing::set_tile(level, 100, 30, TileKind::LockedDoor, 12);
    testing::set_tile(level, 40, 30, TileKind::OpenDoor);
    testing::set_tile(level, 41, 30, TileKind::Rope);
    testing::set_tile(level, 42, 30, TileKind::Hoard);
    level.build_beam_stops();
    expect_ends_as_walked(level);
    EXPECT_EQ(level.beam_stops.row_end(30, 40, 1), 98);   // no stop: one past the last cell
    EXPECT_EQ(level.beam_stops.row_end(30, 40, -1), -31);
    EXPECT_EQ(level.beam_stops.row_end(70, 20, 1), 0);    // a start on a wall stops at once
    EXPECT_EQ(level.beam_stops.row_end(-1, 20, 1), 0);    // and so does a start off the map

    // Generated levels, then every door opened one by one.
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        for (Level& generated : Dungeon::create(seed).levels) {
            generated.build_beam_stops();
            expect_ends_as_walked(generated);
            std::vector<std::pair<std::int32_t, std::int32_t>> doors;
            for (std::int32_t y = 0; y < kLevelHeight; ++y) {
                for (std::int32_t x = 0; x < kLevelWidth; ++x) {
                    const TileKind kind = generated.tile_at(x, y).kind;
                    if (kind == TileKind::Door || kind == TileKind::LockedDoor) doors.emplace_back(x, y);
                }
            }
            ASSERT_FALSE(doors.empty());
            std::shuffle(doors.begin(), doors.end(), std::mt19937(static_cast<std::uint32_t>(seed)));
            for (const auto& [x, y] : doors) {
                generated.open_door(x, y);
                ASSERT_TRUE(generated.beam_stops == built_afresh(generated)) << x << "," << y;
            }
            expect_ends_as_walked(generated);
        }
    }
}

TEST(BeamStops, TheDungeonKeepsThemAsTheTilesStandAfterEveryAction) {
    // Random movers open doors, fall, and now and then climb down a rope.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(static_cast<std::uint32_t>(seed));
        Dungeon dungeon = Dungeon::create(seed);
        std::size_t doors_opened = 0;
        for (int i = 0; i < 1000; ++i) {
            const Level& level = dungeon.current_level();
            const BeamStops before = level.beam_stops;
            PlayerAction action = PlayerAction{static_cast<ActionKind>(gen() % 4)};
            if (dungeon.level_up_pending) action = PlayerAction::level_up(Stat::Leg);
            if (!action_allowed(dungeon, action)) continue;
            apply(dungeon, action);
            const Level& now = dungeon.current_level();
            ASSERT_TRUE(now.beam_stops == built_afresh(now)) << i;
            if (&now == &level && !(before == now.beam_stops)) ++doors_opened;
        }
        // The runs do open doors, so the stops are seen changing.
        EXPECT_GT(doors_opened, 0u);
    }
}

}  // namespace beam_stops_test
}  // namespace tolvane::world
