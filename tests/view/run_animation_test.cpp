/*
 * Checks how RunAnimation turns a dungeon's events into what is drawn: hops, hit markers, beams,
 * opening doors and the cell the sight is taken from. Each test first calls reset, which sizes the
 * fighter poses to the dungeon's list. After that absorb starts animations from events, advance
 * lets time run, and follow starts over when the level or the run has changed. Fighter poses are
 * found by slot, and slot 0 is the player.
 */
#include "view/run_animation.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::view {
namespace run_animation_test {

using world::Dungeon;
using world::Fighter;
using world::PlayerAction;
using world::TileKind;
namespace event = world::event;

// A dungeon of hand-made fighters on a generated first level.
Dungeon dungeon_with(std::size_t fighters) {
    // A fixed seed gives the same level on every run. The resize keeps the first fighters and
    // fills any new slots with defaults, and it has to come before the animation's reset.
    Dungeon dungeon = Dungeon::create(20261215);
    dungeon.fighters.resize(fighters);
    return dungeon;
}

TEST(RunAnimation, StepsStartTheHopStaggeredBySlotAndTurnTheFighter) {
    Dungeon dungeon = dungeon_with(6);
    RunAnimation animation;
    animation.reset(dungeon);
    // Turned left beforehand, so that the step to the right has something to change.
    animation.fighter(3).facing_left = true;
    // A step carries its slot, the number of fighters, the cell it left and the direction. The
    // timer is slot / count + 1, so slot 3 of 6 starts at 1.5 and later slots land later. Only the
    // horizontal direction turns a fighter.
    animation.absorb({event::Stepped{0, 6, 64, 63, 0, -1}, event::Stepped{3, 6, 14, 12, 1, 0},
                      event::Stepped{5, 6, 20, 21, -1, 0}});
    EXPECT_EQ(animation.fighter(0).move_timer, 1.0f);
    EXPECT_EQ(animation.fighter(0).from_x, 64);
    EXPECT_EQ(animation.fighter(0).from_y, 63);
    EXPECT_FALSE(animation.fighter(0).facing_left) << "an upward step keeps the facing";
    EXPECT_EQ(animation.fighter(3).move_timer, 1.5f);
    EXPECT_EQ(animation.fighter(3).from_x, 14);
    EXPECT_FALSE(animation.fighter(3).facing_left);
    EXPECT_EQ(animation.fighter(5).move_timer, 5.0f / 6.0f + 1.0f);
    EXPECT_TRUE(animation.fighter(5).facing_left);
    EXPECT_TRUE(animation.player_moving());
    // An empty list (only hand-built scenes have one) hops at 1.
    animation.absorb({event::Stepped{1, 0, 0, 0, 0, 0}});
    // A count of 0 must not be divided by, so the stagger is left out.
    EXPECT_EQ(animation.fighter(1).move_timer, 1.0f);
}

TEST(RunAnimation, StrikesLeaveOneMarkerPerPointOfDamageOrOneMiss) {
    Dungeon dungeon = dungeon_with(2);
    RunAnimation animation;
    animation.reset(dungeon);
    for (const std::int32_t damage : {1, 2, 3}) {
        SCOPED_TRACE(damage);
        // Effects pile up on a fighter, so the markers of the previous round have to go first.
        animation.fighter(1).effects.clear();
        animation.absorb({event::Struck{1, damage, true}});
        std::vector<Effect> expected;
        for (std::int32_t k = 0; k < damage; ++k) {
            // Markers are 20 apart and centred on 6: one point sits at 6, two at -4 and 16, three
            // at -14, 6 and 26.
            expected.push_back(Effect{0.0, 0, 16 - 10 * damage + 20 * k, 0.75f, 1.0f, 34, true});
        }
        EXPECT_EQ(animation.fighter(1).effects, expected);
    }
    animation.fighter(1).effects.clear();
    animation.absorb({event::Struck{1, 0, false}});
    // A miss leaves a single marker in the same middle place, with tile 33 in place of 34.
    EXPECT_EQ(animation.fighter(1).effects, (std::vector<Effect>{Effect{0.0, 0, 6, 0.75f, 1.0f, 33, true}}));
    EXPECT_TRUE(animation.fighter(0).effects.empty());
}

TEST(RunAnimation, ABeamIsItsRowThenItsColumnOnTheActor) {
    Dungeon dungeon = dungeon_with(3);
    RunAnimation animation;
    animation.reset(dungeon);
    // Both ranges include their ends: -7 to 2 is ten pieces along the row and -3 to 1 is five
    // along the column. Offset 0 is in both, so two pieces lie on the actor's own cell.
    animation.absorb({event::BeamFired{2, -7, 2, -3, 1}, event::Struck{1, 1, true}});
    std::vector<Effect> expected;
    for (std::int32_t k = -7; k <= 2; ++k) expected.push_back(Effect{0.0, 64 * k, 0, 0.2f, 1.0f, 32, false});
    for (std::int32_t k = -3; k <= 1; ++k) expected.push_back(Effect{90.0, 0, 64 * k, 0.2f, 1.0f, 32, false});
    EXPECT_EQ(animation.fighter(2).effects, expected);
    // The strike in the same batch lands on its own target and adds nothing to the beam's actor.
    EXPECT_EQ(animation.fighter(1).effects.size(), 1u);
}

TEST(RunAnimation, OpenedDoorsAnimateAndDeathsShowNothingNew) {
    Dungeon dungeon = dungeon_with(2);
    RunAnimation animation;
    animation.reset(dungeon);
    animation.absorb({event::DoorOpened{10, 20, false}, event::DoorOpened{3, 4, true}, event::Died{1}});
    // The flag that differs between the two doors makes no difference to the animation: both start
    // at the full 0.066.
    EXPECT_EQ(animation.level().door_animations,
              (DoorAnimations{{{10u, 20u}, 0.066f}, {{3u, 4u}, 0.066f}}));
    EXPECT_EQ(animation.fighter(1), VisualState{});
}

TEST(RunAnimation, ANewLevelKeepsOnlyThePlayersPoseAndStartsTheSceneAtTheStartCell) {
    Dungeon dungeon = Dungeon::create(20261215);
    RunAnimation animation;
    animation.reset(dungeon);
    EXPECT_EQ(animation.level().observer_x, dungeon.current_level().spawns.front().x);
    EXPECT_EQ(animation.level().observer_y, dungeon.current_level().spawns.front().y);
    animation.fighter(0).facing_left = true;
    animation.fighter(0).effects.push_back(Effect{});
    animation.fighter(1).facing_left = true;
    // Moves the observer to a default fighter's cell. The 0 checked after the next follow shows
    // that the scene was left alone.
    animation.observe(Fighter{});
    animation.level().start_door_animation(1, 1);

    // A move on the same level is followed without a reset.
    dungeon.perform(PlayerAction::up());
    animation.follow(dungeon);
    EXPECT_TRUE(animation.fighter(1).facing_left);
    EXPECT_EQ(animation.level().observer_x, 0);

    const Fighter& player = dungeon.player();
    // The descent is made from a rope, and the move above may have changed the player's cell, so
    // the tile under the current position is altered.
    dungeon.current_level().tile_mut(player.x, player.y)->kind = TileKind::Rope;
    dungeon.descend();
    // If the descent had not happened, follow would have no new level to react to.
    ASSERT_EQ(dungeon.level_index, 1u);
    animation.follow(dungeon);
    EXPECT_TRUE(animation.fighter(0).facing_left);
    EXPECT_EQ(animation.fighter(0).effects.size(), 1u);
    ASSERT_EQ(animation.fighters().size(), dungeon.fighters.size());
    // Slot 0 is left out because the player's facing and effect carry over. Slot 1 was turned left
    // earlier and must be back to its defaults.
    for (std::size_t i = 1; i < dungeon.fighters.size(); ++i) EXPECT_EQ(animation.fighter(i), VisualState{}) << i;
    EXPECT_TRUE(animation.level().door_animations.empty());
    EXPECT_EQ(animation.level().observer_x, dungeon.current_level().spawns.front().x);
    EXPECT_EQ(animation.level().observer_y, dungeon.current_level().spawns.front().y);

    // A different run starts everything over.
    animation.follow(Dungeon::create(7));
    // Here even the player's pose is dropped, unlike on a change of level.
    EXPECT_EQ(animation.fighter(0), VisualState{});
}

TEST(RunAnimation, AResetSeesFromWhereThePlayerStands) {
    // After a load or a seek the player stands anywhere: the sight is taken
    // from that cell, not from the level's start cell, and no old sight is kept.
    Dungeon dungeon = Dungeon::create(20261215);
    RunAnimation animation;
    animation.reset(dungeon);
    // A planted entry that the second reset has to clear.
    animation.level().sight_cache[SightKey{}] = {true};
    const std::int32_t start_x = dungeon.current_level().spawns.front().x;
    const std::int32_t start_y = dungeon.current_level().spawns.front().y;
    // Moved straight to another cell, without a step event, so only reset can bring the observer
    // along.
    dungeon.player().x = start_x + 3;
    dungeon.player().y = start_y - 2;
    animation.reset(dungeon);
    EXPECT_EQ(animation.level().observer_x, start_x + 3);
    EXPECT_EQ(animation.level().observer_y, start_y - 2);
    EXPECT_TRUE(animation.level().sight_cache.empty());

    // Without fighters (only hand-built dungeons lack them) the start cell stands in.
    dungeon.fighters.clear();
    animation.reset(dungeon);
    EXPECT_EQ(animation.level().observer_x, start_x);
    EXPECT_EQ(animation.level().observer_y, start_y);
}

TEST(RunAnimation, AdvanceAgesDoorsAndAnimatesEveryFighter) {
    Dungeon dungeon = Dungeon::create(20261215);
    RunAnimation animation;
    animation.reset(dungeon);
    animation.level().start_door_animation(5, 5);
    const Fighter& player = dungeon.player();
    // The step starts one cell to the left and ends where the player already stands. Slot 0 gets
    // no stagger, so its timer is 1.
    animation.absorb({event::Stepped{0, dungeon.fighters.size(), player.x - 1, player.y, 1, 0}});
    animation.advance(dungeon, 0.03f);
    EXPECT_EQ(animation.level().door_animations.at({5u, 5u}), 0.066f - 0.03f);
    EXPECT_TRUE(animation.player_moving());
    EXPECT_NE(animation.fighter(0).offset_x, 0) << "the player is drawn between the two cells";
    // A full second outlasts both the door's remaining 0.036 and the hop, so the player must come
    // to rest exactly on the cell.
    animation.advance(dungeon, 1.0f);
    EXPECT_TRUE(animation.level().door_animations.empty());
    EXPECT_FALSE(animation.player_moving());
    EXPECT_EQ(animation.fighter(0).offset_x, 0);
}

}  // namespace run_animation_test
}  // namespace tolvane::view
