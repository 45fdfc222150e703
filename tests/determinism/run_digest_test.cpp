// The digest that the determinism gate compares builds by: it tells what the
// replay did (checked against tolvane-tool, a separate program over the same
// record) and a changed action shows on its own line first.
#include "determinism/digest/run_digest.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/durable_file.hpp"
#include "support/test_directory.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace run_digest_test {

namespace fs = std::filesystem;
using tolvane::world::PlayerAction;

const fs::path kCorpus = fs::path(TOLVANE_SOURCE_DIR) / "tests/fixtures/runs";

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. An unreadable fixture marks the test as failed and gives no bytes.
std::vector<std::uint8_t> fixture(const std::string& name) {
    auto bytes = tolvane::read_whole_file(kCorpus / (name + ".run"));
    EXPECT_TRUE(bytes.ok()) << name;
    return bytes ? bytes.value() : std::vector<std::uint8_t>{};
}

std::string digest_of(const std::vector<std::uint8_t>& record) {
    auto digest = tolvane::determinism::run_digest(record);
    EXPECT_TRUE(digest.ok()) << (digest ? "" : digest.error());
    return digest ? digest.value() : std::string{};
}

// Standard output of a shell command, and its exit status.
std::string command_output(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // On this path `*status` keeps whatever the caller put there.
    if (!pipe) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int result = ::pclose(pipe);
    // pclose gives a wait status, not an exit code, so the code has to be extracted. A command
    // that a signal ended is reported as -1.
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return out;
}

// Line ends are dropped, and a final one adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value after `key` on a line of "key value" words.
std::string value_after(const std::string& line, const std::string& key) {
    // Compares whole words and takes the first match, so "health" does not stop at "max_health". A
    // key that is missing or has nothing after it gives an empty string.
    std::istringstream in(line);
    for (std::string word; in >> word;)
        if (word == key && in >> word) return word;
    return {};
}

TEST(RunDigest, LogSectionIsWhatTheToolPrintsForTheSameRecord) {
    for (const char* name : {"beams", "locks", "linger-treasure"}) {
        const std::string digest = digest_of(fixture(name));
        // The line feeds on both sides matter: action lines contain the word "log" too, but never
        // as a whole line. The log text comes after this heading, so the first match is the
        // heading itself.
        const std::size_t log = digest.find("\nlog\n");
        ASSERT_NE(log, std::string::npos) << name;
        const std::string tool_log =
            command_output(std::string(TOLVANE_TOOL_PATH) + " log " + (kCorpus / (std::string(name) + ".run")).string());
        ASSERT_FALSE(tool_log.empty()) << name;
        // Skips the 5 characters of "\nlog\n" and compares through to the end, so surplus text on
        // either side fails as well. A failure prints the fixture's name and not two whole logs.
        EXPECT_TRUE(digest.compare(log + 5, std::string::npos, tool_log) == 0) << name;
    }
}

TEST(RunDigest, FinalStateAgreesWithTheToolsVerification) {
    for (const char* name : {"treasure", "death", "crowded", "wander"}) {
        const std::string digest = digest_of(fixture(name));
        const std::string verify =
            command_output(std::string(TOLVANE_TOOL_PATH) + " verify --json " + (kCorpus / (std::string(name) + ".run")).string());
        // Picks a value out of the JSON by text search. For "round":12, the key's 5 letters plus
        // two quotes and a colon put the value 8 characters on. An opening quote is skipped, and
        // the value ends at the next comma, brace or quote. This needs output without a space
        // after the colon.
        const auto field = [&](const std::string& key) {
            const std::size_t at = verify.find("\"" + key + "\":");
            if (at == std::string::npos) return std::string{};
            std::size_t start = at + key.size() + 3;
            if (verify[start] == '"') ++start;
            return verify.substr(start, verify.find_first_of(",}\"", start) - start);
        };
        // Cut before the log, whose text might otherwise begin a line with one of the prefixes
        // looked for below.
        const std::vector<std::string> lines = lines_of(digest.substr(0, digest.find("\nlog\n")));
        std::string rng, round, depth, player, actions;
        for (const std::string& line : lines) {
            if (line.rfind("rng state ", 0) == 0) rng = value_after(line, "state");
            if (line.rfind("round ", 0) == 0) round = value_after(line, "round"), depth = value_after(line, "depth");
            // The space after the 0 keeps slots such as 01 or 05 out, and the one before it keeps
            // out the "fighters" count line. Slot 0 is the player.
            if (line.rfind("fighter 0 ", 0) == 0) player = line;
            if (line.rfind("record ", 0) == 0) actions = value_after(line, "actions");
        }
        ASSERT_FALSE(rng.empty()) << name;
        // The digest writes the state in hex and the tool in decimal, so the numbers are compared
        // and not their text: ff and 255 would agree.
        EXPECT_EQ(std::stoull(rng, nullptr, 16), std::stoull(field("state"))) << name;
        EXPECT_EQ(round, field("round")) << name;
        EXPECT_EQ(depth, field("level_index")) << name;
        EXPECT_EQ(actions, field("actions")) << name;
        // The character after the value is part of the search, so a health of 1 is not found
        // inside 12. It is a comma except after finger, which closes its object. The quote before
        // the key keeps "health" from matching within "max_health".
        for (const char* key : {"x", "y", "health", "max_health", "arm", "leg", "finger"})
            EXPECT_NE(verify.find("\"" + std::string(key) + "\":" + value_after(player, key) + (std::string(key) == "finger" ? "}" : ",")),
                      std::string::npos)
                << name << " " << key;
    }
}

