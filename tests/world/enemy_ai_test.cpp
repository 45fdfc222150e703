/*
 * Checks single enemy turns by passing act, or wander directly, a fighter held outside the fighter
 * list. A Scene owns the room, the player, the generator, the log and the events, and context()
 * lends them to a turn for a given round. Seeds are chosen so that the first draws are known, and
 * comparing the generator with advanced(seed, n) checks how many draws a turn made. That count
 * matters because one draw more or less shifts the random results that follow.
 */
#include "world/enemy_ai.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>
#include <vector>

#include "world/scene.hpp"

namespace tolvane::world {
namespace enemy_ai_test {

using testing::advanced;
using testing::carve;
using testing::make;

// Draws of freshly seeded generators, from a separate PCG-XSH-RR computation:
//   seed 0: AND 3 -> 3 (up),    then d6 6
//   seed 1: AND 3 -> 2 (down),  then d6 3
//   seed 2: AND 3 -> 0 (right), then d6 6
//   seed 7: AND 3 -> 1 (left),  then d6 3
//   seed 6: mod 20 + 1 -> 17, then AND 3 -> 0 (right)
constexpr std::uint64_t kSeedUp = 0, kSeedDown = 1, kSeedRight = 2, kSeedLeft = 7;
constexpr std::uint64_t kSeedSeventeen = 6;

// One room, interior 10..17 by 10..14, walls around it. The fighter list
// holds the player in slot 0 and the acting enemy's placeholder in slot 1.
struct Scene {
    Level level;
    std::vector<Fighter> fighters;
    Rng rng;
    GameLog log;
    TurnEvents events;

