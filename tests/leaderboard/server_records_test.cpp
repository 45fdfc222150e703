// The info-level records an operator reads: one when the server starts
// serving (its store, the rows loaded, its address), one for every submitted
// run (its name, treasure, rounds, replay time, its id when stored, and the
// reply), and one when it stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/server.hpp"
#include "leaderboard/table_store.hpp"
#include "support/record_capture.hpp"
#include "support/run_fixtures.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace server_records_test {

using Bytes = std::vector<std::uint8_t>;

// The server's info-level records (and no finer) for the length of a test.
class RecordCapture : public testing::RecordCapture {
public:
    // The pattern puts spdlog's level name and a space before the message, which is why the
    // expected lines further down begin with "info ".
    RecordCapture() : testing::RecordCapture(diagnostics::server(), spdlog::level::info, "%l %v", 256) {}
};

// Plays one client: sends the marker, the bracketed name and the run, then half-closes so the
// server sees the end of the run, and reads until the server closes. A failed connection or read
// yields an empty string, which matches none of the expected replies.
std::string submit(std::uint16_t port, std::string_view name, const Bytes& run) {
    const std::string head = "BEGIN THE MINING LOG>" + std::string(name) + "<";
    Bytes request(head.begin(), head.end());
    request.insert(request.end(), run.begin(), run.end());
    auto socket = net::connect("127.0.0.1", port, std::chrono::seconds(5));
    EXPECT_TRUE(socket) << socket.error();
    if (!socket) return {};
    EXPECT_TRUE(socket->set_timeout(std::chrono::seconds(30)));
    EXPECT_TRUE(socket->send_all(request));
    EXPECT_TRUE(socket->shutdown_write());
    auto reply = socket->receive_to_end(64);
    EXPECT_TRUE(reply) << reply.error();
    return reply ? std::string(reply->begin(), reply->end()) : std::string();
}

TEST(ServerRecords, StartEachSubmittedRunAndStopAreRecordedAtInfoLevel) {
    auto dead = testing::find_ended_run(1, false);
    ASSERT_TRUE(dead);
    // Another player's death, on another seed: not a copy of the first.
    auto other = testing::find_ended_run(dead->dungeon.seed + 1, false);
    ASSERT_TRUE(other);
    const testing::PlayedRun early = testing::play_run(8, 5);
    // A run that had already ended within these few steps would get another reply than "No early
    // exits!", so the fixture is checked first.
    ASSERT_FALSE(early.dungeon.player_dead() || early.dungeon.treasure_found());
    testing::TestDirectory directory;

    // Capturing begins before the server starts; otherwise the record of its start would be
    // missed.
    RecordCapture capture;
    auto store = open_csv_store(directory.path());
    ASSERT_TRUE(store) << store.error();
    // Taken before the owning pointer is moved into the server. The move hands over ownership but
    // leaves the store where it is, so the reference holds as long as the server keeps the store.
    Store& kept = *store.value();
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    // Port 0 lets the system pick a free port; the number actually bound is read back from the
    // server below and also goes into the expected address.
    config.port = 0;
    config.data_directory = directory.path();
    auto started = Server::start(config, std::move(store).value());
    ASSERT_TRUE(started) << started.error();
    Server& server = *started.value();
    const std::uint16_t port = server.port();
    EXPECT_EQ(submit(port, "ABC", dead->bytes), "OK.");
    EXPECT_EQ(submit(port, "EAR", early.bytes), "No early exits!");
    EXPECT_EQ(submit(port, "XYZ", other->bytes), "OK.");
    // The bytes already stored for ABC, under a new name: refused, yet still replayed, so its
    // record carries the same values as ABC's.
    EXPECT_EQ(submit(port, "CPY", dead->bytes), "Not your run!");
    EXPECT_EQ(submit(port, "BIG", Bytes(1'000'001, 0)), "No spam!");
    EXPECT_EQ(submit(port, "BAD", Bytes{1, 2, 3}), "Version too old.");
    // Only the two "OK." runs got a row. They were submitted one after the other, so ids[0]
    // belongs to ABC and ids[1] to XYZ.
    const std::vector<std::uint64_t> ids = kept.table()->ids();
    ASSERT_EQ(ids.size(), 2u);
    // Stopping comes before the lines are collected, so that the stop record is among them.
    server.stop();

    const std::vector<std::string> lines = capture.lines();
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    // regex_match has to cover the whole line, so a pattern describes a complete record; where the
    // tail is left open, the pattern ends in ".*".
    const auto has = [&](const std::string& pattern) {
        const std::regex wanted(pattern);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return std::regex_match(line, wanted); });
    };
    // The path goes into a regular expression, so its special characters are escaped: "$&" stands
    // for the matched character and the backslash before it is literal, turning "." into "\.".
    const std::string csv = std::regex_replace((directory.path() / kTableFileName).string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    const std::string address = "127\\.0\\.0\\.1:" + std::to_string(port);
    EXPECT_TRUE(has("info Serving 0 row\\(s\\) from " + csv + " on " + address + " \\(TCP\\).*")) << all;
    // Treasure and rounds come from the locally played dungeon, so the record must agree with the
    // server's own replay. The time varies from run to run, and only its form with one decimal is
    // checked.
    const std::string dead_values = std::to_string(dead->dungeon.player_treasure()) + " treasure, " +
                                    std::to_string(dead->dungeon.round) + " rounds, replayed in [0-9]+\\.[0-9] ms";
    EXPECT_TRUE(has("info Run of ABC: " + dead_values + ", stored as run " + std::to_string(ids[0]) + "; replied \"OK\\.\""))
        << all;
    const std::string other_values = std::to_string(other->dungeon.player_treasure()) + " treasure, " +
                                     std::to_string(other->dungeon.round) + " rounds, replayed in [0-9]+\\.[0-9] ms";
    EXPECT_TRUE(has("info Run of XYZ: " + other_values + ", stored as run " + std::to_string(ids[1]) + "; replied \"OK\\.\""))
        << all;
    EXPECT_TRUE(has("info Run of CPY: " + dead_values +
                    ", refused as a copy of another player's run of its seed; replied \"Not your run!\""))
        << all;
    EXPECT_TRUE(has("info Run of EAR: " + std::to_string(early.dungeon.player_treasure()) + " treasure, " +
                    std::to_string(early.dungeon.round) +
                    " rounds, replayed in [0-9]+\\.[0-9] ms, not ended; replied \"No early exits!\""))
        << all;
    // The oversized run is turned away by its length alone and so has no replay time, whereas the
    // three-byte run below is tried and does have one.
    EXPECT_TRUE(has("info Run of BIG: 1000001 bytes, over the size limit, not replayed; replied \"No spam!\"")) << all;
    EXPECT_TRUE(has("info Run of BAD: 3 bytes, replayed in [0-9]+\\.[0-9] ms, does not decode; replied \"Version too old\\.\""))
        << all;
    EXPECT_TRUE(has("info Stopped the leaderboard server on " + address + "\\.")) << all;
}

}  // namespace server_records_test
}  // namespace tolvane::leaderboard
