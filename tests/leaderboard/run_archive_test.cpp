// The embedded store's kept runs: byte-exact round trips, the frames a crash
// between a record and its CSV line leaves, a pack cut short or damaged, stores
// from before the pack, and failed writes that leave nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "leaderboard/run_archive.hpp"
#include "leaderboard/file_size_limit.hpp"
#include "leaderboard/test_directory.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::leaderboard::RunArchive;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.insert(item.path().filename().string());
    return names;
}

std::uint64_t pack_size(const RunArchive& archive) { return fs::file_size(archive.pack_path()); }

// The record at `position` as a fresh archive over the same folder serves it
// once loaded with `row_count` rows: what a restarted server would serve.
std::optional<Bytes> after_restart(const fs::path& folder, std::uint64_t row_count, std::uint64_t position) {
    RunArchive archive(folder);
    auto loaded = archive.load(row_count);
    EXPECT_TRUE(loaded) << loaded.error();
    auto read = archive.read(position);
    EXPECT_TRUE(read) << read.error();
    return read ? read.value() : std::nullopt;
}

// Stores `record` as the row at `position` of a store of position + 1 rows,
// and checks that it reads back now and after a restart.
void keep_as_last_row(RunArchive& archive, std::uint64_t position, const Bytes& record) {
    ASSERT_TRUE(archive.write(position, record));
    archive.keep(position, 1);
    EXPECT_EQ(archive.read(position).value(), record);
    EXPECT_EQ(after_restart(archive.folder(), position + 1, position), record);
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

TEST(RunArchive, BatchIsReadBackByteForByteOnceItsRowsAreKept) {
    tolvane::testing::TestDirectory dir;
    RunArchive archive(RunArchive::folder_beside(dir.path() / "tolvane-leaderboards.csv"));
    ASSERT_TRUE(archive.load(41));
    // Every byte value, a record of the largest accepted size, and a tiny one.
    const Bytes all_values = pattern(256, 0), largest = pattern(1'000'000, 7), tiny = {0x00};
    const std::span<const std::uint8_t> batch[] = {all_values, largest, tiny};
    ASSERT_TRUE(archive.write_batch(41, batch));
    // Written, but their rows are not durable yet.
    EXPECT_EQ(archive.read(41).value(), std::nullopt);

    archive.keep(41, 3);
    EXPECT_EQ(names_in(archive.folder()), std::set<std::string>{"kept-runs.pack"});
    const Bytes* expected[] = {&all_values, &largest, &tiny};
    for (std::uint64_t i = 0; i < 3; ++i) {
        auto read = archive.read(41 + i);
        ASSERT_TRUE(read) << read.error();
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(read->value(), *expected[i]) << "position " << 41 + i;
        EXPECT_EQ(after_restart(archive.folder(), 44, 41 + i), *expected[i]) << "position " << 41 + i;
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
    auto removed = archive.load(1);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), 0u);
    auto read = archive.read(0);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
    EXPECT_FALSE(fs::exists(archive.folder()));
}

// Frames written for rows that never came (a crash before the lines, or lines
// that could not be written) are ignored, and the position's next frame counts.
TEST(RunArchive, AFrameNoRowStandsForIsIgnoredAndItsPositionIsWrittenAfresh) {
    tolvane::testing::TestDirectory dir;
    const fs::path folder = dir.path() / "tolvane-runs";
    const Bytes first = pattern(10, 1), orphan = pattern(12, 2), failed = pattern(13, 3), next = pattern(14, 4);
    {
        RunArchive archive(folder);
        ASSERT_TRUE(archive.load(0));
        ASSERT_TRUE(archive.write(0, first));
        archive.keep(0, 1);
        ASSERT_TRUE(archive.write(1, orphan));  // the server dies before the row
    }
    EXPECT_EQ(after_restart(folder, 1, 1), std::nullopt);
    EXPECT_EQ(after_restart(folder, 1, 0), first);

    RunArchive archive(folder);
    ASSERT_TRUE(archive.load(1));
    ASSERT_TRUE(archive.write(1, failed));
    archive.forget(1, 1);  // its line could not be written
    EXPECT_EQ(archive.read(1).value(), std::nullopt);
    keep_as_last_row(archive, 1, next);
    EXPECT_EQ(after_restart(folder, 2, 0), first);
}

