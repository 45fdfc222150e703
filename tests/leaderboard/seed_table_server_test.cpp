// Seed tables and the copy check on real servers in child processes on
// loopback, on the embedded store and on a PostgreSQL database: each seed's
// table holds its rows in stored order through restarts, copies of a run
// (exact, or taken over near its end) are refused, and players of one seed who
// open alike and then play their own game are all accepted.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/protocol.hpp"
#include "support/pg_cluster.hpp"
#include "support/seed_runs.hpp"
#include "support/server_process.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace seed_table_server_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using testing::PlayedRun;
using testing::TestDirectory;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string submit(std::uint16_t port, const Bytes& run, std::string_view name) {
    Bytes request = bytes_of("BEGIN THE MINING LOG>" + std::string(name) + "<");
    request.insert(request.end(), run.begin(), run.end());
    auto reply = round_trip(port, request);
    return reply ? std::string(reply->begin(), reply->end()) : "(" + reply.error() + ")";
}

Bytes seed_request(std::uint64_t seed) {
    Bytes request = bytes_of(kSeedTableMarker);
    for (std::size_t i = 0; i < kSeedBytes; ++i) request.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
    return request;
}

Bytes seed_table_bytes(std::uint16_t port, std::uint64_t seed) {
    auto reply = round_trip(port, seed_request(seed));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? reply.value() : Bytes{};
}

Bytes table_bytes(std::uint16_t port) {
    auto reply = round_trip(port, bytes_of(kTableMarker));
    return reply ? reply.value() : Bytes{};
}

// Two seeds with runs of three styles each that open alike for 40 actions
// and then differ, all ended and long; and one more run of the first seed in
// a fourth style, for the tests that submit it twice at once.
struct Fixture {
    testing::StyledSeed first;
    testing::StyledSeed second;
};
const Fixture& fixture() {
    static const Fixture made = [] {
        Fixture out;
        if (auto found = testing::find_styled_seed(1, {0, 1, 2, 3}, 40)) out.first = std::move(*found);
        if (auto found = testing::find_styled_seed(out.first.seed + 1, {0, 5}, 40)) out.second = std::move(*found);
        return out;
    }();
    return made;
}

class SeedServers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(fixture().first.runs.size(), 4u) << "no seed found where four play styles open alike and all end";
        ASSERT_EQ(fixture().second.runs.size(), 2u) << "no second such seed";
    }
    const std::vector<PlayedRun>& first() const { return fixture().first.runs; }
    const std::vector<PlayedRun>& second() const { return fixture().second.runs; }
    std::uint64_t first_seed() const { return fixture().first.seed; }
    std::uint64_t second_seed() const { return fixture().second.seed; }
};

// What every test below does to one server (or to two on one database):
// honest players are accepted and each seed's table holds exactly their
// rows; copies are refused; the resubmission of a player's own run adds
// nothing. Returns the rows it expects each seed's table to hold.
struct Expected {
    std::vector<LeaderboardEntry> first_seed;
    std::vector<LeaderboardEntry> second_seed;
};

Expected play_honest_and_copied(std::uint16_t port, std::uint16_t other_port, const std::vector<PlayedRun>& first,
                                const std::vector<PlayedRun>& second) {
    Expected expected;
    // Three players on one seed, opening alike for a few dozen actions.
    EXPECT_EQ(submit(port, first[0].bytes, "ANN"), "OK.");
    EXPECT_EQ(submit(other_port, second[0].bytes, "CAT"), "OK.");
    EXPECT_EQ(submit(other_port, first[1].bytes, "BOB"), "OK.");
    EXPECT_EQ(submit(port, first[2].bytes, "DAN"), "OK.");
    expected.first_seed = {testing::entry_of(first[0], "ANN"), testing::entry_of(first[1], "BOB"),
                           testing::entry_of(first[2], "DAN")};
    expected.second_seed = {testing::entry_of(second[0], "CAT")};

    // An exact copy under another name, on either server.
    EXPECT_EQ(submit(port, first[1].bytes, "EVE"), "Not your run!");
    EXPECT_EQ(submit(other_port, second[0].bytes, "EVE"), "Not your run!");
    // A run taken over ten actions before its end and finished otherwise.
    const PlayedRun taken = testing::take_over(first[0], 10, 77);
    EXPECT_TRUE(testing::run_ended(taken.dungeon));
    EXPECT_NE(taken.bytes, first[0].bytes);
    EXPECT_GE(testing::shared_actions(taken, first[0]), 100u);
    EXPECT_EQ(submit(other_port, taken.bytes, "EVE"), "Not your run!");
    // The same player sending the same run again (a retry): "OK.", no new row.
    EXPECT_EQ(submit(other_port, first[0].bytes, "ANN"), "OK.");
    return expected;
}

