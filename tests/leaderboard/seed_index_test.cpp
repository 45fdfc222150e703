// The seed tables and the copy check on keys made by hand: the thresholds of
// the check (exact bytes, a shared opening of 100 actions, 90% of a short
// run from 30 actions on), holding before showing, and removal.
#include "leaderboard/seed_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {
namespace seed_index_test {

const SeedIndex::Name kAnn = name_from_ascii("ANN");
const SeedIndex::Name kBob = name_from_ascii("BOB");

// A run of `count` actions on `seed`: its opening is `shared` actions of 0
// followed by actions of `tail` (1 to 3); its digest is told apart by `tag`.
RunKey key(std::uint64_t seed, std::uint64_t count, std::uint64_t shared, char tail, std::uint64_t tag = 0) {
    RunKey out;
    out.seed = seed;
    out.action_count = count;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(count, kOpeningActions); ++i)
        out.opening.push_back(i < shared ? '\0' : tail);
    out.digest = seed * 1000003 + count * 1009 + shared * 17 + static_cast<std::uint64_t>(tail) + tag * 7919;
    return out;
}

LeaderboardEntry row(const SeedIndex::Name& name, std::int32_t treasure) { return {name, treasure, std::nullopt, 40}; }

TEST(CopyCheck, RefusesAStretchOf100OrNinetyPercentFrom30On) {
    // The accepted run: 500 actions of 0 on seed 7.
    struct Case {
        const char* what;
        RunKey submitted;
        Admission expected;
    };
    const Case cases[] = {
        {"a shared opening of 100 actions in a long run", key(7, 1000, 100, 1), Admission::Copy},
        {"99 shared actions of a long run", key(7, 1000, 99, 1), Admission::Stored},
        {"a short run that is the accepted one's first 60 actions", key(7, 60, 60, 1), Admission::Copy},
        // 10 x 45 = 450 >= 9 x 50 = 450: exactly 90%.
        {"45 shared of 50: exactly 90%", key(7, 50, 45, 1), Admission::Copy},
        {"44 shared of 50: under 90%", key(7, 50, 44, 1), Admission::Stored},
        {"29 shared of 30: over 90% but under 30 actions", key(7, 30, 29, 1), Admission::Stored},
        {"30 shared of 33: 90.9% and 30 actions", key(7, 33, 30, 1), Admission::Copy},
        {"30 shared of 34: 88%", key(7, 34, 30, 1), Admission::Stored},
        {"a few dozen shared actions of a long run", key(7, 400, 45, 2), Admission::Stored},
        {"the same actions on another seed", key(8, 1000, 1000, 1), Admission::Stored},
        {"a run that shares nothing", key(7, 20, 0, 3), Admission::Stored},
    };
    SeedIndex index;
    index.hold(1, kAnn, key(7, 500, 500, 1), 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(index.check(kBob, c.submitted, 600), c.expected);
        // The name does not matter unless the bytes are the same.
        EXPECT_EQ(index.check(kAnn, c.submitted, 600), c.expected);
    }
}

TEST(CopyCheck, TheSameBytesAreAlreadyStoredForTheirPlayerAndACopyForAnyOther) {
    SeedIndex index;
    // Short runs that share nothing but their bytes' digest and size: only
    // the exact copy can refuse them.
    const RunKey accepted = key(3, 5, 0, 1);
    index.hold(10, kAnn, accepted, 50);
    EXPECT_EQ(index.check(kAnn, accepted, 50), Admission::AlreadyStored);
    EXPECT_EQ(index.check(kBob, accepted, 50), Admission::Copy);
    // Another size is other bytes.
    EXPECT_EQ(index.check(kBob, accepted, 51), Admission::Stored);
    RunKey other = accepted;
    other.digest += 1;
    EXPECT_EQ(index.check(kBob, other, 50), Admission::Stored);
    // Once Bob's own copy is held too, Ann's resubmission still counts as hers.
    index.hold(11, kBob, accepted, 50);
    EXPECT_EQ(index.check(kAnn, accepted, 50), Admission::AlreadyStored);
}

