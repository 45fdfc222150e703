/*
 * Checks quicksave and quickload against real files in a temporary directory. The tests build
 * dungeons by playing short action lists from fixed seeds, save or load them, then compare the
 * file with the bytes of to_save_bytes and the loaded dungeon with the one that was saved. Failure
 * cases also check that nothing else changed: the dungeon in memory, the earlier save or the
 * directory's contents. Where log output matters, a RecordCapture is built before the calls under
 * test and its lines are compared whole and in order.
 */
#include "presentation/modes/quicksave.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "support/record_capture.hpp"
#include "world/run_record.hpp"
#include "support/test_directory.hpp"

namespace tolvane::presentation {
namespace quicksave_test {

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::filesystem::path& path, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the content is flushed before
    // the caller loads the file. Zero bytes inside the string are written too.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string as_string(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

Dungeon played(std::uint64_t seed, std::initializer_list<PlayerAction> actions) {
    Dungeon dungeon = Dungeon::create(seed);
    for (const PlayerAction& action : actions) dungeon.perform(action);
    return dungeon;
}

// The game's diagnostic records for the length of a test.
class RecordCapture : public testing::RecordCapture {
public:
    // The pattern gives level, logger name and message without a time, which lets the tests
    // compare whole lines such as "info tolvane Loading quicksave from ...".
    RecordCapture() : testing::RecordCapture(diagnostics::game(), spdlog::level::debug, "%l %n %v", 64) {}
};

class QuicksaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = directory_ / "tolvane-quicksave.bin";
    }

    // Everything in the directory but the save itself: leftovers of a save.
    std::vector<std::string> stray_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(directory_)) {
            if (entry.path() != path_) names.push_back(entry.path().filename().string());
        }
        return names;
    }

    tolvane::testing::TestDirectory temporary_;
    // Bound while the fixture is constructed, so temporary_ must stay declared above it.
    const std::filesystem::path& directory_ = temporary_.path();
    std::filesystem::path path_;
};

TEST_F(QuicksaveTest, SaveWritesExactlyTheRunRecordAndLoadReplaysIt) {
    const Dungeon original =
        played(1234, {PlayerAction::right(), PlayerAction::down(), PlayerAction::left(), PlayerAction::up()});
    RecordCapture records;
    ASSERT_TRUE(quicksave(original, path_).ok());
    EXPECT_EQ(read_all(path_), as_string(to_save_bytes(original)));
    EXPECT_TRUE(stray_files().empty());

    // Starts from another seed, so the 1234 checked below can only have come from the file.
    Dungeon loaded = Dungeon::create(99);
    ASSERT_TRUE(quickload(loaded, path_).ok());
    EXPECT_TRUE(loaded.same_state(original));
    EXPECT_EQ(loaded.actions, original.actions);
    EXPECT_EQ(loaded.seed, 1234u);

    const std::string file = path_.string();
    EXPECT_EQ(records.lines(), (std::vector<std::string>{
                                   "info tolvane Quicksaving game to " + file + "...",
                                   "info tolvane Game quicksaved to " + file + "!",
                                   "info tolvane Loading quicksave from " + file + "...",
                                   "info tolvane Quicksave loaded from " + file + "!",
                               }));
}

TEST_F(QuicksaveTest, ASecondSaveReplacesTheFirstWithTheLongerRecord) {
    const Dungeon early = played(5, {PlayerAction::right()});
    const Dungeon late = played(5, {PlayerAction::right(), PlayerAction::down(), PlayerAction::down()});
    ASSERT_TRUE(quicksave(early, path_).ok());
    ASSERT_TRUE(quicksave(late, path_).ok());
    // Equality with the later record alone shows that the second save neither appended to the
    // first nor left any of it behind.
    EXPECT_EQ(read_all(path_), as_string(to_save_bytes(late)));
    EXPECT_TRUE(stray_files().empty());
}

