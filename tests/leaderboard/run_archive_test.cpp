// The embedded store's kept runs: byte-exact round trips, the orphans a crash
// between a record and its CSV line leaves, and failed writes that leave nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "leaderboard/run_archive.hpp"
#include "support/test_directory.hpp"

namespace run_archive_test {

namespace fs = std::filesystem;
using tolvane::leaderboard::RunArchive;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

Bytes pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 31);
    return bytes;
}

TEST(RunArchive, FolderAndNamesFollowTheStoredPosition) {
    EXPECT_EQ(RunArchive::folder_beside("/srv/board/tolvane-leaderboards.csv"), fs::path("/srv/board/tolvane-runs"));
    EXPECT_EQ(RunArchive::folder_beside("tolvane-leaderboards.csv"), fs::path("./tolvane-runs"));
    EXPECT_EQ(RunArchive::file_name(0), "00000000.run");
    EXPECT_EQ(RunArchive::file_name(41), "00000041.run");
    EXPECT_EQ(RunArchive::file_name(123456789), "123456789.run");
}

TEST(RunArchive, BatchIsReadBackByteForByte) {
    tolvane::testing::TestDirectory dir;
    RunArchive archive(RunArchive::folder_beside(dir.path() / "tolvane-leaderboards.csv"));
    // Every byte value, a record of the largest accepted size, and a tiny one.
    const Bytes all_values = pattern(256, 0), largest = pattern(1'000'000, 7), tiny = {0x00};
    const std::span<const std::uint8_t> batch[] = {all_values, largest, tiny};
    ASSERT_TRUE(archive.write_batch(41, batch));

    EXPECT_EQ(names_in(archive.folder()), (std::set<std::string>{"00000041.run", "00000042.run", "00000043.run"}));
    const Bytes* expected[] = {&all_values, &largest, &tiny};
    for (std::uint64_t i = 0; i < 3; ++i) {
        auto read = archive.read(41 + i);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(read->value(), *expected[i]) << "position " << 41 + i;
    }
    // A row from before runs were kept has none.
    auto missing = archive.read(40);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(RunArchive, StoreWithoutTheFolderHasNoKeptRunsAndNoOrphans) {
    tolvane::testing::TestDirectory dir;
    dir.write("tolvane-leaderboards.csv", "ABC,150,4321,812\n");
    RunArchive archive(RunArchive::folder_beside(dir.path() / "tolvane-leaderboards.csv"));
    auto removed = archive.remove_orphans(1);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), 0u);
    auto read = archive.read(0);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
    EXPECT_FALSE(fs::exists(archive.folder()));
}

TEST(RunArchive, RecordsAtOrPastTheRowCountAreOrphansAndGo) {
    tolvane::testing::TestDirectory dir;
    RunArchive archive(dir.path() / "tolvane-runs");
    for (std::uint64_t position = 0; position < 5; ++position)
        ASSERT_TRUE(archive.write(position, pattern(10, static_cast<std::uint8_t>(position))));
    // What a crash inside a write leaves, and a file that is none of ours.
    std::ofstream(archive.folder() / "00000005.run.tmp.4242") << "half";
    std::ofstream(archive.folder() / "notes.txt") << "kept";

    // Three CSV rows made it: positions 3 and 4 were written for lines that never came.
    auto removed = archive.remove_orphans(3);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), 3u);
    EXPECT_EQ(names_in(archive.folder()),
              (std::set<std::string>{"00000000.run", "00000001.run", "00000002.run", "notes.txt"}));

    // The next accepted run takes position 3 afresh.
    const Bytes next = pattern(20, 99);
    ASSERT_TRUE(archive.write(3, next));
    EXPECT_EQ(archive.read(3)->value(), next);
}

TEST(RunArchive, FailedWriteInABatchLeavesNoFileOfTheBatch) {
    tolvane::testing::TestDirectory dir;
    RunArchive archive(dir.path() / "tolvane-runs");
    ASSERT_TRUE(archive.write(0, pattern(8, 1)));
    // A folder where the second record must go: its rename fails.
    fs::create_directory(archive.folder() / "00000002.run");
    const Bytes a = pattern(30, 2), b = pattern(30, 3);
    const std::span<const std::uint8_t> batch[] = {a, b};

    const auto written = archive.write_batch(1, batch);
    EXPECT_FALSE(written);
    EXPECT_NE(written.error(), "");
    // The earlier record is untouched; the batch's first record was taken back;
    // no temporary file remains.
    EXPECT_EQ(names_in(archive.folder()), (std::set<std::string>{"00000000.run", "00000002.run"}));
}

TEST(RunArchive, ReadOnlyFolderReportsAnErrorAndLeavesNoFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; the case above covers the rollback";
    tolvane::testing::TestDirectory dir;
    RunArchive archive(dir.path() / "tolvane-runs");
    fs::create_directory(archive.folder());
    ASSERT_EQ(::chmod(archive.folder().c_str(), 0555), 0);
    const auto written = archive.write(0, pattern(8, 1));
    ::chmod(archive.folder().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_TRUE(names_in(archive.folder()).empty());
}

TEST(RunArchive, FolderPathTakenByAFileIsAnError) {
    tolvane::testing::TestDirectory dir;
    dir.write("tolvane-runs", "not a folder");
    RunArchive archive(dir.path() / "tolvane-runs");
    EXPECT_FALSE(archive.write(0, pattern(8, 1)));
    EXPECT_EQ(dir.read("tolvane-runs"), "not a folder");
}

}  // namespace run_archive_test
