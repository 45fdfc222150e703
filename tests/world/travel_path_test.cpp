#include "world/travel_path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/level_fixture.hpp"

namespace tolvane::world {
namespace travel_path_test {

using testing::carve;
using testing::set_kind;

Fighter fighter_at(std::int32_t x, std::int32_t y, std::int32_t health) {
    Fighter fighter;
    fighter.x = x;
    fighter.y = y;
    fighter.max_health = 3;
    fighter.health = health;
    return fighter;
}

std::string describe(const std::optional<std::vector<Cell>>& path) {
    if (!path) return "unreachable";
    std::string text;
    for (const Cell& cell : *path) text += "(" + std::to_string(cell.x) + "," + std::to_string(cell.y) + ")";
    return text;
}

TEST(TravelPath, EquallyShortWalksAreDecidedByTheActionOrder) {
    Level level;
    carve(level, 2, 2, 7, 7);  // interior 2..8 by 2..8
    // Worked by hand: the walk breadth-first, neighbours up, down, left, right,
    // each cell keeping the first cell that reached it.
    struct Case {
        Cell to;
        std::vector<Cell> path;
    };
    const Case cases[] = {
        {{6, 6}, {{5, 6}, {6, 6}}},  // down before right
        {{4, 4}, {{5, 4}, {4, 4}}},  // up before left
        {{8, 5}, {{6, 5}, {7, 5}, {8, 5}}},
        {{5, 2}, {{5, 4}, {5, 3}, {5, 2}}},
        {{5, 5}, {}},  // already there
    };
    const std::vector<Fighter> walker{fighter_at(5, 5, 3)};
    for (const Case& c : cases) {
        const auto path = plan_travel(level, walker, Cell{5, 5}, c.to);
        ASSERT_TRUE(path.has_value()) << c.to.x << "," << c.to.y;
        EXPECT_EQ(*path, c.path) << describe(path);
    }
}

TEST(TravelPath, AClosedDoorCostsTheBumpThatOpensItAsAMove) {
    // Two halves of a room split by a wall at x = 5 with a closed door at the
    // top; an open door lower down is the other way through.
    struct Case {
        std::int32_t open_door_y;
        std::vector<Cell> path;
    };
    const Case cases[] = {
        // Through the open door: 4 moves; through the closed one: 1 + 2 + 1 + 1 = 5.
        {3, {{4, 3}, {5, 3}, {6, 3}, {6, 2}}},
        // Through the open door: 8 moves; the closed one wins at 5.
        {5, {{4, 1}, {5, 1}, {6, 1}, {6, 2}}},
    };
    for (const Case& c : cases) {
        Level level;
        carve(level, 1, 1, 9, 5);
        for (std::int32_t y = 1; y <= 5; ++y) set_kind(level, 5, y, TileKind::Wall);
        set_kind(level, 5, 1, TileKind::Door);
        set_kind(level, 5, c.open_door_y, TileKind::OpenDoor);
        const auto path = plan_travel(level, {fighter_at(4, 2, 3)}, Cell{4, 2}, Cell{6, 2});
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, c.path) << "open door at y " << c.open_door_y << ": " << describe(path);
    }
}

TEST(TravelPath, NeverPlansAFightALockOrAStepThroughRockOrWall) {
    Level level;
    carve(level, 1, 1, 5, 3);    // interior 1..5 by 1..3
    carve(level, 10, 1, 3, 3);   // a room apart, walled off
    set_kind(level, 6, 2, TileKind::LockedDoor);
    level.tiles[Level::index(6, 2)].value = 4;
    set_kind(level, 1, 3, TileKind::Rock);
    const std::vector<Fighter> fighters{fighter_at(1, 1, 3), fighter_at(4, 3, 2), fighter_at(5, 3, 0)};

    const Cell unreachable[] = {
        {3, 0},    // wall
        {6, 2},    // locked door
        {1, 3},    // rock
        {4, 3},    // a living fighter stands there
        {11, 2},   // the room apart
        {-1, 1},   // off the map
        {128, 1},
    };
    for (const Cell& to : unreachable) {
        EXPECT_EQ(plan_travel(level, fighters, Cell{1, 1}, to), std::nullopt) << to.x << "," << to.y;
    }
    // A corpse does not block: the walk may end on it.
    const auto onto_corpse = plan_travel(level, fighters, Cell{1, 1}, Cell{5, 3});
    ASSERT_TRUE(onto_corpse.has_value());
    EXPECT_EQ(onto_corpse->size(), 6u);
}

TEST(TravelPath, ALivingFighterInANarrowPassageCutsItOff) {
    Level level;
    carve(level, 1, 1, 5, 1);  // a corridor 1..5 on row 1
    for (const std::int32_t health : {2, 0}) {
        const std::vector<Fighter> fighters{fighter_at(1, 1, 3), fighter_at(3, 1, health)};
        const auto path = plan_travel(level, fighters, Cell{1, 1}, Cell{5, 1});
        if (health > 0) {
            EXPECT_EQ(path, std::nullopt);
        } else {
            EXPECT_EQ(path, (std::vector<Cell>{{2, 1}, {3, 1}, {4, 1}, {5, 1}}));
        }
    }
}

TEST(TravelPath, TheRopeEndsAWalkButIsNeverPassedOver) {
    Level level;
    carve(level, 1, 1, 5, 1);
    set_kind(level, 3, 1, TileKind::Rope);
    set_kind(level, 5, 1, TileKind::Hoard);
    const std::vector<Fighter> walker{fighter_at(1, 1, 3)};
    EXPECT_EQ(plan_travel(level, walker, Cell{1, 1}, Cell{3, 1}), (std::vector<Cell>{{2, 1}, {3, 1}}));
    EXPECT_EQ(plan_travel(level, walker, Cell{1, 1}, Cell{5, 1}), std::nullopt);
    // The great treasure is walked over like floor.
    EXPECT_EQ(plan_travel(level, walker, Cell{5, 1}, Cell{4, 1}), (std::vector<Cell>{{4, 1}}));
    EXPECT_EQ(plan_travel(level, walker, Cell{4, 1}, Cell{5, 1}), (std::vector<Cell>{{5, 1}}));
}

TEST(TravelPath, ActionTowardsANeighbour) {
    struct Case {
        Cell to;
        std::optional<PlayerAction> action;
    };
    const Case cases[] = {
        {{7, 6}, PlayerAction::up()},   {{7, 8}, PlayerAction::down()}, {{6, 7}, PlayerAction::left()},
        {{8, 7}, PlayerAction::right()}, {{8, 8}, std::nullopt},        {{7, 7}, std::nullopt},
        {{9, 7}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(action_towards(Cell{7, 7}, c.to), c.action) << c.to.x << "," << c.to.y;
    }
}

}  // namespace travel_path_test
}  // namespace tolvane::world
