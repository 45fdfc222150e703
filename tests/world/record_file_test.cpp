#include "world/record_file.hpp"
#include "support/test_directory.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tolvane::world {
namespace record_file_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kBanner = "\r\ntolvane version: 1.0.0\r\n";

// The worked example: banner, seed 12 345 678, then Up, LevelUp(Leg), Right.
Bytes example_record() {
    const std::string text = std::string(1, static_cast<char>(kBanner.size())) + kBanner +
                             std::string("\xFC\x4E\x61\xBC\x00\x03\x00\x04\x01\x03", 10);
    return Bytes(text.begin(), text.end());
}

class RecordFile : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    tolvane::testing::TestDirectory temporary_;
    const fs::path& dir_ = temporary_.path();
};

// Every way a path can fail to hold a record, with the words each of the
// three readers gives for it: the reason alone, the path is the caller's.
TEST_F(RecordFile, PathsThatHoldNoRecordGiveTheReasonInPlainWords) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes truncated = example_record();
    truncated.resize(truncated.size() - 2);
    // Zero bytes read as an empty banner, seed 0 and no actions; the rest is left over.
    const std::string left_over = "not a Tolvane run record: Slice had bytes remaining after deserialization";
    struct Case {
        fs::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir_ / "absent.bin", "No such file or directory"},
        {dir_, "it is a directory, not a regular file"},
        {fifo, "it is a pipe, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {write("over.bin", Bytes(1'000'001, 0)), "it is 1000001 bytes, and at most 1000000 are accepted"},
        // Exactly the limit is read, and then fails only as a record.
        {write("limit.bin", Bytes(1'000'000, 0)), left_over},
        {write("small.bin", Bytes(7, 0)), left_over},
        {write("empty.bin", {}), "not a Tolvane run record: unexpected end of input"},
        {write("truncated.bin", truncated), "not a Tolvane run record: unexpected end of input"},
        {write("tag5.bin", {0x00, 0x07, 0x01, 0x05}),
         "not a Tolvane run record: invalid value: integer `5`, expected variant index 0 <= i < 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto save = read_run_record(c.path);
        ASSERT_FALSE(save.ok());
        EXPECT_EQ(save.error(), c.error);
        const auto dungeon = load_run_record(c.path);
        ASSERT_FALSE(dungeon.ok());
        EXPECT_EQ(dungeon.error(), c.error);
        const auto verified = load_and_verify_run_record(c.path);
        ASSERT_FALSE(verified.ok());
        EXPECT_EQ(verified.error(), c.error);
    }
}

TEST_F(RecordFile, ARecordReadsDecodesAndReplays) {
    const fs::path path = write("run.bin", example_record());
    const DungeonSave expected{kBanner, 12'345'678,
                               {PlayerAction::up(), PlayerAction::level_up(Stat::Leg), PlayerAction::right()}};

    const auto bytes = read_record_file(path);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(bytes.value(), example_record());

    const auto save = read_run_record(path);
    ASSERT_TRUE(save.ok()) << save.error();
    EXPECT_EQ(save.value(), expected);

    const Dungeon replayed = replay_save(expected);
    const auto dungeon = load_run_record(path);
    ASSERT_TRUE(dungeon.ok()) << dungeon.error();
    EXPECT_EQ(dungeon->seed, 12'345'678u);
    EXPECT_EQ(dungeon->actions.size(), 3u);
    EXPECT_TRUE(dungeon->same_state(replayed));
    EXPECT_EQ(dungeon->log.size(), replayed.log.size());

    // The verifying replay only counts the log's entries.
    const auto verified = load_and_verify_run_record(path);
    ASSERT_TRUE(verified.ok()) << verified.error();
    EXPECT_TRUE(verified->dungeon.same_state(replay_save(expected, LogMode::CountOnly)));
    EXPECT_EQ(verified->dungeon.log.size(), replayed.log.size());
    EXPECT_EQ(verified->verdict.outcome, RunOutcome::NotEnded);  // three actions neither kill nor win
}

}  // namespace record_file_test
}  // namespace tolvane::world
