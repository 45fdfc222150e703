/*
 * Checks training and level-ups on single fighters, and strikes, steps and beams on hand-built
 * maps. Most map tests build a Scene from a chosen seed, put the targets into its list, keep the
 * acting fighter outside it and call one rule through the scene's context. They then read the
 * shared state back: generator, log, events, level and fighters. The generator is compared with
 * one advanced by a known number of draws, so a rule that rolls too often or too seldom fails.
 * Targets are added before the context is made and before references to them are taken, because
 * growing the vector could move them.
 */
#include "world/rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "world/scene.hpp"

namespace tolvane::world {
namespace rules_test {

using testing::advanced;
using testing::carve;
using testing::make;
using testing::set_tile;

// First d6 of a freshly seeded generator, worked out with a separate
// PCG-XSH-RR implementation: seed 1 -> 1, 0 -> 2, 5 -> 3, 4 -> 4, 2 -> 5, 3 -> 6.
constexpr std::uint64_t kSeedRollingFirst[7] = {0, 1, 0, 5, 4, 2, 3};
// Longer sequences from the same computation.
// seed 0: 2 6 6 1 4 2 1 5 3 3
// seed 3: 6 4 2 3 6 4 3 2 3 5
// seed 7: 6 3 2 1 1 4 3 5 6 1

// A room 10..17 by 10..14 with a fighter list whose slot 0 is the acting
// player's placeholder; the turn's events are kept.
struct Scene {
    Level level;
    // Slot 0 is taken from the start, so the first target a test pushes gets slot 1, the slot that
    // the expected Struck and Died events name.
    std::vector<Fighter> fighters{dummy_fighter()};
    Rng rng;
    GameLog log;
    TurnEvents events;
    // Log entries are stamped with this number, which is why the tests below expect time 7.
    std::uint64_t round = 7;

