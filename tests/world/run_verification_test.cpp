/*
 * Checks the verdict on a recorded run by building saves whose ending is known and comparing
 * outcome, treasure and round with the dungeon each save came from. Every save takes two routes,
 * verify_run on the raw bytes and replay_and_verify on the decoded save, and both must reach the
 * same verdict. The second route also hands back the replayed dungeon, which may have gone on
 * further than the point of judgement.
 */
#include "world/run_verification.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_fixtures.hpp"

namespace tolvane::world {
namespace run_verification_test {

TEST(RunVerification, OutcomesAndWhereTheReplayStops) {
    const auto died = testing::find_ended_run(1, false);
    const auto found = testing::find_ended_run(1, true);
    ASSERT_TRUE(died);
    ASSERT_TRUE(found);
    // A copy, so died->dungeon stays as it was at death and can serve as the expected point of
    // judgement while this one takes two more moves.
    Dungeon moved_on = died->dungeon;
    moved_on.perform(PlayerAction::left());
    moved_on.perform(PlayerAction::up());
    Dungeon started = Dungeon::create(12345678);
    started.perform(PlayerAction::up());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        RunOutcome outcome;
        // Both dungeons are held by reference, so those built above must outlive the table.
        const Dungeon& judged_at;  // the run as it stood when judged
        const Dungeon& replayed;   // the run after every action
    };
    const Case cases[] = {
        {"died", died->bytes, RunOutcome::Died, died->dungeon, died->dungeon},
        {"found the treasure", found->bytes, RunOutcome::FoundTreasure, found->dungeon, found->dungeon},
        {"in progress", to_save_bytes(started), RunOutcome::NotEnded, started, started},
        // Judged at the first move after death; the replay still applies both.
        {"moved after death", to_save_bytes(moved_on), RunOutcome::MovesAfterDeath, died->dungeon, moved_on},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunVerdict verdict = verify_run(c.bytes);
        EXPECT_EQ(verdict.outcome, c.outcome);
        EXPECT_EQ(verdict.treasure, c.judged_at.player_treasure());
        EXPECT_EQ(verdict.round, c.judged_at.round);
        EXPECT_TRUE(verdict.error.empty());

        const VerifiedReplay replay = replay_and_verify(decode_save(c.bytes).value(), LogMode::CountOnly);
        EXPECT_EQ(replay.verdict.outcome, verdict.outcome);
        EXPECT_EQ(replay.verdict.treasure, verdict.treasure);
        EXPECT_EQ(replay.verdict.round, verdict.round);
        EXPECT_EQ(replay.dungeon.round, c.replayed.round);
        EXPECT_EQ(replay.dungeon.actions, c.replayed.actions);
    }

    // Bytes that cannot be decoded still give a verdict, with a reason in error; the decodable
    // cases above must leave error empty.
    const RunVerdict garbage = verify_run(std::vector<std::uint8_t>{0x00, 0x07});
    EXPECT_EQ(garbage.outcome, RunOutcome::Undecodable);
    EXPECT_FALSE(garbage.error.empty());
}

}  // namespace run_verification_test
}  // namespace tolvane::world
