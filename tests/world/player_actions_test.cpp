/*
 * Pins down which actions are allowed in a given state, that applying a move plays the turn and
 * then takes the rope down, and that collecting events leaves the run unchanged. Dungeons come
 * from one seed, so two of them start alike and a difference at the end can only come from how
 * they were driven.
 */
#include "world/player_actions.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace tolvane::world {
namespace player_actions_test {

constexpr std::uint64_t kSeed = 20261215;

TEST(ActionAllowed, WhatThePlayerMayDoNow) {
    enum Setup { Standing, OnRope, LevelUpPending, Incapacitated, IncapacitatedLevelUpPending };
    struct Case {
        const char* name;
        Setup setup;
        bool move;
        bool level_up;
    };
    // A pending level-up outranks health: it shuts out moves yet admits a stat choice even at
    // health 0.
    const Case cases[] = {
        {"standing", Standing, true, false},
        {"on the rope", OnRope, false, false},
        {"level-up pending", LevelUpPending, false, true},
        {"incapacitated", Incapacitated, false, false},
        {"incapacitated with a level-up pending", IncapacitatedLevelUpPending, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the setups overwrite a tile, the flag or the health.
        Dungeon dungeon = Dungeon::create(kSeed);
        Fighter& player = dungeon.player();
        if (c.setup == OnRope) dungeon.current_level().tile_mut(player.x, player.y)->kind = TileKind::Rope;
        if (c.setup == LevelUpPending || c.setup == IncapacitatedLevelUpPending) dungeon.level_up_pending = true;
        if (c.setup == Incapacitated || c.setup == IncapacitatedLevelUpPending) player.health = 0;
        for (const PlayerAction move :
             {PlayerAction::up(), PlayerAction::down(), PlayerAction::left(), PlayerAction::right()}) {
            EXPECT_EQ(action_allowed(dungeon, move), c.move);
        }
        for (const Stat stat : {Stat::Arm, Stat::Leg, Stat::Finger}) {
            EXPECT_EQ(action_allowed(dungeon, PlayerAction::level_up(stat)), c.level_up);
        }
    }
}

TEST(Apply, PerformsTheTurnThenClimbsDownTheRope) {
    Dungeon dungeon = Dungeon::create(kSeed);
    const Fighter& player = dungeon.player();
    // Copied before the turn, since player is a reference and the event names the cell that was
    // left.
    const std::int32_t x = player.x;
    const std::int32_t y = player.y;
    dungeon.current_level().tile_mut(x + 1, y)->kind = TileKind::Rope;
    // Copied once the rope is laid but before the turn, so both runs share map and random state.
    Dungeon performed = dungeon;

    TurnEvents events;
    apply(dungeon, PlayerAction::right(), &events);
    EXPECT_EQ(dungeon.level_index, 1u);
    EXPECT_TRUE(dungeon.level_up_pending);
    EXPECT_EQ(dungeon.actions, std::vector<PlayerAction>{PlayerAction::right()});
    ASSERT_FALSE(events.empty());
    // The fighter count comes from the copy, still on the first level; dungeon has already
    // descended.
    EXPECT_EQ(events.front(), TurnEvent(event::Stepped{0, performed.fighters.size(), x, y, 1, 0}));

    // perform alone leaves the player on the rope; the descent is what apply adds.
    performed.perform(PlayerAction::right());
    EXPECT_EQ(performed.level_index, 0u);
    performed.descend();
    EXPECT_TRUE(performed.same_state(dungeon));
}

TEST(Apply, RecordingEventsChangesNothingInTheRun) {
    std::mt19937 pick(7);
    std::vector<PlayerAction> actions;
    for (int i = 0; i < 1500; ++i) {
        // Of the ten values, 0 to 8 become moves by r % 4 (7 gives kind 3) and 9 a level-up, drawn
        // without regard to whether one is pending.
        const auto r = pick() % 10;
        actions.push_back(r < 9 ? PlayerAction{static_cast<ActionKind>(r % 4)}
                                : PlayerAction::level_up(static_cast<Stat>(pick() % 3)));
    }
    Dungeon shown = Dungeon::create(kSeed);
    Dungeon replayed = Dungeon::create(kSeed);
    TurnEvents events;
    std::size_t recorded = 0;
    for (const PlayerAction& action : actions) {
        // Emptied first so that size() counts this action alone.
        events.clear();
        apply(shown, action, &events);
        recorded += events.size();
    }
    apply_all(replayed, actions);
    EXPECT_GT(recorded, actions.size()) << "every move reports at least the player's step";
    EXPECT_TRUE(shown.same_state(replayed));
}

}  // namespace player_actions_test
}  // namespace tolvane::world
