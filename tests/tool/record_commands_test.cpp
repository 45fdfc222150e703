// Runs tolvane-tool's record, verify and log commands as a user would.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_fixtures.hpp"
#include "tool/tool_runner.hpp"
#include "world/run_record.hpp"

namespace record_commands_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using Output = tolvane::testing::ToolOutput;
using tolvane::testing::slurp;

class RecordCommands : public tolvane::testing::ToolTest {
protected:
    // The stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before the path is handed to a command. An empty vector still creates the file, which
    // the empty-record case needs.
    std::string write(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

};

TEST_F(RecordCommands, RecordWritesTheExampleAndVerifyReportsTheReplay) {
    const std::string file = (dir_ / "example.bin").string();
    const Output recorded = tool("record 12345678 up levelup:leg right -o '" + file + "'");
    ASSERT_EQ(recorded.status, 0) << recorded.err;

    // The 37-byte example record, and nothing else left in the directory.
    const std::string bytes = slurp(file);
    // 27 bytes of banner, then 5 for the seed, 1 for the action count and 4 for the three actions.
    ASSERT_EQ(bytes.size(), 37u);
    EXPECT_EQ(bytes.substr(0, 3), "\x1A\r\n");
    // FC announces a four-byte little-endian number: 4E 61 BC 00 is 0x00BC614E, or 12345678. Then
    // come the count 3, 00 for up, 04 01 for the level-up of Leg and 03 for right. The explicit
    // length 10 is needed because the text contains zero bytes, at which a plain literal would be
    // cut short.
    EXPECT_EQ(bytes.substr(27), std::string("\xFC\x4E\x61\xBC\x00\x03\x00\x04\x01\x03", 10));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    const Output verified = tool("verify '" + file + "' --json");
    ASSERT_EQ(verified.status, 0) << verified.err;
    const auto json = nlohmann::json::parse(verified.out);
    // The seed is text here, whereas the level command's JSON gives it as a number.
    EXPECT_EQ(json["seed"], "12345678");
    EXPECT_EQ(json["actions"], 3);
    EXPECT_EQ(json["round"], 3);  // two movement actions; the LevelUp is not a round
    EXPECT_EQ(json["level_index"], 0);
    EXPECT_EQ(json["player_dead"], false);
    EXPECT_EQ(json["treasure_found"], false);
    EXPECT_TRUE(json["player_treasure"].is_number_integer());
    // Up then right from the start cell (64, 63), inside the start room; no
    // level-up was pending, so Leg stays.
    const auto& player = json["player"];
    // Up lowers y from 63 to 62 and right raises x from 64 to 65; y grows downward.
    EXPECT_EQ(player["x"], 65);
    EXPECT_EQ(player["y"], 62);
    EXPECT_EQ(player["health"], 5);
    EXPECT_EQ(player["max_health"], 5);
    EXPECT_EQ(player["arm"], 10);
    EXPECT_EQ(player["leg"], 10);
    EXPECT_EQ(player["finger"], 10);
    EXPECT_EQ(json["log_entries"], 0);

    // The generator state is the replayed dungeon's, as decimal text.
    const Bytes record(bytes.begin(), bytes.end());
    // Replays the same bytes inside the test, so the tool's generator state is compared with the
    // library's own result and not with fixed numbers.
    auto dungeon = tolvane::world::from_save_bytes(record);
    ASSERT_TRUE(dungeon) << dungeon.error();
    EXPECT_EQ(json["rng"]["state"], std::to_string(dungeon->rng.state));
    EXPECT_EQ(json["rng"]["increment"], std::to_string(dungeon->rng.increment));

    // The plain form carries the same facts.
    const Output text = tool("verify '" + file + "'");
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("seed 12345678"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("round 3"), std::string::npos) << text.out;
}

TEST_F(RecordCommands, VerifyStatesTheLeaderboardsReply) {
    // Both searches start at seed 1 and give up after 200 seeds; the two ASSERTs below stop the
    // test before an empty result is used.
    const auto died = tolvane::testing::find_ended_run(1, false);
    const auto found = tolvane::testing::find_ended_run(1, true);
    ASSERT_TRUE(died);
    ASSERT_TRUE(found);
    // Works on a copy, so the bytes in died still end with the death itself and serve the first
    // case unchanged.
    tolvane::world::Dungeon moved_on = died->dungeon;
    moved_on.perform(tolvane::world::PlayerAction::up());
    moved_on.perform(tolvane::world::PlayerAction::level_up(tolvane::world::Stat::Arm));
    // After a single step the player is alive and has no treasure, so the run has not ended and
    // gets the early-exit verdict.
    tolvane::world::Dungeon in_progress = tolvane::world::Dungeon::create(12345678);
    in_progress.perform(tolvane::world::PlayerAction::up());

    struct Case {
        const char* name;
        Bytes bytes;
        std::string verdict;
        bool player_dead;
    };
    const std::vector<Case> cases = {
        {"died", died->bytes, "OK.", true},
        {"found the treasure", found->bytes, "OK.", false},
        {"in progress", tolvane::world::to_save_bytes(in_progress), "No early exits!", false},
        {"moved after death", tolvane::world::to_save_bytes(moved_on), "No moves after death!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name becomes the file name and may contain spaces, so the path has to stay
        // quoted in the commands below.
        const std::string file = write(std::string(c.name) + ".bin", c.bytes);
        const Output verified = tool("verify '" + file + "' --json");
        ASSERT_EQ(verified.status, 0) << verified.err;
        const auto json = nlohmann::json::parse(verified.out);
        EXPECT_EQ(json["verdict"], c.verdict);
        // The other keys still describe the whole replay, moves after death included.
        EXPECT_EQ(json["player_dead"], c.player_dead);
        // The expected count comes from decoding the record itself, so for the last case it
        // includes the two actions added after death.
        EXPECT_EQ(json["actions"], tolvane::world::decode_save(c.bytes)->actions.size());

        const Output text = tool("verify '" + file + "'");
        ASSERT_EQ(text.status, 0) << text.err;
        // The newlines on both sides make the verdict fill a whole line; extra words after it
        // would fail.
        EXPECT_NE(text.out.find("\nverdict " + c.verdict + "\n"), std::string::npos) << text.out;
    }
}

TEST_F(RecordCommands, LogPrintsTimestampThenMessageForEveryEntry) {
    // Seed 3: the start room's right wall has a door at (68, 63); a Slime waits
    // at (69, 65). Three steps reach (67, 63), the fourth opens the door, the
    // fifth and sixth walk through it to (69, 63), the seventh goes down to
    // (69, 64), and the eighth strikes the Slime: round 8.
    const std::string file = (dir_ / "fight.bin").string();
    // Ten actions, none of them a level-up, so the last is played in round 10. That is where the
    // upper bound on the timestamps below comes from.
    ASSERT_EQ(tool("record 3 right right right right right right down down down down -o '" + file + "'").status,
              0);
    const Output log = tool("log '" + file + "'");
    ASSERT_EQ(log.status, 0) << log.err;

    // The seconds carry the round: the blow in round 8 is stamped 05:31:08. The roll is left open,
    // as are the values that follow from it, which are checked by arithmetic instead.
    const std::regex first(
        R"(^ ::: 21XX-03-20 T 05:31:08 :::\nAstronaut hit Slime for (\d) damage!\nRolled (\d) \+ Arm 10 - Leg 8 = (\d+), leading to (\d) bonus damage\.\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log.out, m, first)) << log.out;
    const int damage = std::stoi(m[1]), roll = std::stoi(m[2]), sum = std::stoi(m[3]), bonus = std::stoi(m[4]);
    EXPECT_EQ(sum, roll + 10 - 8);
    // Integer division: a roll of 3 gives sum 5, damage 5 / 6 + 1 = 1 and bonus 0, while a roll of
    // 4 gives sum 6, damage 2 and bonus 1.
    EXPECT_EQ(damage, sum / 6 + 1);
    EXPECT_EQ(bonus, damage - 1);

    // One timestamp per log entry, rounds never going back, none past round 10.
    const std::regex stamp(R"( ::: 21XX-03-20 T 05:31:(\d\d) :::\n)");
    int entries = 0, last = 0;
    for (auto it = std::sregex_iterator(log.out.begin(), log.out.end(), stamp); it != std::sregex_iterator(); ++it) {
        const int round = std::stoi((*it)[1]);
        // Equal rounds are allowed, since one round can log more than one entry.
        EXPECT_GE(round, last);
        EXPECT_LE(round, 10);
        last = round;
        ++entries;
    }
    const Output verified = tool("verify '" + file + "' --json");
    ASSERT_EQ(verified.status, 0) << verified.err;
    // Ties the two commands together: verify must count as many entries as log prints timestamps.
    EXPECT_EQ(nlohmann::json::parse(verified.out)["log_entries"], entries);
    EXPECT_GE(entries, 1);
}

TEST_F(RecordCommands, BadRecordsExitOneWithTheDecodingError) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    // After the leading zero each record holds seed 7, an action count and the actions. The first
    // has one action with tag 5, where only 0 to 4 exist; the second has one complete action and a
    // byte too many; the third promises two actions but holds one.
    const std::vector<Case> cases = {
        {"tag5", {0x00, 0x07, 0x01, 0x05}, "variant index 0 <= i < 5"},
        {"extra", {0x00, 0x07, 0x01, 0x00, 0x00}, "Slice had bytes remaining after deserialization"},
        {"short", {0x00, 0x07, 0x02, 0x00}, "unexpected end of input"},
        {"empty", {}, "unexpected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.name, c.bytes);
        // Both forms of verify and log must fail alike, with nothing on standard output, so a
        // script never takes part of a report for a result.
        for (const std::string& command : std::vector<std::string>{"verify '" + file + "' --json", "verify '" + file + "'", "log '" + file + "'"}) {
            const Output output = tool(command);
            EXPECT_EQ(output.status, 1) << command;
            EXPECT_NE(output.err.find(c.error), std::string::npos) << command << ": " << output.err;
            EXPECT_EQ(output.out, "") << command;
        }
    }
    // A file that cannot be found exits with 1 like a bad record; 2 is kept for wrong usage, as in
    // the next test.
    const Output missing = tool("verify '" + (dir_ / "absent.bin").string() + "'");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err, "");
}

TEST_F(RecordCommands, RecordRefusesUnknownActionsAndWritesNothing) {
    const std::string file = (dir_ / "never.bin").string();
    // In order: an unknown action, a seed that is not a number, no output file, an unknown stat,
    // and no seed.
    for (const std::string& args : std::vector<std::string>{"7 up sideways -o '" + file + "'", "seven up -o '" + file + "'", "7 up",
                                   "7 levelup:foot -o '" + file + "'", "-o '" + file + "'"}) {
        const Output output = tool("record " + args);
        EXPECT_EQ(output.status, 2) << args;
        EXPECT_FALSE(fs::exists(file)) << args;
    }
    // No actions at all is a fresh run: banner, seed, empty list.
    ASSERT_EQ(tool("record 7 -o '" + file + "'").status, 0);
    // Seed 7 fits in one byte, unlike the five bytes of 12345678 above. The zero count is appended
    // as a separate string because a zero inside the literal would end it.
    EXPECT_EQ(slurp(file), "\x1A\r\ntolvane version: 1.0.0\r\n\x07" + std::string(1, '\0'));
}

}  // namespace record_commands_test

namespace record_commands_test {

TEST_F(RecordCommands, InputsThatAreNotRegularRecordsAreRefused) {
    // One byte more than the limit, to pair with the file of exactly 1,000,000 bytes at the end of
    // the test.
    const std::string big = write("big.bin", Bytes(1'000'001, 0));
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would wait
    // forever and hang the test; the tool has to refuse it without waiting for a writer.
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {big, "at most 1000000"},
        {fifo, "not a regular file"},
        {dir_.string(), "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"verify", "log"}) {
            SCOPED_TRACE(std::string(command) + " " + c.path);
            const Output output = tool(std::string(command) + " '" + c.path + "'");
            EXPECT_EQ(output.status, 1);
            EXPECT_NE(output.err.find(c.message), std::string::npos) << output.err;
        }
    }
    // Exactly a million bytes is read (and then fails to decode, not to load).
    const std::string limit = write("limit.bin", Bytes(1'000'000, 0));
    const Output output = tool("verify '" + limit + "'");
    // Only the absence of the size message is checked here, which shows that the limit itself is
    // still allowed.
    EXPECT_EQ(output.err.find("at most"), std::string::npos) << output.err;
}

TEST_F(RecordCommands, RecordWritesOnlyToARegularFileOrANewPath) {
    const std::string target = write("target.bin", Bytes{1, 2, 3});
    const std::string link = (dir_ / "link.bin").string();
    fs::create_symlink(target, link);
    // A symbolic link is refused even though it leads to a regular file; the device and the
    // directory are refused for what they are.
    for (const std::string& path : {link, std::string("/dev/null"), dir_.string()}) {
        SCOPED_TRACE(path);
        const Output output = tool("record 7 up -o '" + path + "'");
        EXPECT_EQ(output.status, 1);
        EXPECT_FALSE(output.err.empty());
    }
    // The link must still be a link and its target unchanged, which rules out both writing through
    // the link and replacing it with a new file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), std::string("\x01\x02\x03"));
    // A save that renamed a finished file over its destination could replace the device node when
    // run with enough rights, so the node's type is checked afterwards.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(tool("record 7 up -o '" + target + "'").status, 0);  // an existing regular file is replaced
    EXPECT_EQ(slurp(target).substr(0, 3), "\x1A\r\n");
}

TEST_F(RecordCommands, TemporaryFileLeftByADeadWriterIsRemovedByTheNextSave) {
    const fs::path file = dir_ / "run.bin";
    // No process has the largest pid there can be; one that had it is gone.
    const fs::path stale = dir_ / "run.bin.tmp.4194304";
    const fs::path other = dir_ / "other.bin.tmp.4194304";
    // Each stream is closed at the end of its statement, so both leftovers are complete files
    // before the tool runs. Their names are the destination's name, .tmp. and a process id.
    std::ofstream(stale) << "half";
    std::ofstream(other) << "half";
    ASSERT_EQ(tool("record 7 up -o '" + file.string() + "'").status, 0);
    EXPECT_FALSE(fs::exists(stale));
    // The clean-up must match the full destination name: the two leftovers share the same process
    // id and differ only in the part before .tmp.
    EXPECT_TRUE(fs::exists(other));  // another file's temporary is not this save's business
    EXPECT_TRUE(fs::exists(file));
}

}  // namespace record_commands_test