void expect_seed_tables(std::uint16_t port, std::uint64_t first_seed, std::uint64_t second_seed,
                        const Expected& expected) {
    EXPECT_EQ(seed_table_bytes(port, first_seed), encode_table(expected.first_seed));
    EXPECT_EQ(seed_table_bytes(port, second_seed), encode_table(expected.second_seed));
    // A seed nobody played: the empty table.
    EXPECT_EQ(seed_table_bytes(port, second_seed + 1000), Bytes{0x00});
    // The whole table: every accepted run once, in stored order.
    auto whole = decode_table(table_bytes(port));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->size(), expected.first_seed.size() + expected.second_seed.size());
}

ServerConfig on_folder(const TestDirectory& directory) {
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.data_directory = directory.path();
    return config;
}

TEST_F(SeedServers, HoldTheirSeedsRowsAndRefuseCopiesThroughRestarts) {
    TestDirectory directory;
    Expected expected;
    {
        ServerProcess server(on_folder(directory));
        ASSERT_NE(server.port(), 0);
        expected = play_honest_and_copied(server.port(), server.port(), first(), second());
        expect_seed_tables(server.port(), first_seed(), second_seed(), expected);
    }
    // Rebuilt from the kept records at the next start.
    ServerProcess server(on_folder(directory));
    ASSERT_NE(server.port(), 0);
    expect_seed_tables(server.port(), first_seed(), second_seed(), expected);
    EXPECT_EQ(submit(server.port(), first()[2].bytes, "EVE"), "Not your run!");
    EXPECT_EQ(submit(server.port(), first()[2].bytes, "DAN"), "OK.");
    expect_seed_tables(server.port(), first_seed(), second_seed(), expected);
}

TEST_F(SeedServers, ACopySentTwiceAtOnceGivesOneRow) {
    for (const bool same_name : {true, false}) {
        SCOPED_TRACE(same_name ? "the same name twice" : "two names");
        TestDirectory directory;
        ServerProcess server(on_folder(directory));
        ASSERT_NE(server.port(), 0);
        const Bytes& run = first()[3].bytes;
        constexpr int kSenders = 6;
        std::vector<std::future<std::string>> replies;
        for (int i = 0; i < kSenders; ++i) {
            const std::string name = same_name ? "ZED" : "Z0" + std::to_string(i);
            replies.push_back(std::async(std::launch::async, [&, name] { return submit(server.port(), run, name); }));
        }
        int ok = 0, refused = 0;
        for (auto& reply : replies) {
            const std::string text = reply.get();
            ok += text == "OK.";
            refused += text == "Not your run!";
        }
        EXPECT_EQ(ok + refused, kSenders);
        // The one player's retries are all answered "OK."; of many names one wins.
        EXPECT_EQ(ok, same_name ? kSenders : 1);
        auto rows = decode_table(seed_table_bytes(server.port(), first_seed()));
        ASSERT_TRUE(rows) << rows.error();
        EXPECT_EQ(rows->size(), 1u);
        EXPECT_EQ(table_bytes(server.port()), encode_table(rows.value()));
    }
}

TEST_F(SeedServers, HoldOnADatabaseAndTwoServersAgreeSoon) {
    testing::PgCluster& cluster = testing::PgCluster::shared();
    ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
    const std::string conninfo = cluster.create_database();
    TestDirectory directory;
    ServerConfig config = on_folder(directory);
    config.database = conninfo;
    Expected expected;
    {
        ServerProcess one(config);
        ServerProcess two(config);
        ASSERT_NE(one.port(), 0);
        ASSERT_NE(two.port(), 0);
        // Copies are refused whichever server took the run copied.
        expected = play_honest_and_copied(one.port(), two.port(), first(), second());
        // Each server follows the other's runs: a generous deadline, as a
        // loaded machine may take a while (how soon is the benchmarks' matter).
        const auto until = Clock::now() + std::chrono::seconds(15);
        while (Clock::now() < until &&
               (seed_table_bytes(one.port(), first_seed()) != encode_table(expected.first_seed) ||
                seed_table_bytes(two.port(), first_seed()) != encode_table(expected.first_seed) ||
                seed_table_bytes(one.port(), second_seed()) != encode_table(expected.second_seed)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        expect_seed_tables(one.port(), first_seed(), second_seed(), expected);
        expect_seed_tables(two.port(), first_seed(), second_seed(), expected);
    }
    // Loaded again from the database.
    ServerProcess server(config);
    ASSERT_NE(server.port(), 0);
    expect_seed_tables(server.port(), first_seed(), second_seed(), expected);
    EXPECT_EQ(submit(server.port(), first()[1].bytes, "EVE"), "Not your run!");
    EXPECT_FALSE(directory.exists(kTableFileName));
}

}  // namespace seed_table_server_test
}  // namespace tolvane::leaderboard
