/*
 * Tests the byte form of a recorded run and the replay that turns it back into a dungeon. A record
 * holds a length-prefixed banner, the seed, the number of actions and the actions; the dungeon
 * itself is rebuilt by playing them again from the seed. The first tests pin the bytes, the
 * accepted integer forms and the error texts, and check that several decoding paths agree. The
 * later ones play a dungeon, write it, load it and compare state and bytes. A descent is not an
 * action of its own, so a played dungeon has to descend where a replay would.
 */
#include "world/run_record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "world/player_actions.hpp"
#include "world/run_verification.hpp"
#include "world/walk.hpp"

namespace tolvane::world {
namespace run_record_test {

using Bytes = std::vector<std::uint8_t>;
using testing::step_toward;

// Written out instead of taken from version_banner(), so a change of the version or the line's
// layout shows up here as a failure.
const std::string kBanner = "\r\ntolvane version: 1.0.0\r\n";

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Banner length and banner, as this version writes them.
Bytes banner_bytes() {
    Bytes out(kBanner.begin(), kBanner.end());
    // The length 26 is below 251 and fits in a single byte, with no marker in front of it.
    out.insert(out.begin(), static_cast<std::uint8_t>(kBanner.size()));
    return out;
}

// The example run: seed 12 345 678, then Up, LevelUp(Leg), Right.
const Bytes kExample = concat({banner_bytes(), {0xFC, 0x4E, 0x61, 0xBC, 0x00}, {0x03}, {0x00, 0x04, 0x01, 0x03}});

TEST(RunRecord, VersionBannerIsTheTwentySixByteLine) {
    EXPECT_EQ(version_banner(), kBanner);
    EXPECT_EQ(version_banner().size(), 26u);
}

// Where the 37 bytes come from: 1 for the banner's length, 26 for the banner, 5 for the seed, 1
// for the count and 4 for the actions. The seed is 0xBC614E, written as the marker FC and then the
// low byte first: 4E 61 BC 00. Up is 00, LevelUp is 04 followed by the stat 01, and Right is 03.
TEST(RunRecord, WorkedExampleEncodesToThirtySevenBytes) {
    const DungeonSave save{version_banner(), 12345678,
                           {PlayerAction::up(), PlayerAction::level_up(Stat::Leg), PlayerAction::right()}};
    const Bytes bytes = encode_save(save);
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(bytes, kExample);
    EXPECT_EQ(bytes.front(), 0x1A);
    EXPECT_EQ((Bytes{bytes[1], bytes[2]}), (Bytes{0x0D, 0x0A}));
    EXPECT_EQ((Bytes{bytes[25], bytes[26]}), (Bytes{0x0D, 0x0A}));

    auto decoded = decode_save(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded.value(), save);

    // The dungeon that played those actions writes the same bytes.
    Dungeon dungeon = Dungeon::create(12345678);
    // Up, a level-up with nothing pending and Right all enter the action list, whatever they
    // achieve in the dungeon.
    for (const PlayerAction& action : save.actions) dungeon.perform(action);
    EXPECT_EQ(to_save_bytes(dungeon), kExample);
}

// Values up to 250 are their own byte. Above that a marker byte is followed by 2, 4 or 8 bytes, so
// the widths are 1, 3, 5 and 9. The cases sit on both sides of the borders between them.
TEST(RunRecord, SeedTakesOneThreeFiveOrNineBytes) {
    const std::array<std::pair<std::uint64_t, std::size_t>, 6> cases = {{
        {250, 1}, {251, 3}, {65535, 3}, {65536, 5}, {4294967295ULL, 5}, {4294967296ULL, 9}}};
    for (const auto& [seed, width] : cases) {
        const Bytes bytes = encode_save(DungeonSave{version_banner(), seed, {}});
        // Length byte, banner, seed and a one-byte count of zero; for seed 251 that is 1 + 26 + 3
        // + 1 = 31.
        EXPECT_EQ(bytes.size(), 1 + 26 + width + 1) << seed;
        auto decoded = decode_save(bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->seed, seed);
    }
}

// The encoder writes the shortest form of a number, but the decoder must also take the longer
// ones, so decoding and encoding again need not give the same bytes.
TEST(RunRecord, LongerIntegerFormsAndOtherBannersDecode) {
    const std::string old_banner = "\r\ntolvane version: 0.9.3\r\n";
    const Bytes old_banner_bytes = concat({{0x1A}, Bytes(old_banner.begin(), old_banner.end())});
    struct Case {
        const char* name;
        Bytes bytes;
        DungeonSave expected;
    };
    // In the first case each number is wider than it needs to be: FB 1A 00 is the banner length
    // 26, FB 02 00 the count 2, FC 04 00 00 00 the LevelUp tag 4 with the stat FB 02 00, which is
    // Finger, and FB 01 00 the Down tag 1.
    const std::vector<Case> cases = {
        {"long forms",
         concat({{0xFB, 0x1A, 0x00}, Bytes(kBanner.begin(), kBanner.end()),
                 {0xFD, 0x4E, 0x61, 0xBC, 0x00, 0x00, 0x00, 0x00, 0x00},
                 {0xFB, 0x02, 0x00},
                 {0xFC, 0x04, 0x00, 0x00, 0x00, 0xFB, 0x02, 0x00}, {0xFB, 0x01, 0x00}}),
         {kBanner, 12345678, {PlayerAction::level_up(Stat::Finger), PlayerAction::down()}}},
        {"count zero in a long form", concat({banner_bytes(), {0x07}, {0xFB, 0x00, 0x00}}), {kBanner, 7, {}}},
        {"empty banner", Bytes{0x00, 0x07, 0x01, 0x02}, {"", 7, {PlayerAction::left()}}},
        {"older version", concat({old_banner_bytes, {0x07, 0x01, 0x02}}), {old_banner, 7, {PlayerAction::left()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_save(c.bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded.value(), c.expected);
        // Replays that read the actions straight from the bytes read the same.
        auto streamed = from_save_bytes(c.bytes);
        ASSERT_TRUE(streamed) << streamed.error();
        EXPECT_EQ(streamed->seed, c.expected.seed);
        EXPECT_EQ(streamed->actions, c.expected.actions);
        auto verified = replay_and_verify(std::span<const std::uint8_t>(c.bytes), LogMode::Keep);
        ASSERT_TRUE(verified) << verified.error();
        EXPECT_TRUE(verified->dungeon.same_state(streamed.value()));
    }

    // The banner is dropped: an old record replays exactly like a current one.
    auto old = from_save_bytes(cases[3].bytes);
    auto current = from_save_bytes(encode_save(DungeonSave{kBanner, 7, {PlayerAction::left()}}));
    ASSERT_TRUE(old && current);
    EXPECT_TRUE(old->same_state(current.value()));
}

// Each broken record goes through four readers: decode_save, from_save_bytes, verify_run and
// replay_and_verify. They must give the same text, because the last two read the actions while
// they replay and so could meet an error at another point.
TEST(RunRecord, EveryDecodingErrorIsReported) {
    const std::string end = "unexpected end of input";
    const std::string remaining = "Slice had bytes remaining after deserialization";
    const std::string u128 = "Invalid value (u128 range): you may have a version or configuration disagreement?";
    const std::string big_u32 = "Invalid u32 4294967296: you may have a version disagreement?";
    const Bytes head = concat({banner_bytes(), {0x07}});  // banner and seed 7
    // The marker FD and eight bytes, low byte first, spell 2^32: one more than a u32 can hold. The
    // tag must be refused for its range, not cut down to 0, which would be a valid action.
    const Bytes tag_2_32 = {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes bytes;
        std::string expected;  // the description, or a part of it
        // True when the whole text must match; false when finding the expected part in it is
        // enough.
        bool exact;
    };
    // The huge count is 2^64 - 1 and must end in the plain end-of-input error, so memory cannot be
    // set aside from the count before the actions are read. In the last case the count says 100
    // but two tags follow; the second, 7, is met before the input runs out and decides the error.
    const std::vector<Case> cases = {
        {"empty input", {}, end, true},
        {"banner runs past the end", {0x1A, 0x0D, 0x0A}, end, true},
        {"banner length cut short", {0xFB, 0x1A}, end, true},
        {"banner not UTF-8", {0x02, 0xC3, 0x28, 0x07, 0x00}, "UTF-8", false},
        {"banner length 0xFE", {0xFE, 0x00}, u128, true},
        {"banner length 0xFF", {0xFF, 0x00}, "reserved", false},
        {"seed missing", banner_bytes(), end, true},
        {"seed cut short", concat({banner_bytes(), {0xFC, 0x4E, 0x61}}), end, true},
        {"seed 0xFE", concat({banner_bytes(), {0xFE, 0x00}}), u128, true},
        {"seed 0xFF", concat({banner_bytes(), {0xFF}}), "reserved", false},
        {"count missing", head, end, true},
        {"count one past the actions", concat({head, {0x03, 0x00, 0x01}}), end, true},
        {"huge count, no actions", concat({head, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}), end,
         true},
        {"count 0xFE", concat({head, {0xFE}}), u128, true},
        {"action tag 5", concat({head, {0x02, 0x00, 0x05}}), "variant index 0 <= i < 5", false},
        {"action tag 250", concat({head, {0x01, 0xFA}}), "variant index 0 <= i < 5", false},
        {"action tag 2^32", concat({head, {0x01}, tag_2_32}), big_u32, true},
        {"action tag 0xFE", concat({head, {0x01, 0xFE}}), u128, true},
        {"stat tag 3", concat({head, {0x01, 0x04, 0x03}}), "variant index 0 <= i < 3", false},
        {"stat tag 2^32", concat({head, {0x01, 0x04}, tag_2_32}), big_u32, true},
        {"stat tag missing", concat({head, {0x01, 0x04}}), end, true},
        {"one byte after the last action", concat({head, {0x01, 0x00, 0x00}}), remaining, true},
        {"bytes after an empty list", concat({head, {0x00, 0x00}}), remaining, true},
        // The first error met is the one reported, even when the count could
        // never have been satisfied.
        {"bad tag before the end", concat({head, {0x64, 0x00, 0x07}}), "variant index 0 <= i < 5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = decode_save(c.bytes);
        ASSERT_FALSE(decoded);
        if (c.exact) {
            EXPECT_EQ(decoded.error(), c.expected);
        } else {
            EXPECT_NE(decoded.error().find(c.expected), std::string::npos) << decoded.error();
            // A partial match could hide a reader that merely ran out of bytes, so that error is
            // ruled out here.
            EXPECT_NE(decoded.error(), end);
        }
        // The full path reports the same description and builds no dungeon.
        auto loaded = from_save_bytes(c.bytes);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), decoded.error());
        // So do verification and the tool's replay, which read the bytes as
        // they replay.
        const RunVerdict verdict = verify_run(c.bytes);
        EXPECT_EQ(verdict.outcome, RunOutcome::Undecodable);
        EXPECT_EQ(verdict.error, decoded.error());
        auto verified = replay_and_verify(std::span<const std::uint8_t>(c.bytes), LogMode::CountOnly);
        ASSERT_FALSE(verified);
        EXPECT_EQ(verified.error(), decoded.error());
    }
    // The invalid tag names the offending value.
    auto tag = decode_save(concat({head, {0x01, 0x07}}));
    ASSERT_FALSE(tag);
    EXPECT_NE(tag.error().find('7'), std::string::npos) << tag.error();
}

// The count comes before the actions, which is what makes a cut visible: after it the reader knows
// that three actions must follow. Lengths 0 to 36 are tried, so cuts fall inside the banner, the
// seed and the two-byte LevelUp as well.
TEST(RunRecord, NoPrefixOfARecordDecodes) {
    // A truncated record must fail, never load as a shorter run.
    for (std::size_t length = 0; length < kExample.size(); ++length) {
        const Bytes prefix(kExample.begin(), kExample.begin() + static_cast<std::ptrdiff_t>(length));
        auto decoded = decode_save(prefix);
        ASSERT_FALSE(decoded) << length;
        EXPECT_EQ(decoded.error(), "unexpected end of input") << length;
    }
}

// With no actions the record is the banner, the seed and a zero count: 987654321 is 0x3ADE68B1,
// written low byte first after FC. Loading it plays nothing and must give the freshly created
// dungeon.
TEST(RunRecord, FreshDungeonRoundTrips) {
    const Dungeon fresh = Dungeon::create(987654321);
    const Bytes bytes = to_save_bytes(fresh);
    EXPECT_EQ(bytes, concat({banner_bytes(), {0xFC, 0xB1, 0x68, 0xDE, 0x3A}, {0x00}}));
    auto loaded = from_save_bytes(bytes);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(loaded->same_state(fresh));
    EXPECT_TRUE(loaded->actions.empty());
    EXPECT_EQ(loaded->round, 1u);
    EXPECT_EQ(loaded->level_index, 0u);
}

// Random movement and level-ups, performed the way a replay performs them.
std::vector<PlayerAction> random_actions(std::uint32_t seed, std::size_t count) {
    std::mt19937 gen(seed);
    std::vector<PlayerAction> actions;
    for (std::size_t i = 0; i < count; ++i) {
        // Of the 23 values, 0 to 19 give the four moves five chances each, and 20 to 22 become the
        // stats 0 to 2 of a level-up. The standard fixes the output of mt19937, so a seed gives
        // the same actions on any platform.
        const auto pick = gen() % 23;
        if (pick < 20) actions.push_back(PlayerAction{static_cast<ActionKind>(pick % 4)});
        else actions.push_back(PlayerAction::level_up(static_cast<Stat>(pick - 20)));
    }
    return actions;
}

// The third seed needs more than 32 bits. The action generator gets its low half, while the
// dungeon and the record keep the whole value.
TEST(RunRecord, ReplayIsExactAndReencodesToTheSameBytes) {
    for (std::uint64_t seed : {1ULL, 4242ULL, 0xDEADBEEFCAFEULL}) {
        SCOPED_TRACE(seed);
        const auto actions = random_actions(static_cast<std::uint32_t>(seed), 3000);
        Dungeon played = Dungeon::create(seed);
        for (const PlayerAction& action : actions) {
            // With perform alone the player would stay on the old level after reaching a rope, and
            // the later actions would play out differently from the replay.
            apply(played, action);
        }
        const Bytes bytes = to_save_bytes(played);
        auto loaded = from_save_bytes(bytes);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_TRUE(loaded->same_state(played));
        EXPECT_EQ(loaded->log, played.log);
        EXPECT_EQ(loaded->rng, played.rng);
        EXPECT_EQ(loaded->actions, actions);
        // Loading must also restore the action list and the seed, or the second encoding would
        // differ from the first.
        EXPECT_EQ(to_save_bytes(loaded.value()), bytes);
    }
}

// The leaderboard replays with a counting log: the run must come out the same
// in everything but the kept entries, and the count must match the full log.
TEST(RunRecord, CountingReplayReachesTheSameRunWithoutKeepingEntries) {
    const std::uint64_t seed = 4242;
    Dungeon played = Dungeon::create(seed);
    for (const PlayerAction& action : random_actions(7, 3000)) {
        apply(played, action);
    }
    // Without at least one entry the comparison of the counts below would prove nothing.
    ASSERT_GT(played.log.size(), 0u);
    // In this mode log.size() goes on counting while entries stays empty, so the count cannot be
    // taken from the container.
    auto counted = from_save_bytes(to_save_bytes(played), LogMode::CountOnly);
    ASSERT_TRUE(counted) << counted.error();
    EXPECT_TRUE(counted->log.entries.empty());
    EXPECT_EQ(counted->log.size(), played.log.size());
    EXPECT_EQ(counted->rng, played.rng);
    EXPECT_EQ(counted->round, played.round);
    EXPECT_EQ(counted->player_treasure(), played.player_treasure());
    EXPECT_EQ(counted->player_dead(), played.player_dead());
    EXPECT_EQ(counted->level_index, played.level_index);
}

// Walks the player onto the first Rope of the current level, fighting what
// stands in the way. Performs but never descends. False if the player died.
bool walk_onto_rope(Dungeon& dungeon, int max_steps = 2000) {
    for (int i = 0; i < max_steps && !dungeon.player_dead(); ++i) {
        // Asked again after each action, because a step may end in a strike or an opened door and
        // leave the player where it was. An empty result means that no step can be offered, and
        // the walk gives up.
        const auto action = step_toward(dungeon, TileKind::Rope);
        if (!action) return false;
        dungeon.perform(*action);
        const Fighter& player = dungeon.player();
        // Checked before the loop looks at the player's health again, so true can also come back
        // for a player who died in that very turn.
        if (dungeon.current_level().tile_at(player.x, player.y).kind == TileKind::Rope) return true;
    }
    return false;
}

// The live dungeon stops on the rope of level 0, while loading its record makes the descent that
// follows the last action. The two differ until live.descend() is called, and from then on must
// agree.
TEST(RunRecord, RecordEndingOnTheRopeLoadsOnTheNextLevelAndLevelUpsReplay) {
    std::optional<Dungeon> found;
    // Whether a walk survives depends on the seed, so seeds 1 to 39 are tried and the first
    // success is kept.
    for (std::uint64_t seed = 1; seed < 40 && !found; ++seed) {
        Dungeon dungeon = Dungeon::create(seed);
        // The walk may report the rope for a player who was killed on it, hence the second look.
        if (walk_onto_rope(dungeon) && !dungeon.player_dead()) found = std::move(dungeon);
    }
    ASSERT_TRUE(found) << "no seed reached the rope";
    Dungeon& live = *found;
    ASSERT_EQ(live.level_index, 0u);

    auto loaded = from_save_bytes(to_save_bytes(live));
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->level_index, 1u);
    // The player is set on the arrival cell (64, 63) of the new level, not left at the rope's
    // position.
    EXPECT_EQ(loaded->player().x, 64);
    EXPECT_EQ(loaded->player().y, 63);
    EXPECT_TRUE(loaded->level_up_pending);
    EXPECT_TRUE(loaded->just_arrived);
    live.descend();
    EXPECT_TRUE(loaded->same_state(live));

    // The first LevelUp spends the bonus, the second changes nothing but the list.
    const std::int32_t leg = live.player().leg;
    live.perform(PlayerAction::level_up(Stat::Leg));
    live.perform(PlayerAction::level_up(Stat::Leg));
    EXPECT_EQ(live.player().leg, leg + 2);
    EXPECT_FALSE(live.level_up_pending);
    const Bytes bytes = to_save_bytes(live);
    // The record ends in 04 01 04 01, two LevelUp(Leg) actions. These two bytes are the first of
    // them; the second is written as well although it changed nothing.
    EXPECT_EQ(bytes[bytes.size() - 4], 0x04);
    EXPECT_EQ(bytes[bytes.size() - 3], 0x01);
    auto again = from_save_bytes(bytes);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->player().leg, leg + 2);
    EXPECT_TRUE(again->same_state(live));
    EXPECT_EQ(to_save_bytes(again.value()), bytes);
}

// The record is seed 42 and three level-ups, for Arm, Finger and Leg, on the first level where no
// bonus is waiting. They are kept in the list and written again, but take no round, no draw and no
// log entry.
TEST(RunRecord, LevelUpWithNothingPendingReplaysAsANoOp) {
    const Bytes bytes = concat({banner_bytes(), {0x2A}, {0x03, 0x04, 0x00, 0x04, 0x02, 0x04, 0x01}});
    auto loaded = from_save_bytes(bytes);
    ASSERT_TRUE(loaded) << loaded.error();
    const Dungeon fresh = Dungeon::create(42);
    EXPECT_EQ(loaded->actions.size(), 3u);
    EXPECT_EQ(loaded->round, 1u);
    EXPECT_EQ(loaded->player().arm, 10);
    EXPECT_EQ(loaded->player().leg, 10);
    EXPECT_EQ(loaded->player().finger, 10);
    EXPECT_EQ(loaded->rng, fresh.rng);
    EXPECT_TRUE(loaded->log.entries.empty());
    EXPECT_EQ(to_save_bytes(loaded.value()), bytes);
}

// A hand-built state whose treasure sums leave the 32-bit ranges: the loot
// cell (u32) and the player's treasure (i32) both wrap, and a replay of the
// same actions from that state is still defined and deterministic. Run under
// the sanitizer build, any signed overflow here would stop the test.
TEST(RunRecord, TreasureSumsWrapInsteadOfOverflowing) {
    Dungeon dungeon = Dungeon::create(5);
    Level& level = dungeon.current_level();
    // The test walks right from (64, 63) across these two cells, so it depends on seed 5 having
    // floor there.
    ASSERT_EQ(level.tile_at(65, 63).kind, TileKind::Floor);
    ASSERT_EQ(level.tile_at(66, 63).kind, TileKind::Floor);

    // A frail, idle fighter next to the player that carries treasure onto a
    // cell that already holds nearly 2^32.
    Fighter victim = dungeon.player();
    // Starts as a copy of the player, so the fields that must differ are set one by one. The id is
    // the slot that the push below will give it.
    victim.id = dungeon.fighters.size();
    victim.name = FighterName(FighterKind::Roach);
    victim.x = 65;
    victim.y = 63;
    victim.max_health = 1;
    victim.health = 1;
    // With leg 1 against the player's arm 10 the need is -9, so even a roll of 1 hits for 10 / 6 +
    // 1 = 2. The victim falls to the first strike whatever the die shows.
    victim.leg = 1;
    victim.treasure = 10;
    victim.training.reset();
    dungeon.fighters.push_back(victim);
    // Behaviours run parallel to the fighters, so the added fighter needs an entry of its own at
    // the same position.
    dungeon.behaviours.push_back(Behaviour{BehaviourKind::Idle});
    level.loot[Level::index(65, 63)] = Loot{1, 0xFFFFFFFAu};
    level.loot[Level::index(66, 63)] = Loot{1, 0xFFFFFFF0u};
    level.loot[Level::index(64, 63)] = Loot{};
    dungeon.player().treasure = std::numeric_limits<std::int32_t>::max();

    // Copied after the edits and before the first action. The record stores just the seed and the
    // actions, so loading it could not bring the edited loot and the victim back.
    const Dungeon start = dungeon;
    dungeon.perform(PlayerAction::right());  // strike: the victim drops 10 onto 0xFFFFFFFA
    EXPECT_EQ(dungeon.fighters.back().health, 0);
    // 0xFFFFFFFA is 2^32 - 6, so adding 10 wraps past zero to 4.
    EXPECT_EQ(level.loot_at(65, 63).amount, 4u);
    dungeon.perform(PlayerAction::right());  // walk onto the corpse and pick up 4
    EXPECT_EQ(dungeon.player().x, 65);
    // The largest i32 plus 1 wraps to the smallest, and the other 3 are counted up from there.
    EXPECT_EQ(dungeon.player_treasure(), std::numeric_limits<std::int32_t>::min() + 3);
    dungeon.perform(PlayerAction::right());  // pick up 0xFFFFFFF0, that is -16 in two's complement
    EXPECT_EQ(dungeon.player().x, 66);
    // From the minimum plus 3, taking off 16 uses 3 to reach the minimum and 1 to wrap to the
    // maximum; the remaining 12 come off that.
    EXPECT_EQ(dungeon.player_treasure(), std::numeric_limits<std::int32_t>::max() - 12);

    Dungeon again = start;
    // The copy records the actions in its own list, so the list being walked here does not grow.
    for (const PlayerAction& action : dungeon.actions) again.perform(action);
    EXPECT_TRUE(again.same_state(dungeon));
    EXPECT_EQ(to_save_bytes(again), to_save_bytes(dungeon));
}

}  // namespace run_record_test
}  // namespace tolvane::world