TEST(CopyCheck, TheLongestSharedOpeningIsFoundAmongManyOpenings) {
    SeedIndex index;
    // Openings that sort around the submitted one, sharing less with it,
    // and the one that shares 100 actions far from it in the list.
    std::uint64_t id = 0;
    for (char tail = 1; tail <= 3; ++tail)
        for (std::uint64_t shared = 0; shared < 100; shared += 7) index.hold(++id, kAnn, key(5, 300, shared, tail), 400);
    RunKey submitted = key(5, 300, 100, 1);
    submitted.opening[99] = '\3';  // 99 shared with the all-zero opening
    EXPECT_EQ(index.check(kBob, submitted, 400), Admission::Stored);
    index.hold(++id, kAnn, key(5, 300, 300, 1), 400);  // all zeros: 99 shared
    EXPECT_EQ(index.check(kBob, submitted, 400), Admission::Stored);
    RunKey taken_over = key(5, 300, 300, 1);
    taken_over.digest = 1;
    EXPECT_EQ(index.check(kBob, taken_over, 400), Admission::Copy);
}

TEST(SeedTables, HoldRunsInStoredOrderAndLetRemovedOnesGo) {
    SeedIndex index;
    EXPECT_EQ(index.table(7)->bytes(), (std::vector<std::uint8_t>{0}));
    index.hold(1, kAnn, key(7, 500, 500, 1), 40);
    index.hold(2, kBob, key(9, 500, 0, 2), 40);
    index.hold(3, kBob, key(7, 500, 0, 3), 40);
    // Held but not shown: counted by the check, not on the table yet.
    EXPECT_EQ(index.table(7)->entry_count(), 0u);
    EXPECT_EQ(index.check(kBob, key(7, 1000, 100, 1), 40), Admission::Copy);
    index.show(1, row(kAnn, 1));
    index.show(2, row(kBob, 2));
    index.show(3, row(kBob, 3));
    const TableSnapshot before = index.table(7);
    EXPECT_EQ(before->bytes(), encode_table(std::vector{row(kAnn, 1), row(kBob, 3)}));
    EXPECT_EQ(before->ids(), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(index.table(9)->bytes(), encode_table(std::vector{row(kBob, 2)}));
    EXPECT_EQ(index.table(7), before);  // the same snapshot until the seed changes

    index.drop(1);
    EXPECT_EQ(index.table(7)->bytes(), encode_table(std::vector{row(kBob, 3)}));
    EXPECT_EQ(before->entry_count(), 2u);  // a snapshot handed out never changes
    // A removed run no longer blocks.
    EXPECT_EQ(index.check(kBob, key(7, 1000, 100, 1), 40), Admission::Stored);
    index.drop(3);
    index.drop(2);
    EXPECT_EQ(index.held(), 0u);
    EXPECT_EQ(index.table(7)->entry_count(), 0u);
}

TEST(RunKeys, AreReadFromTheRecordsBytes) {
    world::Dungeon dungeon = world::Dungeon::create(4'294'967'296ULL);
    std::string expected;
    for (int i = 0; i < 130; ++i) {
        const world::PlayerAction action = i == 3 ? world::PlayerAction::level_up(world::Stat::Finger)
                                                  : world::PlayerAction{static_cast<world::ActionKind>(i % 4)};
        dungeon.actions.push_back(action);
        if (i < 100) expected.push_back(static_cast<char>(i == 3 ? 4 + 2 : i % 4));
    }
    const std::vector<std::uint8_t> bytes = world::to_save_bytes(dungeon);
    const auto read = run_key_of(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->seed, 4'294'967'296ULL);
    EXPECT_EQ(read->action_count, 130u);
    EXPECT_EQ(read->opening, expected);
    EXPECT_EQ(read->digest, record_digest(bytes));
    // FNV-1a's published values.
    EXPECT_EQ(record_digest({}), 0xcbf29ce484222325ULL);
    const std::uint8_t a[] = {'a'};
    EXPECT_EQ(record_digest(a), 0xaf63dc4c8601ec8cULL);
    // Bytes that are no record have no key.
    const std::vector<std::uint8_t> junk = {9, 9, 9};
    EXPECT_FALSE(run_key_of(junk));
    EXPECT_FALSE(run_key_of(std::span(bytes).first(40)));
}

}  // namespace seed_index_test
}  // namespace tolvane::leaderboard