// What a crash can leave at the end of the pack is cut off at the next load,
// so the next frames follow the last whole one; damage in the middle costs only
// the damaged record.
TEST(RunArchive, ACutOrDamagedPackKeepsEveryWholeRecord) {
    const Bytes a = pattern(100, 1), b = pattern(200, 2), c = pattern(300, 3), d = pattern(50, 4);
    const std::uint64_t frame_a = RunArchive::frame(0, a).size(), frame_b = RunArchive::frame(1, b).size();
    const std::uint64_t whole = frame_a + frame_b + RunArchive::frame(2, c).size();
    struct Case {
        const char* what;
        std::uint64_t cut_to;       // the pack's length after the crash
        std::int64_t flip = -1;     // a byte changed from outside, or none
        bool c_survives, b_survives;
        std::uint64_t length_after_load;
    };
    const Case cases[] = {
        {"cut inside the last header", frame_a + frame_b + 7, -1, false, true, frame_a + frame_b},
        {"cut inside the last record", whole - 100, -1, false, true, frame_a + frame_b},
        {"one byte short", whole - 1, -1, false, true, frame_a + frame_b},
        {"the last record changed", whole, static_cast<std::int64_t>(whole - 5), false, true, frame_a + frame_b},
        {"a middle record changed", whole, static_cast<std::int64_t>(frame_a + 30), true, false, whole},
        {"a middle length changed", whole, static_cast<std::int64_t>(frame_a + 13), true, false, whole},
        {"whole", whole, -1, true, true, whole},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        tolvane::testing::TestDirectory dir;
        const fs::path folder = dir.path() / "tolvane-runs";
        {
            RunArchive archive(folder);
            ASSERT_TRUE(archive.load(0));
            const std::span<const std::uint8_t> batch[] = {a, b, c};
            ASSERT_TRUE(archive.write_batch(0, batch));
        }
        fs::resize_file(folder / "kept-runs.pack", test.cut_to);
        if (test.flip >= 0) {
            std::fstream pack(folder / "kept-runs.pack", std::ios::in | std::ios::out | std::ios::binary);
            pack.seekg(test.flip);
            const char byte = static_cast<char>(pack.get() ^ 0x20);
            pack.seekp(test.flip);
            pack.put(byte);
        }
        RunArchive archive(folder);
        ASSERT_TRUE(archive.load(3));
        EXPECT_EQ(pack_size(archive), test.length_after_load);
        EXPECT_EQ(archive.read(0).value(), a);
        EXPECT_EQ(archive.read(1).value(), test.b_survives ? std::optional(b) : std::nullopt);
        EXPECT_EQ(archive.read(2).value(), test.c_survives ? std::optional(c) : std::nullopt);
        // The next record lands behind the whole ones and reads back after a restart.
        keep_as_last_row(archive, 3, d);
        EXPECT_EQ(after_restart(folder, 4, 0), a);
    }
}

TEST(RunArchive, AReaderWithoutALoadSeesEveryFrameAndChangesNothing) {
    tolvane::testing::TestDirectory dir;
    const fs::path folder = dir.path() / "tolvane-runs";
    const Bytes a = pattern(10, 1), b = pattern(20, 2);
    {
        RunArchive archive(folder);
        const std::span<const std::uint8_t> batch[] = {a, b};
        ASSERT_TRUE(archive.write_batch(0, batch));
    }
    std::ofstream(folder / "kept-runs.pack", std::ios::app | std::ios::binary) << "TKR1 half a frame";
    const auto length = fs::file_size(folder / "kept-runs.pack");
    const RunArchive reader(folder);
    EXPECT_EQ(reader.read(0).value(), a);
    EXPECT_EQ(reader.read(1).value(), b);
    EXPECT_EQ(reader.read(2).value(), std::nullopt);
    EXPECT_EQ(fs::file_size(folder / "kept-runs.pack"), length);
}

// Stores from before the pack kept one file per run: those are still read,
// and the ones no row stands for go at load.
TEST(RunArchive, PerRunFilesOfOlderStoresAreReadAndTheirOrphansGo) {
    tolvane::testing::TestDirectory dir;
    const fs::path folder = dir.path() / "tolvane-runs";
    fs::create_directories(folder);
    for (std::uint64_t position = 0; position < 5; ++position) {
        const Bytes bytes = pattern(10, static_cast<std::uint8_t>(position));
        std::ofstream(folder / RunArchive::file_name(position), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // What a crash inside an older version's write leaves, and a file that is none of ours.
    std::ofstream(folder / "00000005.run.tmp.4242") << "half";
    std::ofstream(folder / "notes.txt") << "kept";

    // Three CSV rows made it: positions 3 and 4 were written for lines that never came.
    RunArchive archive(folder);
    auto removed = archive.load(3);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed.value(), 3u);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"00000000.run", "00000001.run", "00000002.run", "notes.txt"}));
    EXPECT_EQ(archive.read(2).value(), pattern(10, 2));

    // The next accepted run takes position 3 afresh, in the pack.
    const Bytes next = pattern(20, 99);
    keep_as_last_row(archive, 3, next);
    EXPECT_EQ(after_restart(folder, 4, 1), pattern(10, 1));
}

TEST(RunArchive, AFailedWriteLeavesThePackAsItWas) {
    tolvane::testing::TestDirectory dir;
    const fs::path folder = dir.path() / "tolvane-runs";
    RunArchive archive(folder);
    ASSERT_TRUE(archive.load(0));
    const Bytes first = pattern(8, 1);
    ASSERT_TRUE(archive.write(0, first));
    archive.keep(0, 1);
    const auto length = pack_size(archive);
    const Bytes big = pattern(5000, 2), small = pattern(30, 3);
    const std::span<const std::uint8_t> batch[] = {small, big};
    {
        // The pack may grow by 1 000 bytes only: the batch's write stops part way.
        const tolvane::testing::FileSizeLimit limit(length + 1000);
        const auto written = archive.write_batch(1, batch);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(pack_size(archive), length);
    // The next batch is written whole and follows the first record.
    ASSERT_TRUE(archive.write_batch(1, batch));
    archive.keep(1, 2);
    EXPECT_EQ(after_restart(folder, 3, 0), first);
    EXPECT_EQ(after_restart(folder, 3, 1), small);
    EXPECT_EQ(after_restart(folder, 3, 2), big);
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

TEST(RunArchive, FolderOrPackPathTakenByAnotherKindOfFileIsAnError) {
    tolvane::testing::TestDirectory dir;
    dir.write("tolvane-runs", "not a folder");
    RunArchive archive(dir.path() / "tolvane-runs");
    EXPECT_FALSE(archive.write(0, pattern(8, 1)));
    EXPECT_EQ(dir.read("tolvane-runs"), "not a folder");

    RunArchive other(dir.path() / "other-runs");
    fs::create_directories(other.pack_path());  // a folder where the pack goes
    EXPECT_FALSE(other.write(0, pattern(8, 1)));
    EXPECT_FALSE(other.load(0));
}

}  // namespace