TEST(RunDigest, OneLinePerActionEachMatchingAReplayOfThatManyActions) {
    const std::vector<std::uint8_t> record = fixture("locks");
    const auto save = tolvane::world::decode_save(record);
    ASSERT_TRUE(save.ok());
    const std::vector<std::string> lines = lines_of(digest_of(record));
    // The loop below reads up to index actions.size() + 1, so there must be more lines than that
    // number.
    ASSERT_GT(lines.size(), save->actions.size() + 1);
    tolvane::world::Dungeon dungeon = tolvane::world::Dungeon::create(save->seed);
    for (std::size_t n = 0; n <= save->actions.size(); ++n) {
        // Nothing is applied for n = 0, which checks the start state. After that, one dungeon is
        // carried along, one action per line.
        if (n > 0) tolvane::world::apply(dungeon, save->actions[n - 1]);
        const std::string& line = lines[n + 1];
        // Stops at the first line out of step, since the comparisons after it would be between
        // different states.
        ASSERT_EQ(value_after(line, "action"), std::to_string(n));
        EXPECT_EQ(value_after(line, "round"), std::to_string(dungeon.round)) << line;
        EXPECT_EQ(value_after(line, "depth"), std::to_string(dungeon.level_index)) << line;
        EXPECT_EQ(std::stoull(value_after(line, "rng"), nullptr, 16), dungeon.rng.state) << line;
        EXPECT_EQ(value_after(line, "log"), std::to_string(dungeon.log.size())) << line;
    }
    EXPECT_EQ(lines[save->actions.size() + 2], "end");
}

// A record with one action changed: the two digests agree up to the line of
// the state after that action, and the comparison names that action.
TEST(RunDigest, ChangedActionIsTheFirstLineWhereDigestsPart) {
    const auto save = tolvane::world::decode_save(fixture("death"));
    ASSERT_TRUE(save.ok());
    const std::size_t changed = 40;
    // The candidates tried below are the four movements, so the action they replace has to be one
    // too.
    ASSERT_TRUE(save->actions[changed].is_movement());
    // The first other direction that leaves a different state behind.
    tolvane::world::DungeonSave other = save.value();
    // The state just after the recorded action at this index, as the slice takes changed + 1
    // actions; it is what each candidate's result is compared with.
    const tolvane::world::Dungeon before = tolvane::world::replay_save(
        {save->version, save->seed, {save->actions.begin(), save->actions.begin() + changed + 1}});
    for (const PlayerAction candidate : {PlayerAction::up(), PlayerAction::down(), PlayerAction::left(), PlayerAction::right()}) {
        other.actions[changed] = candidate;
        const tolvane::world::Dungeon after = tolvane::world::replay_save(
            {other.version, other.seed, {other.actions.begin(), other.actions.begin() + changed + 1}});
        // The recorded direction is among the candidates, but it leads to the same state and is
        // passed over. A step that leaves the state as the recorded one did is passed over too.
        if (!after.same_state(before)) break;
    }
    ASSERT_FALSE(other.actions[changed] == save->actions[changed]);

    const std::vector<std::string> expected = lines_of(digest_of(tolvane::world::encode_save(save.value())));
    const std::vector<std::string> actual = lines_of(digest_of(tolvane::world::encode_save(other)));
    std::size_t first = 0;
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) ++first;
    // Line 0 is the record line, line n + 1 the state after n actions.
    EXPECT_EQ(first, changed + 2);

    const tolvane::testing::TestDirectory temporary;
    const fs::path& directory = temporary.path();
    std::vector<std::uint8_t> left, right;
    // The script reads files, so the lines are joined again with the line feeds that lines_of took
    // off.
    for (const std::string& line : expected) left.insert(left.end(), line.begin(), line.end()), left.push_back('\n');
    for (const std::string& line : actual) right.insert(right.end(), line.begin(), line.end()), right.push_back('\n');
    ASSERT_TRUE(tolvane::write_file_atomically(directory / "expected", left).ok());
    ASSERT_TRUE(tolvane::write_file_atomically(directory / "actual", right).ok());
    int status = 0;
    const std::string script = std::string(TOLVANE_SOURCE_DIR) + "/scripts/compare-digests.sh ";
    const std::string report =
        command_output(script + (directory / "expected").string() + " " + (directory / "actual").string(), &status);
    EXPECT_EQ(status, 1);
    // The space after the number keeps "action 41" from matching "action 410".
    EXPECT_NE(report.find("the runs part at action " + std::to_string(changed + 1) + " "), std::string::npos) << report;
    // A file compared with itself has to give 0, which shows that the 1 above came from the
    // difference and not from the script failing every time.
    command_output(script + (directory / "expected").string() + " " + (directory / "expected").string(), &status);
    EXPECT_EQ(status, 0);
}

TEST(RunDigest, BrokenRecordGivesAnErrorAndNoDigest) {
    std::vector<std::uint8_t> record = fixture("death");
    record.resize(record.size() / 2);
    // Counts calls and not characters, so even an empty piece written before the error would show.
    struct Count : tolvane::determinism::DigestSink {
        std::size_t writes = 0;
        void write(const std::string&) override { ++writes; }
    } sink;
    EXPECT_FALSE(tolvane::determinism::write_run_digest(record, sink).ok());
    EXPECT_EQ(sink.writes, 0u);
}

}  // namespace run_digest_test
