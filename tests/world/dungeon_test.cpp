#include "world/dungeon.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "world/level_generation.hpp"
#include "world/player_actions.hpp"
#include "world/scene.hpp"

namespace tolvane::world {
namespace dungeon_test {

using testing::at;
using testing::carve;

// A level made of the start room alone (interior 60..67 by 61..65), the
// player's start cell (64, 63) and the given enemies.
Level start_room_level(std::vector<FighterTemplate> enemies) {
    Level level;
    carve(level, Room{60, 61, 8, 5});
    FighterTemplate player = at(astronaut_template(), 64, 63);
    player.tile = 3;
    level.spawns.push_back(player);
    for (auto& enemy : enemies) level.spawns.push_back(enemy);
    return level;
}

// A hand-made four-level dungeon, entered the way create enters a generated one.
Dungeon hand_dungeon(std::vector<Level> levels) {
    Dungeon dungeon;
    dungeon.seed = 99;
    dungeon.rng = Rng::from_seed(99);
    dungeon.levels = std::move(levels);
    dungeon.round = 1;
    dungeon.enter_level();
    return dungeon;
}

TEST(Dungeon, CreateEntersTheFirstLevel) {
    const Dungeon dungeon = Dungeon::create(12345);
    Rng expected_rng = Rng::from_seed(12345);
    const std::vector<Level> expected_levels = generate_levels(expected_rng);

    EXPECT_EQ(dungeon.seed, 12345u);
    EXPECT_EQ(dungeon.rng, expected_rng);
    EXPECT_EQ(dungeon.round, 1u);
    EXPECT_EQ(dungeon.level_index, 0u);
    EXPECT_TRUE(dungeon.just_arrived);
    EXPECT_FALSE(dungeon.level_up_pending);
    EXPECT_TRUE(dungeon.actions.empty());
    EXPECT_TRUE(dungeon.log.entries.empty());
    ASSERT_EQ(dungeon.levels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(dungeon.levels[i].same_state(expected_levels[i]));

    const auto& spawns = expected_levels[0].spawns;
    ASSERT_EQ(dungeon.fighters.size(), spawns.size());
    ASSERT_EQ(dungeon.behaviours.size(), spawns.size());
    const Fighter& player = dungeon.player();
    EXPECT_EQ(player.id, 0u);
    EXPECT_EQ(player.name, FighterName(FighterKind::Astronaut));
    EXPECT_EQ(std::pair(player.x, player.y), std::pair(64, 63));
    EXPECT_EQ(player.health, 5);
    EXPECT_EQ(player.arm, 10);
    EXPECT_EQ(player.leg, 10);
    EXPECT_EQ(player.finger, 10);
    EXPECT_EQ(player.training, Training{});
    EXPECT_EQ(dungeon.behaviours[0].kind, BehaviourKind::Player);
    for (std::size_t i = 1; i < spawns.size(); ++i) {
        EXPECT_EQ(dungeon.fighters[i].id, i);
        EXPECT_EQ(dungeon.fighters[i].name, spawns[i].name);
        EXPECT_EQ(dungeon.fighters[i].x, spawns[i].x);
        EXPECT_FALSE(dungeon.fighters[i].training.has_value());
        EXPECT_EQ(dungeon.behaviours[i], spawns[i].behaviour);
    }
}

TEST(Dungeon, AStepIntoAWallIsStillARound) {
    // A Rock Man three cells away chases on round 1 ((1 AND 2) = 0).
    std::vector<Level> levels(4, start_room_level({}));
    levels[0] = start_room_level({at(rock_man_template(), 64, 65)});
    Dungeon dungeon = hand_dungeon(std::move(levels));
    dungeon.current_level().tile_mut(64, 62)->kind = TileKind::Wall;
    dungeon.current_level().drop_loot(64, 63, 3);  // under the player: picked up though it stays

    TurnEvents events;
    dungeon.perform(PlayerAction::up(), &events);
    EXPECT_EQ(dungeon.player().y, 63);
    EXPECT_EQ(dungeon.player_treasure(), 3);
    EXPECT_EQ(dungeon.fighters[1].y, 64);  // the enemy phase ran
    EXPECT_EQ(dungeon.round, 2u);
    EXPECT_FALSE(dungeon.just_arrived);
    EXPECT_EQ(dungeon.actions, std::vector<PlayerAction>{PlayerAction::up()});
    // The player acted from slot 0, the Rock Man from slot 1 of 2; both
    // stepped up, from where they stood.
    EXPECT_EQ(events, (TurnEvents{event::Stepped{0, 2, 64, 63, 0, -1}, event::Stepped{1, 2, 64, 65, 0, -1}}));
}

TEST(Dungeon, TreasureRopeAndLevelUp) {
    std::vector<Level> levels(4, start_room_level({}));
    levels[0].tile_mut(65, 63)->kind = TileKind::Rope;
    levels[0].drop_loot(64, 62, 5);
    levels[1] = start_room_level({at(roach_template(), 61, 62), at(rock_man_template(), 67, 61)});
    Dungeon dungeon = hand_dungeon(std::move(levels));

    dungeon.perform(PlayerAction::level_up(Stat::Arm));  // nothing pending: a recorded no-op
    EXPECT_EQ(dungeon.player().arm, 10);
    EXPECT_EQ(dungeon.round, 1u);

    dungeon.perform(PlayerAction::up());
    EXPECT_EQ(dungeon.player_treasure(), 5);
    EXPECT_EQ(dungeon.current_level().loot_at(64, 62), Loot{});
    dungeon.perform(PlayerAction::down());
    dungeon.perform(PlayerAction::right());
    ASSERT_EQ(std::pair(dungeon.player().x, dungeon.player().y), std::pair(65, 63));

    EXPECT_EQ(dungeon.level_index, 0u) << "perform alone never climbs down";
    dungeon.descend();
    EXPECT_EQ(dungeon.level_index, 1u);
    EXPECT_TRUE(dungeon.level_up_pending);
    EXPECT_TRUE(dungeon.just_arrived);
    EXPECT_EQ(std::pair(dungeon.player().x, dungeon.player().y), std::pair(64, 63));
    EXPECT_EQ(dungeon.player_treasure(), 5);
    EXPECT_FLOAT_EQ(dungeon.player().training->leg, 3.0f / 50.0f);
    ASSERT_EQ(dungeon.fighters.size(), 3u);
    EXPECT_EQ(dungeon.fighters[0].id, 0u);
    EXPECT_EQ(dungeon.fighters[1].id, 1u);
    EXPECT_EQ(dungeon.fighters[1].name, FighterName(FighterKind::Roach));
    EXPECT_EQ(dungeon.fighters[2].id, 2u);
    EXPECT_EQ(dungeon.behaviours, (std::vector<Behaviour>{Behaviour{BehaviourKind::Player},
                                                           roach_template().behaviour,
                                                           rock_man_template().behaviour}));

    dungeon.perform(PlayerAction::level_up(Stat::Leg));
    EXPECT_EQ(dungeon.player().leg, 12);
    EXPECT_FALSE(dungeon.level_up_pending);
    dungeon.perform(PlayerAction::level_up(Stat::Leg));
    EXPECT_EQ(dungeon.player().leg, 12);
    EXPECT_EQ(dungeon.round, 4u);
    EXPECT_EQ(dungeon.actions.size(), 6u);
    // Not standing on a rope: no further descent.
    dungeon.descend();
    EXPECT_EQ(dungeon.level_index, 1u);
}

TEST(Dungeon, KilledOnTheRopeStillDescendsAndArrivesDead) {
    std::vector<Level> levels(4, start_room_level({}));
    levels[0] = start_room_level({at(rock_man_template(), 66, 63)});
    levels[0].tile_mut(65, 63)->kind = TileKind::Rope;
    levels[1] = start_room_level({at(slime_template(), 61, 62)});
    Dungeon dungeon = hand_dungeon(std::move(levels));
    dungeon.player().health = 1;

    // The Rock Man is beside the rope and chases on round 1; Arm 10 against
    // Leg 10 hits on every roll.
    dungeon.perform(PlayerAction::right());
    EXPECT_TRUE(dungeon.player_dead());
    EXPECT_EQ(dungeon.log.entries.back(), (LogEntry{1, msg::Incapacitated{FighterKind::Astronaut}}));

    dungeon.descend();
    EXPECT_EQ(dungeon.level_index, 1u);
    EXPECT_TRUE(dungeon.player_dead());
    ASSERT_EQ(dungeon.fighters.size(), 2u);
    EXPECT_EQ(dungeon.fighters[1].health, 4);
    EXPECT_EQ(std::pair(dungeon.fighters[1].x, dungeon.fighters[1].y), std::pair(61, 62));

    // A dead player's move is still a round: it walks, and the enemies act.
    const Rng before = dungeon.rng;
    dungeon.perform(PlayerAction::left());
    EXPECT_EQ(dungeon.player().x, 63);
    EXPECT_EQ(dungeon.round, 3u);
    EXPECT_NE(dungeon.rng, before);  // the unprovoked Slime drew
}

TEST(Dungeon, TreasureWrapsInsteadOfOverflowing) {
    std::vector<Level> levels(4, start_room_level({}));
    levels[0].drop_loot(64, 62, 5);
    Dungeon dungeon = hand_dungeon(std::move(levels));
    dungeon.player().treasure = INT32_MAX;
    dungeon.perform(PlayerAction::up());
    EXPECT_EQ(dungeon.player_treasure(), INT32_MIN + 4);
}

std::vector<PlayerAction> random_actions(std::uint32_t seed, std::size_t count) {
    // Test data only; the game's generator is not involved.
    std::mt19937 pick(seed);
    std::vector<PlayerAction> actions;
    for (std::size_t i = 0; i < count; ++i) {
        const auto r = pick() % 20;
        if (r < 19) {
            actions.push_back(PlayerAction{static_cast<ActionKind>(r % 4)});
        } else {
            actions.push_back(PlayerAction::level_up(static_cast<Stat>(pick() % 3)));
        }
    }
    return actions;
}

void play(Dungeon& dungeon, const std::vector<PlayerAction>& actions, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) apply(dungeon, actions[i]);
}

TEST(Dungeon, SameSeedAndActionsGiveTheSameDungeon) {
    // These random walks find the rope three times within 13 500 actions
    // (seed 52 also dies on the way), so descents, level-ups and moves after
    // death are replayed too. The golden runs cover long replays.
    for (std::uint64_t seed : {34ULL, 52ULL}) {
        const auto actions = random_actions(static_cast<std::uint32_t>(seed), 13500);
        Dungeon a = Dungeon::create(seed);
        Dungeon b = Dungeon::create(seed);
        play(a, actions, 0, actions.size());
        play(b, actions, 0, actions.size());
        EXPECT_TRUE(a.same_state(b)) << seed;
        EXPECT_EQ(a.actions, actions);
        EXPECT_EQ(a.level_index, 3u) << seed;
        EXPECT_GT(a.log.entries.size(), 0u) << seed;

        // One more round is told apart.
        b.perform(PlayerAction::up());
        EXPECT_FALSE(a.same_state(b)) << seed;
    }
}

TEST(Dungeon, ACopyContinuesLikeTheOriginalAndStaysIndependent) {
    const auto actions = random_actions(5, 2000);
    Dungeon original = Dungeon::create(31337);
    play(original, actions, 0, 1000);
    Dungeon copy = original;
    const Dungeon snapshot = original;

    play(copy, actions, 1000, actions.size());
    EXPECT_TRUE(original.same_state(snapshot));  // the copy shares nothing with it
    play(original, actions, 1000, actions.size());
    EXPECT_TRUE(original.same_state(copy));
    EXPECT_FALSE(original.same_state(snapshot));
}

}  // namespace dungeon_test
}  // namespace tolvane::world