    explicit Scene(std::uint64_t seed) : rng(Rng::from_seed(seed)) { carve(level, Room{10, 10, 8, 5}); }
    // Hands out the scene's own members, so whatever a rule changes can be read from the scene
    // afterwards. The last two arguments are the event list and the actor's slot; a test can
    // overwrite either in the returned context.
    TurnContext context() { return TurnContext{fighters, level, rng, log, round, &events, 0}; }
};

// ------------------------------------------------------------------ training

struct TrainingCase {
    Stat stat;
    std::vector<int> events_per_point;  // event number at which 11, 12, ... is reached
};

// An event adds one over a divisor that grows with the stat, and a full 1 becomes a point. For
// Finger the divisor is (finger - 10) * 2 + 2, so the points take 2, 4, 6 and 8 events: 2, 6, 12,
// 20 in total. Leg starts at 1/50, yet its first point comes at event 51, not 50, because fifty
// rounded 32-bit additions stay just below 1. Wider floats or another order of additions could
// move these counts.
TEST(Training, ThirtyTwoBitCountsFromTen) {
    const TrainingCase cases[] = {
        {Stat::Arm, {10, 25, 45, 70}},
        {Stat::Leg, {51, 150, 299}},
        {Stat::Finger, {2, 6, 12, 20}},
    };
    for (const TrainingCase& c : cases) {
        Fighter player = make(astronaut_template(), 64, 63, true);
        GameLog log;
        std::vector<int> reached;
        std::int32_t before = 10;
        // The limit of 1000 ends the loop if a stat stops growing; the comparison of the collected
        // event numbers then reports the failure.
        for (int event = 1; reached.size() < c.events_per_point.size() && event <= 1000; ++event) {
            train(player, c.stat, log, static_cast<std::uint64_t>(event));
            const std::int32_t now = c.stat == Stat::Arm ? player.arm : c.stat == Stat::Leg ? player.leg : player.finger;
            if (now != before) {
                // One event may give one point at the most.
                EXPECT_EQ(now, before + 1);
                reached.push_back(event);
                before = now;
            }
        }
        EXPECT_EQ(reached, c.events_per_point) << stat_display_text(c.stat);
        // One StatTrained per point, stamped with the event's round.
        ASSERT_EQ(log.entries.size(), c.events_per_point.size());
        for (std::size_t i = 0; i < log.entries.size(); ++i) {
            // The event number was passed to train as the round, so the entry's time tells which
            // event brought the point.
            EXPECT_EQ(log.entries[i].time, static_cast<std::uint64_t>(c.events_per_point[i]));
            EXPECT_EQ(log.entries[i].message, Message(msg::StatTrained{c.stat, FighterKind::Astronaut}));
        }
    }
}

// 200 events of a kind would be plenty for a trainee: by the table above, Arm gains its fourth
// point at event 70 and Leg its second at 150. The slime must keep its template values and log
// nothing.
TEST(Training, FightersWithoutTrainingNeverGrow) {
    Fighter slime = make(slime_template(), 12, 12);
    GameLog log;
    for (int i = 0; i < 200; ++i) {
        train(slime, Stat::Arm, log, 1);
        train(slime, Stat::Leg, log, 1);
        train(slime, Stat::Finger, log, 1);
    }
    EXPECT_EQ(slime.arm, 12);
    EXPECT_EQ(slime.leg, 8);
    EXPECT_EQ(slime.finger, 1);
    EXPECT_TRUE(log.entries.empty());
}

// One over a zero divisor is infinite in floating point, and an infinite fraction would never be
// used up point by point. The event must therefore leave no trace: no point, no stored fraction
// and no log entry.
TEST(Training, AZeroDivisorBelowTenDoesNotHang) {
    Fighter player = make(astronaut_template(), 64, 63, true);
    player.finger = 9;  // (9 - 10) * 2 + 2 = 0
    GameLog log;
    train(player, Stat::Finger, log, 1);
    EXPECT_EQ(player.finger, 9);
    EXPECT_EQ(player.training->finger, 0.0f);
    EXPECT_TRUE(log.entries.empty());
}

// The last case passes a value outside the enum and expects it to count as Finger. Its row pins
// that fallback, so a rewrite that ignores unknown values would change the result.
TEST(LevelUp, AddsTwoToTheChosenStat) {
    struct Case {
        Stat stat;
        std::int32_t arm, leg, finger;
    };
    const Case cases[] = {{Stat::Arm, 12, 10, 10},
                          {Stat::Leg, 10, 12, 10},
                          {Stat::Finger, 10, 10, 12},
                          {static_cast<Stat>(7), 10, 10, 12}};
    for (const Case& c : cases) {
        Fighter player = make(astronaut_template(), 64, 63, true);
        apply_level_up(player, c.stat);
        EXPECT_EQ(player.arm, c.arm);
        EXPECT_EQ(player.leg, c.leg);
        EXPECT_EQ(player.finger, c.finger);
    }
}

// ------------------------------------------------------------------ strike

struct StrikeCase {
    // One exchange between two templates. The roll is not passed to strike; it picks a seed whose
    // first die shows that number.
    const char* name;
    FighterTemplate attacker;
    bool attacker_is_player;
    FighterTemplate target;
    bool target_is_player;
    std::int32_t roll;
    std::optional<std::int32_t> damage;  // nothing: a miss
};

// With need = target leg - attacker arm, a hit does (roll - need) / 6 + 1 damage in integer
// division. Player against slime: need = 8 - 10 = -2, so roll 3 gives 5 / 6 + 1 = 1 and roll 4
// gives 6 / 6 + 1 = 2. Metal being against player: need = 10 - 16 = -6, so roll 6 gives 12 / 6 + 1
// = 3. The two middle rock man rows pin the border between a miss and the weakest hit.
TEST(Strike, DamageExamples) {
    const auto player = astronaut_template();
    const StrikeCase cases[] = {
        {"player vs slime, roll 1", player, true, slime_template(), false, 1, 1},
        {"player vs slime, roll 3", player, true, slime_template(), false, 3, 1},
        {"player vs slime, roll 4", player, true, slime_template(), false, 4, 2},
        {"player vs slime, roll 6", player, true, slime_template(), false, 6, 2},
        {"roach vs player, roll 1", roach_template(), false, player, true, 1, 1},
        {"roach vs player, roll 5", roach_template(), false, player, true, 5, 1},
        {"roach vs player, roll 6", roach_template(), false, player, true, 6, 2},
        {"player vs rock man, roll 1", player, true, rock_man_template(), false, 1, std::nullopt},
        {"player vs rock man, roll 3", player, true, rock_man_template(), false, 3, std::nullopt},
        {"player vs rock man, roll 4", player, true, rock_man_template(), false, 4, 1},
        {"metal being vs player, roll 6", superior_metal_being_template(), false, player, true, 6, 3},
    };
    for (const StrikeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(kSeedRollingFirst[c.roll]);
        Fighter attacker = make(c.attacker, 12, 12, c.attacker_is_player);
        scene.fighters.push_back(make(c.target, 13, 12, c.target_is_player));
        // Valid as long as nothing more is pushed into the list, since a reallocation would leave
        // it dangling.
        Fighter& target = scene.fighters[1];
        auto context = scene.context();
        strike(target, attacker, context);

        // Hit or miss, a strike uses exactly one die.
        EXPECT_EQ(scene.rng, advanced(kSeedRollingFirst[c.roll], 1));
        ASSERT_EQ(scene.log.entries.size(), 1u);
        EXPECT_EQ(scene.log.entries[0].time, 7u);
        if (c.damage) {
            EXPECT_EQ(scene.log.entries[0].message,
                      Message(msg::Hit{*c.damage, c.roll, attacker.arm, target.leg, attacker.name, target.name}));
            EXPECT_EQ(target.health, c.target.health - *c.damage);
            EXPECT_EQ(scene.events, (TurnEvents{event::Struck{1, *c.damage, true}}));
        } else {
            EXPECT_EQ(scene.log.entries[0].message,
                      Message(msg::Miss{c.roll, attacker.arm, target.leg, attacker.name, target.name}));
            EXPECT_EQ(target.health, c.target.health);
            // A miss is reported too, with damage 0 and the hit flag false, so whoever reads the
            // events can tell it from a hit.
            EXPECT_EQ(scene.events, (TurnEvents{event::Struck{1, 0, false}}));
        }
    }
}

// Need is 15 - 10 = 5, so the roll of 5 just hits for 0 / 6 + 1 = 1 and takes the last point of
// health.
TEST(Strike, IncapacitationLogsAfterTheHitAndDropsCarriedTreasure) {
    Scene scene(kSeedRollingFirst[5]);
    scene.level.drop_loot(13, 12, 5);
    Fighter attacker = make(astronaut_template(), 12, 12, true);
    scene.fighters.push_back(make(superior_metal_being_template(), 13, 12));
    Fighter& being = scene.fighters[1];
    being.health = 1;
    auto context = scene.context();
    strike(being, attacker, context);

    EXPECT_EQ(being.health, 0);
    // Struck comes before Died, the same order as the two log entries.
    EXPECT_EQ(scene.events, (TurnEvents{event::Struck{1, 1, true}, event::Died{1}}));
    ASSERT_EQ(scene.log.entries.size(), 2u);
    EXPECT_EQ(scene.log.entries[0].message,
              Message(msg::Hit{1, 5, 10, 15, FighterKind::Astronaut, FighterKind::SuperiorMetalBeing}));
    EXPECT_EQ(scene.log.entries[1], (LogEntry{7, msg::Incapacitated{FighterKind::SuperiorMetalBeing}}));
    // The carried 6 is added to the 5 already lying there instead of replacing it.
    EXPECT_EQ(scene.level.loot_at(13, 12), (Loot{1, 11}));
    EXPECT_EQ(being.treasure, 6);  // the carried amount is not cleared
}

// A target at x -1 stands on no cell, so its treasure has nowhere to go, while the hit and the
// incapacitation are still logged. The whole loot array is compared because an index worked out
// from such a position could land on some unrelated cell.
TEST(Strike, TargetOffTheMapDropsNothing) {
    Scene scene(kSeedRollingFirst[6]);
    Fighter attacker = make(astronaut_template(), 0, 0, true);
    Fighter being = make(superior_metal_being_template(), -1, 0);
    being.health = 1;
    const auto loot_before = scene.level.loot;
    auto context = scene.context();
    strike(being, attacker, context);
    EXPECT_EQ(being.health, 0);
    EXPECT_EQ(scene.log.entries.size(), 2u);
    EXPECT_EQ(scene.level.loot, loot_before);
}

// ------------------------------------------------------------------ step

TEST(Step, StrikesTheLivingOnTheTargetAndStays) {
    // Seed 0 rolls 2 then 6: one die per living fighter on the cell, in list order.
    Scene scene(0);
    // The order of these pushes fixes which fighter gets which die: the slime in slot 1 the 2, the
    // roach in slot 3 the 6. The corpse between them must not use one up.
    scene.fighters.push_back(make(slime_template(), 13, 12));
    Fighter corpse = make(roach_template(), 13, 12);
    corpse.health = 0;
    scene.fighters.push_back(corpse);
    scene.fighters.push_back(make(roach_template(), 13, 12));
    Fighter player = make(astronaut_template(), 12, 12, true);
    auto context = scene.context();
    step(player, 1, 0, context);

    EXPECT_EQ(scene.rng, advanced(0, 2));
    EXPECT_EQ(player.x, 12);  // a strike never walks
    EXPECT_EQ(scene.fighters[1].health, 3);  // slime: roll 2 vs need -2 -> 1 damage
    // Retaliation is the direction from the target back to its attacker, the reverse of the step:
    // the player struck toward (1, 0), so the slime remembers (-1, 0).
    EXPECT_EQ(scene.fighters[1].retaliation, (std::pair{-1, 0}));
    EXPECT_FALSE(scene.fighters[2].retaliation.has_value());
    EXPECT_EQ(scene.fighters[3].health, 2);  // roach: roll 6 vs need 3 -> 1 damage
    EXPECT_EQ(scene.fighters[3].retaliation, (std::pair{-1, 0}));
    // Two strikes, two Arm training events.
    EXPECT_FLOAT_EQ(player.training->arm, 0.2f);
    EXPECT_FLOAT_EQ(player.training->leg, 0.0f);
    EXPECT_EQ(scene.log.entries.size(), 2u);
}

// Health 0 means that a fighter no longer blocks: the step passes over the corpse without a die or
// a log entry, and the walk earns one Leg event.
TEST(Step, WalksOntoACorpseAndTrainsLeg) {
    Scene scene(0);
    Fighter corpse = make(slime_template(), 12, 11);
    corpse.health = 0;
    scene.fighters.push_back(corpse);
    Fighter player = make(astronaut_template(), 12, 12, true);
    auto context = scene.context();
    step(player, 0, -1, context);

    EXPECT_EQ(scene.rng, advanced(0, 0));
    EXPECT_EQ(player.x, 12);
    EXPECT_EQ(player.y, 11);
    EXPECT_FLOAT_EQ(player.training->leg, 1.0f / 50.0f);
    EXPECT_TRUE(scene.log.entries.empty());
}

// A wall and a closed door both keep the player in place, but the door opens and the step is spent
// on it. Neither needs a die, so the generator still equals a freshly seeded one.
TEST(Step, WallAndDoorBlockWithoutDiceButStartTheHop) {
    for (TileKind kind : {TileKind::Wall, TileKind::Door}) {
        Scene scene(0);
        Fighter player = make(astronaut_template(), 10, 12, true);
        set_tile(scene.level, 9, 12, kind);
        auto context = scene.context();
        step(player, -1, 0, context);

        EXPECT_EQ(scene.rng, advanced(0, 0));
        EXPECT_EQ(player.x, 10);
        // The hop is shown from the start cell, toward the blocked one.
        const event::Stepped hop{0, 1, 10, 12, -1, 0};
        const TurnEvents expected =
            kind == TileKind::Door ? TurnEvents{event::DoorOpened{9, 12, false}, hop} : TurnEvents{hop};
        EXPECT_EQ(scene.events, expected);
        EXPECT_TRUE(scene.log.entries.empty());
        EXPECT_EQ(scene.level.tile_at(9, 12).kind, kind == TileKind::Door ? TileKind::OpenDoor : TileKind::Wall);
        // Through the opened door on the next turn.
        if (kind == TileKind::Door) {
            step(player, -1, 0, context);
            EXPECT_EQ(player.x, 9);
        }
    }
}

// One attempt at a lock. It opens when roll + finger reaches the lock's number, so the threshold
// in the names is lock - finger.
struct LockCase {
    const char* name;
    std::uint64_t seed;
    std::uint32_t lock;
    std::int32_t finger;
    std::int32_t roll;
    bool opens;
};

// Lock 17 against finger 10 needs a 7, which no die shows, yet the die is still rolled. Lock 8
// gives the threshold -2; the tile stores the number unsigned, so the difference has to be taken
// in signed arithmetic, or 8 - 10 would wrap to a huge value and the door would stay shut.
TEST(Step, LockedDoors) {
    const LockCase cases[] = {
        {"impossible lock still rolls a 6", kSeedRollingFirst[6], 17, 10, 6, false},
        {"threshold 6 with a 6 opens", kSeedRollingFirst[6], 16, 10, 6, true},
        {"threshold 5 with a 4 fails", kSeedRollingFirst[4], 15, 10, 4, false},
        {"threshold 1 with a 1 opens", kSeedRollingFirst[1], 11, 10, 1, true},
        {"negative threshold opens", kSeedRollingFirst[1], 8, 10, 1, true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.seed);
        set_tile(scene.level, 12, 9, TileKind::LockedDoor, c.lock);
        Fighter player = make(astronaut_template(), 12, 10, true);
        player.finger = c.finger;
        auto context = scene.context();
        step(player, 0, -1, context);

        EXPECT_EQ(scene.rng, advanced(c.seed, 1));
        EXPECT_EQ(player.y, 10);  // unlocking takes the turn
        const auto lock = static_cast<std::int32_t>(c.lock);
        ASSERT_EQ(scene.log.entries.size(), 1u);
        if (c.opens) {
            EXPECT_EQ(scene.log.entries[0].message, Message(msg::DoorUnlocked{lock, c.roll, c.finger}));
            EXPECT_EQ(scene.level.tile_at(12, 9).kind, TileKind::OpenDoor);
            // At finger 10 the divisor is 2, so one opened lock is worth half a point. A failed
            // attempt earns nothing.
            EXPECT_FLOAT_EQ(player.training->finger, 0.5f);
            EXPECT_EQ(scene.events.front(), TurnEvent(event::DoorOpened{12, 9, true}));
        } else {
            EXPECT_EQ(scene.log.entries[0].message, Message(msg::UnlockFailed{lock, c.roll, c.finger}));
            // The lock keeps its number after a failure, so a later attempt faces the same
            // threshold.
            EXPECT_EQ(scene.level.tile_at(12, 9), (Tile{TileKind::LockedDoor, c.lock}));
            EXPECT_FLOAT_EQ(player.training->finger, 0.0f);
            EXPECT_EQ(scene.events, (TurnEvents{event::Stepped{0, 1, 12, 10, 0, -1}}));
        }
    }
}

TEST(Step, StrikeDiceComeBeforeTheLockDie) {
    // A living fighter standing in a locked doorway: its strike takes the
    // first die (6), the lock the second (4: 4 + 10 >= 14 opens).
    Scene scene(3);
    set_tile(scene.level, 12, 9, TileKind::LockedDoor, 14);
    scene.fighters.push_back(make(roach_template(), 12, 9));
    Fighter player = make(astronaut_template(), 12, 10, true);
    auto context = scene.context();
    step(player, 0, -1, context);

    ASSERT_EQ(scene.log.entries.size(), 2u);
    EXPECT_EQ(scene.log.entries[0].message,
              Message(msg::Hit{1, 6, 10, 13, FighterKind::Astronaut, FighterKind::Roach}));
    EXPECT_EQ(scene.log.entries[1].message, Message(msg::DoorUnlocked{14, 4, 10}));
    // Although the roach was struck and the lock opened in the same step, the player still does
    // not enter the doorway.
    EXPECT_EQ(player.y, 10);
}

// The acting roach lives outside the list and a placeholder holds its slot. That is why the (0, 0)
// step finds nobody to strike on the roach's own cell. The other roaches stand in rows 11 and 13,
// clear of its path along row 12.
TEST(Step, ReportsTheActorsSlotTheListLengthAndTheDirection) {
    Scene scene(0);
    // The placeholder of an enemy acting from slot 3 of 6.
    scene.fighters.assign({make(astronaut_template(), 64, 63, true), make(slime_template(), 11, 11),
                           make(slime_template(), 11, 13), dummy_fighter(), make(roach_template(), 16, 13),
                           make(roach_template(), 16, 11)});
    Fighter roach = make(roach_template(), 14, 12);
    auto context = scene.context();
    context.actor_slot = 3;
    step(roach, 1, 0, context);
    EXPECT_EQ(roach.x, 15);
    // A step toward its own cell stays put and is still reported.
    step(roach, 0, 0, context);
    EXPECT_EQ(roach.x, 15);
    EXPECT_EQ(scene.events, (TurnEvents{event::Stepped{3, 6, 14, 12, 1, 0}, event::Stepped{3, 6, 15, 12, 0, 0}}));
}

// ------------------------------------------------------------------ beams

TEST(FireBeams, CrossExtentsSegmentsAndStrikes) {
    // Room 10..17 x 10..14; the being at (11, 12) sees walls at x 9 and 18,
    // so L = -2, R = 7, M = 2. Column 13 has a wall at y 11, so the vertical
    // extent is U = -1, D = 3, although the being's own column is open to y 10.
    Scene scene(7);  // rolls 6 3 2 1 ...
    set_tile(scene.level, 13, 11, TileKind::Wall);
    Fighter above = make(roach_template(), 11, 10);    // in the column but above U: spared
    Fighter below = make(roach_template(), 11, 14);    // y + D = 15: struck
    Fighter in_row = make(slime_template(), 16, 12);   // struck
    Fighter corpse = make(superior_metal_being_template(), 15, 12);
    corpse.health = 0;                                 // struck again
    Fighter off_cross = make(roach_template(), 12, 13);  // spared
    // List positions decide both the dice order and the slots in the events: above is 1, below 2,
    // in_row 3, corpse 4 and off_cross 5.
    scene.fighters = {make(astronaut_template(), 11, 10, true), above, below, in_row, corpse, off_cross};
    scene.fighters[0].x = 17;
    scene.fighters[0].y = 14;  // the player, outside the cross
    Fighter being = make(superior_metal_being_template(), 11, 12);
    auto context = scene.context();
    fire_beams(being, context);

    // The beam first, then each strike in list order; the corpse is
    // incapacitated again.
    EXPECT_EQ(scene.events, (TurnEvents{event::BeamFired{0, -2, 7, -1, 3}, event::Struck{2, 2, true},
                                        event::Struck{3, 2, true}, event::Struck{4, 1, true}, event::Died{4}}));

    // Three strikes in list order: below (6), in_row (3), corpse (2).
    EXPECT_EQ(scene.rng, advanced(7, 3));
    EXPECT_EQ(scene.fighters[1].health, 3);
    EXPECT_EQ(scene.fighters[2].health, 1);  // need 13 - 16 = -3, roll 6 -> 9 / 6 + 1 = 2 damage
    EXPECT_EQ(scene.fighters[3].health, 2);  // need -8, roll 3 -> 11 / 6 + 1 = 2 damage
    EXPECT_EQ(scene.fighters[5].health, 3);
    // A beam leaves no direction to strike back in, unlike the strike of a step.
    EXPECT_FALSE(scene.fighters[3].retaliation.has_value());
    const std::vector<LogEntry> log{
        {7, msg::Hit{2, 6, 16, 13, FighterKind::SuperiorMetalBeing, FighterKind::Roach}},
        {7, msg::Hit{2, 3, 16, 8, FighterKind::SuperiorMetalBeing, FighterKind::Slime}},
        {7, msg::Hit{1, 2, 16, 15, FighterKind::SuperiorMetalBeing, FighterKind::SuperiorMetalBeing}},
        {7, msg::Incapacitated{FighterKind::SuperiorMetalBeing}},
    };
    EXPECT_EQ(std::vector<LogEntry>(scene.log.entries.begin(), scene.log.entries.end()), log);
    EXPECT_EQ(scene.level.loot_at(15, 12), (Loot{1, 6}));  // the corpse drops its treasure again
    EXPECT_TRUE(being.training == std::nullopt);
}

// Integer division in C++ drops the fraction toward zero. A shift or a floor would give -3,
// measure the next column and miss the door.
TEST(FireBeams, MiddleColumnRoundsTowardZero) {
    // At (16, 12): L = -7, R = 2, M = -5 / 2 = -2 (not -3), so the vertical
    // extent is measured in column 14, where a door at y 13 ends it at D = 1
    // (column 13 would reach D = 2).
    Scene scene(0);
    set_tile(scene.level, 14, 13, TileKind::Door);
    Fighter being = make(superior_metal_being_template(), 16, 12);
    auto context = scene.context();
    fire_beams(being, context);
    // Upward the beam ends at the room's wall in row 9, and 9 - 12 = -3. The event is reported
    // even when the beam strikes nobody.
    EXPECT_EQ(scene.events, (TurnEvents{event::BeamFired{0, -7, 2, -3, 1}}));
    EXPECT_EQ(scene.rng, advanced(0, 0));  // nobody in the cross: no dice
}

TEST(FireBeams, EveryStrikeIsReported) {
    Scene scene(0);  // rolls 2 6
    scene.fighters.push_back(make(slime_template(), 13, 12));
    Fighter being = make(superior_metal_being_template(), 11, 12);
    auto context = scene.context();
    fire_beams(being, context);
    fire_beams(being, context);
    // Need 8 - 16 = -8: roll 2 -> 10 / 6 + 1 = 2 damage, roll 6 -> 14 / 6 + 1 = 3 (health 4 -> 2 -> 0).
    EXPECT_EQ(scene.fighters[1].health, 0);
    const event::BeamFired cross{0, -2, 7, -3, 3};
    EXPECT_EQ(scene.events, (TurnEvents{cross, event::Struck{1, 2, true}, cross, event::Struck{1, 3, true},
                                        event::Died{1}}));
}

// The targets sit on the last cells inside the cross: (127, 7) is at offset 122, one short of R.
// The roach at (6, 127) is one column beside the beam and must keep its health, so two dice are
// rolled, not three.
TEST(FireBeams, ALineWithoutWallsEndsAtTheMapEdge) {
    // Nothing blocks on an all-Rock map: the row ends at x -1 and 128
    // (L = -6, R = 123), M = 58, and column 63 ends at y -1 and 128, so the
    // cross reaches the last cells of the map.
    Level open_map;
    std::vector<Fighter> fighters{dummy_fighter(), make(roach_template(), 127, 7), make(roach_template(), 5, 127),
                                  make(roach_template(), 6, 127)};
    Rng rng = Rng::from_seed(0);
    GameLog log;
    // The event list and the actor's slot are left at their defaults here.
    TurnContext context{fighters, open_map, rng, log, 4};
    Fighter being = make(superior_metal_being_template(), 5, 7);
    fire_beams(being, context);
    EXPECT_EQ(rng, advanced(0, 2));
    EXPECT_LT(fighters[1].health, 3);
    EXPECT_LT(fighters[2].health, 3);
    EXPECT_EQ(fighters[3].health, 3);
}

TEST(Events, NoListNoEvents) {
    // A replay passes no list: the same strike changes the same state.
    Scene with(kSeedRollingFirst[4]);
    Scene without(kSeedRollingFirst[4]);
    for (Scene* scene : {&with, &without}) {
        scene->fighters.push_back(make(slime_template(), 13, 12));
        auto context = scene->context();
        // The context points at the scene's list by default, so the pointer has to be cleared for
        // this run. Everything else is the same in both.
        if (scene == &without) context.events = nullptr;
        Fighter attacker = make(astronaut_template(), 12, 12, true);
        step(attacker, 1, 0, context);
    }
    EXPECT_EQ(with.events.size(), 2u);  // the strike, then the hop
    EXPECT_TRUE(without.events.empty());
    EXPECT_TRUE(with.fighters[1].same_state(without.fighters[1]));
    EXPECT_EQ(with.rng, without.rng);
    EXPECT_EQ(with.log, without.log);
}

}  // namespace rules_test
}  // namespace tolvane::world
