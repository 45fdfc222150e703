// The kept records of tests/fixtures/runs still go through what each was
// kept for, and together through everything the determinism gate must see.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "determinism/run_features.hpp"
#include "world/run_record.hpp"

namespace corpus_test {

using tolvane::testing::RunFeatures;

const std::filesystem::path kCorpus = std::filesystem::path(TOLVANE_SOURCE_DIR) / "tests/fixtures/runs";

// A record that cannot be read or decoded is reported and yields default features, so the caller
// can go on to the next one. EXPECT is used because gtest's ASSERT returns without a value, which
// this return type does not allow.
RunFeatures features_of_fixture(const std::string& name) {
    auto bytes = tolvane::read_whole_file(kCorpus / (name + ".run"));
    EXPECT_TRUE(bytes.ok()) << name;
    if (!bytes) return {};
    auto save = tolvane::world::decode_save(bytes.value());
    EXPECT_TRUE(save.ok()) << name << ": " << (save ? "" : save.error());
    if (!save) return {};
    return tolvane::testing::features_of(save.value());
}

// `shows` serves the failure message alone; `holds` is what decides, so the two must be changed
// together.
struct Kept {
    const char* name;
    const char* shows;
    std::function<bool(const RunFeatures&)> holds;
};

TEST(DeterminismCorpus, EachRecordShowsWhatItWasKeptFor) {
    // Counts tested with >= are floors, so a record replaced by a longer one can still pass.
    // `deepest` counts from 0: at least 1 means below the first level. In wander, 20 or more
    // level-up actions beside 0 level-ups show that asking without one pending grants none.
    const std::vector<Kept> kept = {
        {"treasure", "the great treasure taken alive after level-ups",
         [](const RunFeatures& f) { return f.treasure_found && !f.player_dead && f.level_ups >= 3 && f.deepest == 3; }},
        {"death", "the player felled below the first level",
         [](const RunFeatures& f) { return f.player_dead && f.deepest >= 1 && f.actions_after_end == 0; }},
        {"linger-dead", "thousands of actions after the player's death",
         [](const RunFeatures& f) { return f.player_dead && f.actions_after_end >= 2000; }},
        {"linger-treasure", "a thousand actions and more after the great treasure",
         [](const RunFeatures& f) { return f.treasure_found && !f.player_dead && f.actions_after_end >= 1000; }},
        {"beams", "hundreds of beams on the last level",
         [](const RunFeatures& f) { return f.deepest == 3 && f.beams >= 200; }},
        {"locks", "locks picked and stats grown by use",
         [](const RunFeatures& f) { return f.picked_locks >= 4 && f.stats_trained >= 3; }},
        {"crowded", "eight enemies and more around the player at once",
         [](const RunFeatures& f) { return f.most_near >= 8; }},
        {"wander", "thousands of random moves and level-ups that were not pending",
         [](const RunFeatures& f) { return f.actions >= 3000 && f.level_up_actions >= 20 && f.level_ups == 0; }},
    };
    for (const Kept& run : kept) {
        const RunFeatures features = features_of_fixture(run.name);
        EXPECT_TRUE(run.holds(features)) << run.name << " should show " << run.shows;
    }
}

TEST(DeterminismCorpus, IsSmallAndHoldsOnlyRecords) {
    // Summed in bytes and held strictly below 5 << 20, which is 5242880.
    std::uintmax_t total = 0;
    std::size_t records = 0;
    for (const auto& item : std::filesystem::directory_iterator(kCorpus)) {
        EXPECT_EQ(item.path().extension(), ".run") << item.path();
        total += item.file_size();
        ++records;
    }
    // One record for each entry of the table in the test above, so adding or dropping one means
    // changing both places. A stray file of another kind is counted too, besides failing the
    // extension check.
    EXPECT_EQ(records, 8u);
    // qemu replays the whole corpus in every gate run.
    EXPECT_LT(total, std::uintmax_t{5} << 20);
}

}  // namespace corpus_test
