// The index of who stands where against a recomputation from the fighter
// list: after random moves and deaths on a crowded patch, and after every
// action of played runs (level entries, corpses trodden on, several living on
// one cell), every query and every walk over the cells must tell what the
// list tells, in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "world/dungeon.hpp"
#include "world/occupancy.hpp"
#include "world/player_actions.hpp"
#include "world/scene.hpp"
#include "world/walk.hpp"

namespace tolvane::world {
namespace occupancy_test {

using testing::make;

bool on_map(std::int32_t x, std::int32_t y) { return Level::inside(x, y); }

// The list counted afresh, cell by cell, for one state of it: each cell's
// fighters in list order, with every cell off the map as one cell. Counted
// once per state rather than once per question, as the runs below ask
// thousands of questions of every state.
class FreshCount {
public:
    explicit FreshCount(const std::vector<Fighter>& fighters) : fighters_(fighters) {
        for (std::size_t slot = 0; slot < fighters.size(); ++slot) {
            const Fighter& f = fighters[slot];
            (on_map(f.x, f.y) ? cells_[{f.x, f.y}] : off_map_).push_back(slot);
        }
    }

    const std::vector<Fighter>& fighters() const { return fighters_; }

    std::vector<std::size_t> on(std::int32_t x, std::int32_t y, bool living_only) const {
        const std::vector<std::size_t>* all = &off_map_;
        if (on_map(x, y)) {
            const auto found = cells_.find({x, y});
            all = found == cells_.end() ? &kNone : &found->second;
        }
        std::vector<std::size_t> slots;
        for (const std::size_t slot : *all) {
            if (!living_only || fighters_[slot].health > 0) slots.push_back(slot);
        }
        return slots;
    }

private:
    static inline const std::vector<std::size_t> kNone;
    const std::vector<Fighter>& fighters_;
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::size_t>> cells_;
    std::vector<std::size_t> off_map_;
};

std::uint32_t expected_living_at(const FreshCount& list, std::int32_t x, std::int32_t y) {
    const std::vector<std::size_t> living = list.on(x, y, true);
    if (living.empty()) return Occupancy::kNobody;
    if (living.size() > 1 || !on_map(x, y)) return Occupancy::kSeveral;
    return static_cast<std::uint32_t>(living.front());
}

// The fighters of the cells from (x0, y0) to (x1, y1) on the map, cell by
// cell, in list order within a cell.
std::vector<std::size_t> expected_line(const FreshCount& list, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                       std::int32_t y1) {
    std::vector<std::size_t> slots;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            if (!on_map(x, y)) continue;
            for (const std::size_t slot : list.on(x, y, false)) slots.push_back(slot);
        }
    }
    return slots;
}

template <typename Walk>
std::vector<std::size_t> collect(Walk&& walk) {
    std::vector<std::size_t> slots;
    walk([&](std::size_t slot) { slots.push_back(slot); });
    return slots;
}

// The cell's answers against the list's.
// (The cell is named in each failure's message rather than by a scoped
// trace, which would be built for every one of the many cells that pass.)
void expect_cell(const Occupancy& index, const FreshCount& list, std::int32_t x, std::int32_t y) {
    EXPECT_EQ(index.living_at(x, y), expected_living_at(list, x, y)) << "at " << x << "," << y;
    EXPECT_EQ(index.nobody_living_at(x, y), list.on(x, y, true).empty()) << "at " << x << "," << y;
    EXPECT_EQ(collect([&](auto visit) { index.for_each_living_on(x, y, visit); }), list.on(x, y, true))
        << "at " << x << "," << y;
    EXPECT_EQ(collect([&](auto visit) { index.for_each_on(x, y, visit); }), list.on(x, y, false)) << "at " << x << "," << y;
}

// Every row y0..y1 over x0..x1 and every column x0..x1 over y0..y1, also cut
// short at both ends by one and two cells (rows are read two cells at a
// look), and the fighters off the map.
void expect_lines(const Occupancy& index, const FreshCount& list, std::int32_t x0, std::int32_t x1,
                  std::int32_t y0, std::int32_t y1) {
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t cut = 0; cut <= 2; ++cut) {
            SCOPED_TRACE("row " + std::to_string(y) + " cut " + std::to_string(cut));
            EXPECT_EQ(collect([&](auto visit) { index.for_each_in_row(y, x0 + cut, x1 - 2 + cut, visit); }),
                      expected_line(list, x0 + cut, y, x1 - 2 + cut, y));
        }
    }
    for (std::int32_t x = x0; x <= x1; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        EXPECT_EQ(collect([&](auto visit) { index.for_each_in_column(x, y0, y1, visit); }),
                  expected_line(list, x, y0, x, y1));
    }
    const std::vector<Fighter>& fighters = list.fighters();
    std::vector<std::size_t> off_map;
    for (std::size_t slot = 0; slot < fighters.size(); ++slot) {
        if (!on_map(fighters[slot].x, fighters[slot].y)) off_map.push_back(slot);
    }
    EXPECT_EQ(collect([&](auto visit) { index.for_each_off_map(visit); }), off_map);
}