    Scene(std::uint64_t seed, std::int32_t player_x, std::int32_t player_y) : rng(Rng::from_seed(seed)) {
        carve(level, Room{10, 10, 8, 5});
        fighters = {make(astronaut_template(), player_x, player_y, true), dummy_fighter()};
    }
    void set(std::int32_t x, std::int32_t y, TileKind kind) { level.tile_mut(x, y)->kind = kind; }
    // Turns change the scene's own generator, log and events, so the effects of successive
    // contexts add up. The final 1 is the acting enemy's slot, where the placeholder sits.
    TurnContext context(std::uint64_t round) { return TurnContext{fighters, level, rng, log, round, &events, 1}; }
    Fighter& player() { return fighters[0]; }
    // Tells whether an event of this type occurred at all, not how often or when. Scene does not
    // clear the list between turns, so separate cases need a fresh Scene.
    template <typename Event>
    bool reported() const {
        return std::any_of(events.begin(), events.end(),
                           [](const TurnEvent& e) { return std::holds_alternative<Event>(e); });
    }
};

// ------------------------------------------------------------------ Retaliate

TEST(Retaliate, WindsUpForOneRoundThenStrikesBack) {
    Scene scene(kSeedRight, 12, 12);  // d6 draws: 5 (the player's blow), then 6
    Fighter slime = make(slime_template(), 13, 12);
    Behaviour behaviour = slime_template().behaviour;

    // Round 10: the player strikes from the left, then the slime winds up.
    {
        // For the blow the roles swap: the player acts from outside the list, so slot 0 holds a
        // placeholder and slot 1 the slime. Sharing the scene's generator spends the 5 here and
        // leaves the 6 for the answer. Both fighters are copied back, or the slime's retaliation
        // would be lost.
        std::vector<Fighter> list{dummy_fighter(), slime};
        Fighter player = scene.player();
        auto ctx = TurnContext{list, scene.level, scene.rng, scene.log, 10};
        step(player, 1, 0, ctx);
        slime = list[1];
        scene.player() = player;
    }
    // The offset points from the victim to the attacker, the reverse of the blow: 12 - 13 = -1.
    // The slime's answer later leaves (1, 0) with the player in the same way.
    ASSERT_EQ(slime.retaliation, (std::pair{-1, 0}));
    const Rng after_blow = scene.rng;
    auto round10 = scene.context(10);
    act(slime, behaviour, round10);
    EXPECT_TRUE(behaviour.waiting);
    EXPECT_EQ(slime.x, 13);
    EXPECT_EQ(scene.rng, after_blow);  // winding up draws nothing

    // Round 11: the blow lands where the attacker stood.
    const auto health_before = scene.player().health;
    auto round11 = scene.context(11);
    act(slime, behaviour, round11);
    EXPECT_FALSE(behaviour.waiting);
    EXPECT_FALSE(slime.retaliation.has_value());
    EXPECT_EQ(scene.player().health, health_before - 2);  // Arm 12 vs Leg 10, roll 6
    EXPECT_EQ(scene.player().retaliation, (std::pair{1, 0}));
    EXPECT_EQ(slime.x, 13);
}

TEST(Retaliate, AFresherBlowRedirectsTheAnswer) {
    Scene scene(kSeedRight, 16, 16);  // the player is far off
    Fighter slime = make(slime_template(), 13, 12);
    Behaviour behaviour = slime_template().behaviour;
    slime.retaliation = std::pair{-1, 0};
    auto round10 = scene.context(10);
    act(slime, behaviour, round10);
    ASSERT_TRUE(behaviour.waiting);
    // Struck again from below on round 11 before its turn.
    slime.retaliation = std::pair{0, 1};
    auto round11 = scene.context(11);
    act(slime, behaviour, round11);
    // The direction is read when the slime answers, not fixed at the wind-up, so it goes down from
    // y 12 to 13 instead of left. Nobody stands there, and the answer becomes a plain step without
    // a draw.
    EXPECT_EQ(slime.x, 13);
    EXPECT_EQ(slime.y, 13);
    EXPECT_EQ(scene.rng, advanced(kSeedRight, 0));
}

// An unprovoked turn draws a divisor from 1 to 20, here 17, and wanders only if it divides the
// round: 34 and 17 pass, 35 leaves 1. The divisor costs one draw either way, and wandering adds a
// second for the direction.
TEST(Retaliate, UnprovokedMovesOnlyOnRoundsDividedByAFreshDraw) {
    struct Case {
        std::uint64_t round;
        bool wanders;
    };
    for (const Case c : {Case{34, true}, Case{35, false}, Case{17, true}}) {
        Scene scene(kSeedSeventeen, 16, 14);
        Fighter slime = make(slime_template(), 12, 12);
        Behaviour behaviour = slime_template().behaviour;
        auto ctx = scene.context(c.round);
        act(slime, behaviour, ctx);
        EXPECT_EQ(scene.rng, advanced(kSeedSeventeen, c.wanders ? 2 : 1)) << c.round;
        EXPECT_EQ(slime.x, c.wanders ? 13 : 12) << c.round;
        EXPECT_FALSE(behaviour.waiting);
    }
}

// ------------------------------------------------------------------ Hunt

TEST(Hunt, ChasesOnTwoRoundsOfFourWithinSight) {
    struct Case {
        std::int32_t dx, dy;
        std::uint64_t round;
        int draws;
        std::int32_t moved_x, moved_y;
    };
    // Within sight the chase runs when round AND 2 is 0, so on 4, 5, 8 and 9; on 6 and 7 the enemy
    // stands still without a draw. Gaps of 3 and 3 are sqrt(18) apart, beyond sight. Chase and
    // wander both go right in the first two groups, so the draw count, 0 or 1, tells them apart.
    const Case cases[] = {
        // Exactly at sight 4.0 on the player's row.
        {4, 0, 4, 0, 1, 0}, {4, 0, 5, 0, 1, 0}, {4, 0, 6, 0, 0, 0},
        {4, 0, 7, 0, 0, 0}, {4, 0, 8, 0, 1, 0}, {4, 0, 9, 0, 1, 0},
        // At about 4.24: out of sight, a wander (seed 2: right) on even rounds only.
        {3, 3, 4, 1, 1, 0}, {3, 3, 5, 0, 0, 0}, {3, 3, 6, 1, 1, 0}, {3, 3, 7, 0, 0, 0},
        // Diagonally adjacent: the vertical gap first.
        {1, 1, 4, 0, 0, 1}, {-1, -1, 8, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy << " round " << c.round);
        Scene scene(kSeedRight, 12 + c.dx, 12 + c.dy);
        Fighter rock_man = make(rock_man_template(), 12, 12);
        Behaviour behaviour = rock_man_template().behaviour;
        auto ctx = scene.context(c.round);
        act(rock_man, behaviour, ctx);
        EXPECT_EQ(scene.rng, advanced(kSeedRight, c.draws));
        EXPECT_EQ(rock_man.x, 12 + c.moved_x);
        EXPECT_EQ(rock_man.y, 12 + c.moved_y);
    }
}

// Rounds 4 and 5 are both chase rounds. The first turn closes the vertical gap without a draw,
// which puts the player one cell to the right and leaves the 5 for the blow: 5 / 6 + 1 = 1 damage
// in integer division.
TEST(Hunt, DiagonalNeighbourLinesUpThenStrikes) {
    Scene scene(kSeedRight, 14, 12);  // first d6: 5
    Fighter rock_man = make(rock_man_template(), 13, 11);
    Behaviour behaviour = rock_man_template().behaviour;
    auto round4 = scene.context(4);
    act(rock_man, behaviour, round4);
    EXPECT_EQ(rock_man.y, 12);
    EXPECT_EQ(scene.player().health, 5);
    auto round5 = scene.context(5);
    act(rock_man, behaviour, round5);
    EXPECT_EQ(rock_man.x, 13);  // struck instead of walking
    EXPECT_EQ(scene.player().health, 4);
    ASSERT_EQ(scene.log.entries.size(), 1u);
    EXPECT_EQ(scene.log.entries[0],
              (LogEntry{5, msg::Hit{1, 5, 10, 10, FighterKind::RockMan, FighterKind::Astronaut}}));
}

// ------------------------------------------------------------------ Beam

TEST(Beam, LinedUpItWaitsAndFiresEveryFourthRound) {
    // A new Scene for each round keeps damage and events from carrying over, so the outcome
    // depends on the round alone: fire on 4, 8 and 12, wait on the others.
    for (std::uint64_t round = 1; round <= 12; ++round) {
        Scene scene(kSeedRight, 13, 14);
        Fighter being = make(superior_metal_being_template(), 13, 11);
        Behaviour behaviour = superior_metal_being_template().behaviour;
        auto ctx = scene.context(round);
        act(being, behaviour, ctx);
        EXPECT_EQ(being.x, 13) << round;
        EXPECT_EQ(being.y, 11) << round;
        const bool fired = round % 4 == 0;
        EXPECT_EQ(scene.reported<event::BeamFired>(), fired) << round;
        EXPECT_EQ(scene.player().health < 5, fired) << round;  // the column beam reaches the player
        // Waiting is a step toward its own cell: the hop starts.
        EXPECT_EQ(scene.reported<event::Stepped>(), !fired) << round;
    }
}

TEST(Beam, KeepsItsDistance) {
    struct Case {
        const char* name;
        std::int32_t x, y, player_x, player_y, to_x, to_y;
    };
    // The being backs off along the axis with the smaller gap and, where a wall blocks that,
    // closes in along the other. From (13, 12) with the player at (14, 14) the gaps are 1 and 2,
    // so it moves to x 12. From the corner (10, 10) with the player at (11, 12), x 9 is wall, so
    // it goes down to y 11.
    const Case cases[] = {
        {"nearer across: backs away across", 13, 12, 14, 14, 12, 12},
        {"nearer along: backs away along", 13, 12, 15, 13, 13, 11},
        {"row-wise farther, vertical away", 10, 12, 13, 11, 10, 13},
        {"cornered, nearer across: closes in along", 10, 10, 11, 12, 10, 11},
        {"cornered, nearer along: closes in across", 10, 10, 12, 11, 11, 10},
    };
    for (const Case& c : cases) {
        Scene scene(kSeedRight, c.player_x, c.player_y);
        Fighter being = make(superior_metal_being_template(), c.x, c.y);
        Behaviour behaviour = superior_metal_being_template().behaviour;
        auto ctx = scene.context(5);
        act(being, behaviour, ctx);
        EXPECT_EQ(being.x, c.to_x) << c.name;
        EXPECT_EQ(being.y, c.to_y) << c.name;
        EXPECT_EQ(scene.rng, advanced(kSeedRight, 0)) << c.name;
    }
}

// ------------------------------------------------------------------ wander

TEST(Wander, WhereARandomStepMayGo) {
    enum Setup { Nothing, LivingEnemy, Corpse, OpenDoorUp, RopeRight, DoorBelow };
    struct Case {
        const char* name;
        std::uint64_t seed;
        std::int32_t x, y;
        Setup setup;
        bool steps;  // a step was made (the hop starts)
        std::int32_t to_x, to_y;
    };
    // Staying put comes in two forms. A wall still reports Stepped with the position unchanged,
    // while a living enemy, an open door, a rope or the bottom row cancels the step without that
    // event. The bottom row is y 14, and the last but one case enters it because y 15 holds a
    // door.
    const Case cases[] = {
        {"open floor", kSeedLeft, 12, 12, Nothing, true, 11, 12},
        {"living enemy on the target", kSeedRight, 12, 12, LivingEnemy, false, 12, 12},
        {"corpse on the target", kSeedRight, 12, 12, Corpse, true, 13, 12},
        {"wall: hop in place", kSeedUp, 12, 10, Nothing, true, 12, 10},
        {"open door stops it", kSeedUp, 12, 10, OpenDoorUp, false, 12, 10},
        {"rope stops it", kSeedRight, 12, 12, RopeRight, false, 12, 12},
        {"never onto the bottom row", kSeedDown, 12, 13, Nothing, false, 12, 13},
        {"bottom row above a door is fine", kSeedDown, 12, 13, DoorBelow, true, 12, 14},
        {"down in the middle of the room", kSeedDown, 12, 12, Nothing, true, 12, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.seed, 17, 14);
        if (c.setup == LivingEnemy || c.setup == Corpse) {
            Fighter other = make(slime_template(), 13, 12);
            if (c.setup == Corpse) other.health = 0;
            // The extra fighter lands in slot 2, so the player and the placeholder keep slots 0
            // and 1.
            scene.fighters.push_back(other);
        }
        if (c.setup == OpenDoorUp) scene.set(12, 9, TileKind::OpenDoor);
        if (c.setup == RopeRight) scene.set(13, 12, TileKind::Rope);
        if (c.setup == DoorBelow) scene.set(12, 15, TileKind::Door);
        Fighter roach = make(roach_template(), c.x, c.y);
        Behaviour behaviour = roach_template().behaviour;
        auto ctx = scene.context(3);
        act(roach, behaviour, ctx);
        // One draw in each case: a refused direction is not drawn again.
        EXPECT_EQ(scene.rng, advanced(c.seed, 1));
        EXPECT_EQ(scene.reported<event::Stepped>(), c.steps);
        EXPECT_EQ(roach.x, c.to_x);
        EXPECT_EQ(roach.y, c.to_y);
    }
}

TEST(Wander, StepsIntoThePlayerAndStrikes) {
    Scene scene(kSeedRight, 13, 12);  // right, then d6 6: 6 / 6 + 1 = 2 damage
    Fighter roach = make(roach_template(), 12, 12);
    auto ctx = scene.context(3);
    // The player is a target where another living enemy is an obstacle: the roach stays at x 12,
    // and the second draw is the d6 that takes health from 5 to 3.
    wander(roach, ctx);
    EXPECT_EQ(roach.x, 12);
    EXPECT_EQ(scene.player().health, 3);
    EXPECT_EQ(scene.rng, advanced(kSeedRight, 2));
}

TEST(Act, IdleAndPlayerDoNothing) {
    for (BehaviourKind kind : {BehaviourKind::Idle, BehaviourKind::Player}) {
        Scene scene(kSeedRight, 13, 12);
        Fighter fighter = make(roach_template(), 12, 12);
        Behaviour behaviour{kind};
        // Round 4 with the player adjacent is a turn on which a hunter would strike, so doing
        // nothing here comes from the behaviour kind and not from the round or the distance.
        auto ctx = scene.context(4);
        act(fighter, behaviour, ctx);
        EXPECT_EQ(scene.rng, advanced(kSeedRight, 0));
        EXPECT_TRUE(scene.events.empty());
    }
}

}  // namespace enemy_ai_test
}  // namespace tolvane::world