TEST_F(QuicksaveTest, LoadWithoutAValidRecordLeavesTheDungeonAsItWas) {
    const Dungeon saved = played(77, {PlayerAction::down(), PlayerAction::right()});
    const std::string whole = as_string(to_save_bytes(saved));
    struct Case {
        const char* name;
        // Not the same as an empty string, which creates a file of zero bytes.
        std::optional<std::string> content;  // absent: no file at all
        std::string reason;
    };
    const std::string not_a_record = "not a Tolvane run record: ";
    const Case cases[] = {
        {"missing file", std::nullopt, "No such file or directory"},
        {"empty file", std::string(), not_a_record + "unexpected end of input"},
        {"one byte short", whole.substr(0, whole.size() - 1), not_a_record + "unexpected end of input"},
        {"one byte too many", whole + '\x00', not_a_record + "Slice had bytes remaining after deserialization"},
        // The banner's length is a compact integer, and 0xFF starts none.
        {"not a record", std::string("\xFF\xFF\xFF", 3), not_a_record + "reserved first byte 0xFF in a compact integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, so the case without content really finds none; removing
        // a missing file is not an error.
        std::filesystem::remove(path_);
        if (c.content) write_all(path_, *c.content);
        const Dungeon current = played(3, {PlayerAction::left()});
        // The load works on a copy, and its seed and actions differ from the saved run's, so a
        // partly applied record would show against current.
        Dungeon dungeon = current;
        RecordCapture records;
        const Status loaded = quickload(dungeon, path_);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error(), c.reason);
        EXPECT_TRUE(dungeon.same_state(current));
        EXPECT_EQ(dungeon.actions, current.actions);
        EXPECT_EQ(records.lines(), (std::vector<std::string>{
                                       "info tolvane Loading quicksave from " + path_.string() + "...",
                                       "error tolvane Error loading quicksave from " + path_.string() + ".",
                                       "error tolvane " + path_.string() + ": " + c.reason,
                                   }));
    }
}

TEST_F(QuicksaveTest, AFailedSaveLeavesThePreviousSaveWhole) {
    const Dungeon first = played(11, {PlayerAction::right()});
    ASSERT_TRUE(quicksave(first, path_).ok());
    const std::string previous = read_all(path_);

    Dungeon longer = played(11, {PlayerAction::right()});
    // The actions are appended without being played: they only make the record longer, and this
    // dungeon is never loaded back.
    for (int i = 0; i < 200; ++i) longer.actions.push_back(PlayerAction::down());

    // The file system refuses to let this process write more than a few
    // bytes into any file, so the write fails part-way, as on a full disk.
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    // Must come before the limit is lowered. By default this signal ends the process when a write
    // passes the limit; once ignored, the write fails with an error that quicksave can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    // Only the soft limit drops, so the process may raise it again afterwards. With 16, a 100-byte
    // write to a new file stores 16 bytes and the next write fails.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RecordCapture records;
    const Status status = quicksave(longer, path_);
    // The limit covers the whole process, so it is lifted before the checks below and before
    // anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(status.ok());
    EXPECT_EQ(read_all(path_), previous);
    EXPECT_TRUE(stray_files().empty());
    EXPECT_EQ(records.lines(), (std::vector<std::string>{
                                   "info tolvane Quicksaving game to " + path_.string() + "...",
                                   "error tolvane Failed quicksaving to " + path_.string() + ".",
                               }));
    // Matching bytes already show that the old save survived; loading it also proves it is still
    // usable after the failed attempt.
    Dungeon loaded = Dungeon::create(1);
    ASSERT_TRUE(quickload(loaded, path_).ok());
    EXPECT_TRUE(loaded.same_state(first));
}

TEST_F(QuicksaveTest, ASaveIntoAMissingDirectoryFailsWithoutCreatingAnything) {
    const auto nowhere = directory_ / "no-such-directory" / "tolvane-quicksave.bin";
    EXPECT_FALSE(quicksave(played(2, {}), nowhere).ok());
    // Checks the parent rather than the file, since quicksave must not create missing directories
    // on the way to its target.
    EXPECT_FALSE(std::filesystem::exists(nowhere.parent_path()));
}

}  // namespace quicksave_test
}  // namespace tolvane::presentation