// Random steps (onto corpses, onto the living, off the map and back, in
// place) and deaths on a small patch at the map's corner, told to the index
// as the rules tell it, which must then answer as a fresh count of the list.
TEST(Occupancy, FollowsMovesAndDeathsAsTheListShowsThem) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        const auto coordinate = [&] { return static_cast<std::int32_t>(gen() % 7) - 2; };
        std::vector<Fighter> fighters;
        const std::size_t count = 6 + gen() % 30;
        for (std::size_t i = 0; i < count; ++i) {
            Fighter f = make(roach_template(), coordinate(), coordinate());
            if (gen() % 3 == 0) f.health = 0;
            fighters.push_back(f);
        }
        Occupancy index;
        index.build(fighters);
        ASSERT_TRUE(index.built_for(fighters.size()));
        for (int op = 0; op < 150; ++op) {
            const std::size_t slot = gen() % fighters.size();
            Fighter& f = fighters[slot];
            if (gen() % 6 == 0) {
                f.health = 0;
                index.died(slot);
            } else {
                // Mostly one step, sometimes a jump (a dead player's corpse
                // walks too).
                const bool jump = gen() % 4 == 0;
                const std::int32_t x = jump ? coordinate() : f.x + static_cast<std::int32_t>(gen() % 3) - 1;
                const std::int32_t y = jump ? coordinate() : f.y + static_cast<std::int32_t>(gen() % 3) - 1;
                f.x = x;
                f.y = y;
                index.moved(slot, x, y);
            }
            SCOPED_TRACE(op);
            const FreshCount list(fighters);
            for (std::int32_t y = -3; y <= 6; ++y) {
                for (std::int32_t x = -3; x <= 6; ++x) expect_cell(index, list, x, y);
            }
            expect_lines(index, list, -3, 6, -3, 6);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The first step of a shortest walk to a rope (or, at the bottom, the hoard).
std::optional<PlayerAction> toward_the_way_down(const Dungeon& dungeon) {
    const TileKind goal = dungeon.level_index + 1 < dungeon.levels.size() ? TileKind::Rope : TileKind::Hoard;
    return testing::step_toward(dungeon, goal);
}

// Living company on fighters' own cells and corpses around them, added by
// hand, so that cells hold several living fighters and corpses.
void crowd(Dungeon& dungeon, std::mt19937& gen) {
    const std::size_t original = dungeon.fighters.size();
    for (int i = 0; i < 40; ++i) {
        const Fighter near = dungeon.fighters[gen() % original];
        const bool alive = i % 3 == 0;
        const std::int32_t spread = alive ? 0 : 1;
        Fighter extra = make(roach_template(), near.x + static_cast<std::int32_t>(gen() % 3 - 1) * spread,
                             near.y + static_cast<std::int32_t>(gen() % 3 - 1) * spread);
        extra.id = dungeon.fighters.size();
        if (!alive) extra.health = 0;
        dungeon.fighters.push_back(extra);
        dungeon.behaviours.push_back(Behaviour{alive ? BehaviourKind::Wander : BehaviourKind::Idle});
    }
    dungeon.reindex();
}

struct RunCase {
    const char* name;
    bool delve;    // heads for every way down, then bumps upwards, dead or alive
    bool crowded;  // company added by hand on arrival at every level
};

class OccupancyInRuns : public ::testing::TestWithParam<RunCase> {};

// After every action, the cells of every fighter and their neighbours (and
// every so often whole stretches of rows and columns) answer as the list.
TEST_P(OccupancyInRuns, AnswersAsTheFighterList) {
    const RunCase& c = GetParam();
    std::uint64_t deaths = 0;
    std::uint64_t deepest = 0;
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(static_cast<std::uint32_t>(seed * 31));
        Dungeon dungeon = Dungeon::create(seed);
        std::uint64_t crowded_level = 99;
        for (int i = 0; i < 700; ++i) {
            if (c.crowded && crowded_level != dungeon.level_index) {
                crowded_level = dungeon.level_index;
                crowd(dungeon, gen);
            }
            PlayerAction action{static_cast<ActionKind>(gen() % 4)};
            if (dungeon.level_up_pending) {
                action = PlayerAction::level_up(static_cast<Stat>(gen() % 3));
            } else if (c.delve) {
                const bool bottom = dungeon.level_index + 1 == dungeon.levels.size();
                const auto way = bottom && dungeon.treasure_found() ? std::nullopt : toward_the_way_down(dungeon);
                action = way ? *way : PlayerAction::up();
            }
            std::size_t living_before = 0;
            for (const Fighter& f : dungeon.fighters) living_before += f.health > 0 ? 1 : 0;
            apply(dungeon, action);
            std::size_t living_after = 0;
            for (const Fighter& f : dungeon.fighters) living_after += f.health > 0 ? 1 : 0;
            if (living_after < living_before) deaths += living_before - living_after;
            deepest = std::max(deepest, dungeon.level_index);

            SCOPED_TRACE(i);
            const Occupancy& index = dungeon.current_level().occupants;
            ASSERT_TRUE(index.in_step_with(dungeon.fighters));
            const FreshCount list(dungeon.fighters);
            for (const Fighter& f : dungeon.fighters) {
                for (const auto& [dx, dy] : std::array<std::array<int, 2>, 5>{{{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}}) {
                    expect_cell(index, list, f.x + dx, f.y + dy);
                }
            }
            if (i % 50 == 0) {
                const Fighter& player = dungeon.player();
                expect_lines(index, list, player.x - 12, player.x + 12, player.y - 12, player.y + 12);
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    // The runs struck fighters down, so chains of corpses were kept, and the
    // delvers entered deeper levels, whose index was built on arrival.
    EXPECT_GT(deaths, 0u);
    if (c.delve) {
        EXPECT_GT(deepest, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, OccupancyInRuns,
                         ::testing::Values(RunCase{"random", false, false}, RunCase{"delving", true, false},
                                           RunCase{"crowded_random", false, true},
                                           RunCase{"crowded_delving", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace occupancy_test
}  // namespace tolvane::world
