// The dungeon's turn, which looks fighters up by cell and lets the actor act
// in its slot, against the reference turn that scans the whole list with the
// actor moved out (reference_turn.cpp): the same runs must give the same
// dice, log, events and state after every action.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "world/reference_turn.hpp"
#include "world/scene.hpp"
#include "world/walk.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/rules.hpp"
#include "world/run_record.hpp"
#include "world/run_verification.hpp"

namespace tolvane::world {
namespace indexed_turn_test {

using testing::make;
using testing::step_toward;

PlayerAction random_move(std::mt19937& gen) { return PlayerAction{static_cast<ActionKind>(gen() % 4)}; }

enum class Player { Random, Delver, Lingerer };

// What the player does next: random moves with the odd level-up, or a bot
// that heads for every rope and the great treasure and then wanders on (or,
// lingering, bumps upwards for ever, dead or alive, as only a crafted record
// would).
PlayerAction next_action(const Dungeon& dungeon, Player player, std::mt19937& gen) {
    if (player == Player::Random) {
        if (gen() % 50 == 0) return PlayerAction::level_up(static_cast<Stat>(gen() % 3));
        return random_move(gen);
    }
    if (dungeon.level_up_pending) return PlayerAction::level_up(static_cast<Stat>(gen() % 3));
    const bool settled = player == Player::Lingerer && dungeon.level_index == 3;
    if (!settled && (player == Player::Lingerer || !dungeon.player_dead())) {
        const TileKind goal = dungeon.level_index == 3 ? TileKind::Hoard : TileKind::Rope;
        if (const auto step = step_toward(dungeon, goal)) return *step;
    }
    return player == Player::Lingerer ? PlayerAction::up() : random_move(gen);
}

// Hand-made company for the current level of both dungeons, so that cells
// hold several fighters: corpses (some with treasure) on cells where fighters
// stand and walk, and living wanderers on cells that already hold one.
void crowd(Dungeon& dungeon, std::uint32_t seed) {
    std::mt19937 gen(seed);
    const std::size_t original = dungeon.fighters.size();
    for (int i = 0; i < 60; ++i) {
        const Fighter& near = dungeon.fighters[gen() % original];
        const bool alive = i % 4 == 0;
        // Living company shares a fighter's own cell; corpses lie around it.
        const std::int32_t spread = alive ? 0 : 1;
        Fighter extra = make(roach_template(), near.x + static_cast<std::int32_t>(gen() % 3 - 1) * spread,
                             near.y + static_cast<std::int32_t>(gen() % 3 - 1) * spread);
        extra.id = dungeon.fighters.size();
        if (!alive) {
            extra.health = 0;
            extra.treasure = static_cast<std::int32_t>(gen() % 3);
        }
        dungeon.fighters.push_back(extra);
        dungeon.behaviours.push_back(Behaviour{alive ? BehaviourKind::Wander : BehaviourKind::Idle});
    }
}

void expect_same_queries(const Dungeon& expected, const Dungeon& actual) {
    ASSERT_EQ(expected.round, actual.round);
    ASSERT_EQ(expected.level_index, actual.level_index);
    ASSERT_EQ(expected.player_dead(), actual.player_dead());
    ASSERT_EQ(expected.treasure_found(), actual.treasure_found());
    ASSERT_EQ(expected.player_treasure(), actual.player_treasure());
    ASSERT_EQ(expected.just_arrived, actual.just_arrived);
    ASSERT_EQ(expected.level_up_pending, actual.level_up_pending);
    ASSERT_TRUE(expected.rng == actual.rng);
    ASSERT_EQ(expected.log.size(), actual.log.size());
}

struct RunCase {
    const char* name;
    Player player;
    std::size_t actions;
    bool crowded;  // company added by hand on arrival at every level
};

class IndexedTurn : public ::testing::TestWithParam<RunCase> {};

TEST_P(IndexedTurn, PlaysEveryRunAsTheFullScanDoes) {
    const RunCase& c = GetParam();
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(static_cast<std::uint32_t>(seed * 7919));
        Dungeon reference = Dungeon::create(seed);
        Dungeon indexed = Dungeon::create(seed);
        // Played as a replay plays: no events asked for, the log kept.
        Dungeon quiet = Dungeon::create(seed);
        std::uint64_t crowded_level = 99;
        TurnEvents reference_events;
        TurnEvents indexed_events;
        for (std::size_t i = 0; i < c.actions; ++i) {
            if (c.crowded && crowded_level != indexed.level_index) {
                crowded_level = indexed.level_index;
                crowd(reference, static_cast<std::uint32_t>(seed + crowded_level));
                crowd(indexed, static_cast<std::uint32_t>(seed + crowded_level));
                crowd(quiet, static_cast<std::uint32_t>(seed + crowded_level));
                indexed.reindex();
                quiet.reindex();
            }
            const PlayerAction action = next_action(indexed, c.player, gen);
            reference_events.clear();
            indexed_events.clear();
            reference::apply(reference, action, &reference_events);
            apply(indexed, action, &indexed_events);
            apply(quiet, action);
            SCOPED_TRACE(i);
            ASSERT_EQ(reference_events, indexed_events);
            expect_same_queries(reference, indexed);
            expect_same_queries(reference, quiet);
            if (::testing::Test::HasFatalFailure()) return;
            if (i % 256 == 255) {
                ASSERT_TRUE(reference.same_state(indexed));
                ASSERT_TRUE(reference.same_state(quiet));
            }
        }
        ASSERT_TRUE(reference.same_state(indexed));
        ASSERT_TRUE(reference.same_state(quiet));
        EXPECT_TRUE(reference.log.entries == quiet.log.entries);
        // The log's entries themselves, not only their number.
        ASSERT_EQ(reference.log.entries.size(), indexed.log.entries.size());
        EXPECT_TRUE(reference.log.entries == indexed.log.entries);
        if (!c.crowded) {
            // A replay that only counts the log makes no message and counts
            // as many, and verification reads the same record to the same end.
            const auto bytes = to_save_bytes(indexed);
            auto counted = from_save_bytes(bytes, LogMode::CountOnly);
            ASSERT_TRUE(counted.ok());
            EXPECT_EQ(counted->log.size(), reference.log.entries.size());
            EXPECT_TRUE(counted->rng == reference.rng);
            const RunVerdict verdict = verify_run(bytes);
            const VerifiedReplay replay = replay_and_verify(decode_save(bytes).value(), LogMode::CountOnly);
            EXPECT_EQ(verdict.outcome, replay.verdict.outcome);
            EXPECT_EQ(verdict.treasure, replay.verdict.treasure);
            EXPECT_EQ(verdict.round, replay.verdict.round);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, IndexedTurn,
                         ::testing::Values(RunCase{"random", Player::Random, 1500, false},
                                           RunCase{"delving", Player::Delver, 1500, false},
                                           RunCase{"lingering", Player::Lingerer, 1500, false},
                                           RunCase{"crowded_random", Player::Random, 800, true},
                                           RunCase{"crowded_lingering", Player::Lingerer, 800, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The actor's slot reads as the placeholder, which stands on (0, 0) with 1
// health and Leg 1: a Roach (Arm 10) stepping onto (0, 0) always hits it for
// at least 2, one die, and fells it (two log entries naming the Dummy), and
// stays where it is; nothing of the blow lasts.
TEST(IndexedTurnPlaceholder, AStepOntoTheCornerStrikesThePlaceholder) {
    Level level;
    Rng rng = Rng::from_seed(5);
    GameLog log;
    std::vector<Fighter> fighters{make(astronaut_template(), 5, 5, true), make(roach_template(), 1, 0)};
    level.occupants.build(fighters);
    const Rng before = rng;
    TurnContext context{fighters, level, rng, log, 3, nullptr, 1, &level.occupants};
    step(fighters[1], -1, 0, context);
    EXPECT_EQ(fighters[1].x, 1);
    EXPECT_EQ(fighters[1].y, 0);
    EXPECT_EQ(fighters[1].health, 3);
    EXPECT_FALSE(fighters[1].retaliation.has_value());
    Rng one_draw = before;
    one_draw.next_mod(6);
    EXPECT_TRUE(rng == one_draw);
    ASSERT_EQ(log.size(), 2u);
    const FighterName dummy(FighterKind::Dummy);
    const LogEntry first = log.entries[0];
    const LogEntry second = log.entries[1];
    const auto* hit = std::get_if<msg::Hit>(&first.message);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->target, dummy);
    EXPECT_GE(hit->damage, 2);
    const auto* felled = std::get_if<msg::Incapacitated>(&second.message);
    ASSERT_NE(felled, nullptr);
    EXPECT_EQ(felled->name, dummy);
}

}  // namespace indexed_turn_test
}  // namespace tolvane::world
