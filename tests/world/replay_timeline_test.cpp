#include "world/replay_timeline.hpp"
#include "world/player_actions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "world/run_record.hpp"

namespace tolvane::world {
namespace replay_timeline_test {

// The reference: a plain replay of the first n actions from the seed.
Dungeon replayed(const DungeonSave& save, std::size_t n) {
    DungeonSave first = save;
    first.actions.resize(n);
    return replay_save(first);
}

// The first step of a shortest walk to the rope (or the Hoard at the bottom),
// through doors; nullopt when there is none.
std::optional<PlayerAction> step_down(const Dungeon& dungeon) {
    const Level& level = dungeon.current_level();
    const TileKind goal = dungeon.level_index == 3 ? TileKind::Hoard : TileKind::Rope;
    constexpr std::array<std::array<int, 2>, 4> kDirs = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    std::vector<int> via(kLevelCells, -1);
    std::deque<std::array<int, 2>> queue;
    via[Level::index(dungeon.player().x, dungeon.player().y)] = 4;
    queue.push_back({dungeon.player().x, dungeon.player().y});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int first = via[Level::index(x, y)];
        if (first != 4 && level.tile_at(x, y).kind == goal) return PlayerAction{static_cast<ActionKind>(first)};
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDirs[d][0], ny = y + kDirs[d][1];
            if (!Level::inside(nx, ny) || via[Level::index(nx, ny)] != -1) continue;
            const TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == TileKind::Rock || kind == TileKind::Wall) continue;
            via[Level::index(nx, ny)] = first == 4 ? d : first;
            queue.push_back({nx, ny});
        }
    }
    return std::nullopt;
}

// A player who makes for the rope of every level, trying locked doors on the
// way, with random moves and level-up choices mixed in; after death or at the
// bottom it wanders on, as only a crafted record can. Such runs open doors,
// pick up treasure, descend, fight and die: every kind of change a keyframe
// must bring back.
DungeonSave delving_record(std::uint64_t seed, std::size_t count) {
    std::mt19937 gen(static_cast<std::uint32_t>(seed));
    Dungeon dungeon = Dungeon::create(seed);
    while (dungeon.actions.size() < count) {
        PlayerAction action{static_cast<ActionKind>(gen() % 4)};
        if (dungeon.level_up_pending || gen() % 60 == 0) {
            action = PlayerAction::level_up(static_cast<Stat>(gen() % 3));
        } else if (gen() % 4 != 0) {
            if (const auto step = step_down(dungeon)) action = *step;
        }
        apply(dungeon, action);
    }
    return DungeonSave{version_banner(), seed, dungeon.actions};
}

struct RecordCase {
    std::uint64_t seed;
    std::size_t actions;
    std::size_t keyframe_every;
};

// Seeks to random positions, forwards and backwards, with steps in between,
// and checks every stop against the plain replay.
TEST(ReplayTimeline, EveryPositionEqualsTheReplayOfThatManyActions) {
    const RecordCase cases[] = {
        {3, 1500, 64},
        {8, 1200, 1},    // a keyframe at every action
        {21, 2500, 500},
        {1234567, 900, ReplayTimeline::kDefaultKeyframeEvery},  // one keyframe for the whole run
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed << ", keyframe every " << c.keyframe_every);
        const DungeonSave save = delving_record(c.seed, c.actions);
        // The run must reach past the first level for the test to mean much.
        ASSERT_GE(replayed(save, save.actions.size()).level_index, 1u);

        ReplayTimeline timeline(save, c.keyframe_every);
        ASSERT_EQ(timeline.action_count(), save.actions.size());
        EXPECT_EQ(timeline.position(), 0u);
        EXPECT_TRUE(timeline.dungeon().same_state(replayed(save, 0)));

        std::mt19937 pick(static_cast<std::uint32_t>(c.seed));
        for (int i = 0; i < 12; ++i) {
            const std::size_t target = pick() % (save.actions.size() + 1);
            timeline.seek(target);
            ASSERT_EQ(timeline.position(), target);
            ASSERT_TRUE(timeline.dungeon().same_state(replayed(save, target))) << "seek to " << target;
            if (target > 0) {
                timeline.step_back();
                ASSERT_TRUE(timeline.dungeon().same_state(replayed(save, target - 1))) << "back from " << target;
            }
            timeline.step_forward();
            timeline.step_forward();
            const std::size_t after = std::min(target + 1, save.actions.size());
            ASSERT_EQ(timeline.position(), after);
            ASSERT_TRUE(timeline.dungeon().same_state(replayed(save, after))) << "forward to " << after;
        }

        timeline.seek(save.actions.size() + 10);
        EXPECT_EQ(timeline.position(), save.actions.size());
        EXPECT_TRUE(timeline.dungeon().same_state(replayed(save, save.actions.size())));
        timeline.step_back();
        EXPECT_TRUE(timeline.dungeon().same_state(replayed(save, save.actions.size() - 1)));
        timeline.seek(0);
        timeline.step_back();
        EXPECT_EQ(timeline.position(), 0u);
        EXPECT_TRUE(timeline.dungeon().same_state(replayed(save, 0)));
    }
}

// Walking the whole run backwards one action at a time crosses every
// keyframe from above: each restore must give back exactly its position.
TEST(ReplayTimeline, StepsBackThroughTheWholeRun) {
    const DungeonSave save = delving_record(5, 240);
    ReplayTimeline timeline(save, 16);
    timeline.seek(save.actions.size());
    for (std::size_t n = save.actions.size(); n-- > 0;) {
        timeline.step_back();
        ASSERT_EQ(timeline.position(), n);
        ASSERT_TRUE(timeline.dungeon().same_state(replayed(save, n))) << n;
    }
}

TEST(ReplayTimeline, AnEmptyRecordStandsAtTheStart) {
    const DungeonSave save{version_banner(), 77, {}};
    ReplayTimeline timeline(save);
    EXPECT_EQ(timeline.action_count(), 0u);
    timeline.step_forward();
    timeline.step_back();
    EXPECT_EQ(timeline.position(), 0u);
    EXPECT_TRUE(timeline.dungeon().same_state(Dungeon::create(77)));
}

}  // namespace replay_timeline_test
}  // namespace tolvane::world
