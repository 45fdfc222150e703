// Kept runs of the embedded store, against a server process on loopback: an
// accepted run comes back byte for byte, also after a restart; requests for no
// row get nothing and write nothing; a record that cannot be stored costs the
// run its row; a crash between record and line leaves no phantom row and no
// record for a later row.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/records_file.hpp"
#include "leaderboard/run_archive.hpp"
#include "support/run_fixtures.hpp"
#include "support/server_process.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace kept_run_server_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

// `refuse_copies` off: the same run stored again as another row, for the
// cases about equal rows.
ServerConfig loopback(const TestDirectory& directory, bool refuse_copies = true) {
    ServerConfig config;
    config.refuse_copies = refuse_copies;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.data_directory = directory.path();
    return config;
}

Bytes submission(const Bytes& run, std::string_view name = "ABC") {
    Bytes out;
    for (char c : "BEGIN THE MINING LOG>" + std::string(name) + "<") out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

std::string submit(std::uint16_t port, const Bytes& run) {
    auto reply = round_trip(port, submission(run));
    return reply ? std::string(reply->begin(), reply->end()) : "(" + reply.error() + ")";
}

std::vector<LeaderboardEntry> table_of(std::uint16_t port) {
    const std::string_view marker = "GIVE ME LEADERBOARDS";
    auto reply = round_trip(port, Bytes(marker.begin(), marker.end()));
    EXPECT_TRUE(reply) << reply.error();
    if (!reply) return {};
    auto entries = decode_table(reply.value());
    EXPECT_TRUE(entries) << entries.error();
    return entries ? entries.value() : std::vector<LeaderboardEntry>{};
}

std::optional<Bytes> fetch(std::uint16_t port, const LeaderboardEntry& entry, std::uint64_t occurrence = 0) {
    auto fetched = fetch_kept_run({"127.0.0.1", port}, entry, {}, occurrence);
    EXPECT_TRUE(fetched) << fetched.error();
    return fetched ? fetched.value() : std::nullopt;
}

std::uint64_t size_of(const std::filesystem::path& path) {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    return ignored ? 0 : size;
}

struct Runs {
    Bytes dead, alive;
};
const Runs& runs() {
    static const Runs played = [] {
        auto dead = testing::find_ended_run(1, false);
        auto alive = testing::find_ended_run(1, true);
        return Runs{dead ? dead->bytes : Bytes{}, alive ? alive->bytes : Bytes{}};
    }();
    return played;
}

TEST(KeptRuns, AcceptedRunsComeBackByteForByteAlsoAfterARestart) {
    ASSERT_FALSE(runs().dead.empty());
    ASSERT_FALSE(runs().alive.empty());
    TestDirectory directory;
    // A store from before runs were kept: its row loads and has no kept run.
    directory.write(kTableFileName, "OLD,7,DEAD,40\n");
    const LeaderboardEntry old{name_from_ascii("OLD"), 7, std::nullopt, 40};
    auto server = std::make_unique<ServerProcess>(loopback(directory));
    ASSERT_NE(server->port(), 0);
    ASSERT_EQ(submit(server->port(), runs().dead), "OK.");
    ASSERT_EQ(submit(server->port(), runs().alive), "OK.");

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a restart");
        const auto rows = table_of(server->port());
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], old);
        EXPECT_EQ(fetch(server->port(), rows[0]), std::nullopt);
        EXPECT_EQ(fetch(server->port(), rows[1]), runs().dead);
        EXPECT_EQ(fetch(server->port(), rows[2]), runs().alive);
        // Kept in the one records file; no per-run folder is made.
        EXPECT_GT(size_of(directory.path() / kRecordsFileName), runs().dead.size() + runs().alive.size());
        EXPECT_FALSE(directory.exists(kRunFolderName));
        server = std::make_unique<ServerProcess>(loopback(directory));  // the old one is killed first
        ASSERT_NE(server->port(), 0);
    }
}

TEST(KeptRuns, RequestsForNoRowGetNothingAndWriteNothing) {
    ASSERT_FALSE(runs().dead.empty());
    TestDirectory directory;
    ServerProcess server(loopback(directory));
    ASSERT_EQ(submit(server.port(), runs().dead), "OK.");
    const LeaderboardEntry stored = table_of(server.port()).at(0);
    const std::string csv_before = directory.read(kTableFileName);
    const std::string records_before = directory.read(kRecordsFileName);

    Bytes encoded;
    encode_entry(encoded, stored);
    auto request = [](Bytes body) {
        const std::string_view marker = "GIVE ME THE MINE LOG";
        Bytes out(marker.begin(), marker.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    LeaderboardEntry other_size = stored;
    other_size.size += 1;
    LeaderboardEntry other_rounds = stored;
    other_rounds.rounds = 1;
    struct Case {
        const char* what;
        Bytes request;
    };
    const Case cases[] = {
        {"a row with another size", kept_run_request(other_size)},
        {"a row that differs only in rounds", kept_run_request(other_rounds)},
        {"the marker alone", request({})},
        {"a cut-off row", request(Bytes(encoded.begin(), encoded.end() - 1))},
        {"a row with a byte after its occurrence", [&] { Bytes b = encoded; b.push_back(0); b.push_back(0); return request(b); }()},
        {"the second of rows equal to it, when there is one", kept_run_request(stored, 1)},
        {"far more than any row", request(Bytes(4096, 0x41))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = round_trip(server.port(), c.request);
        ASSERT_TRUE(reply) << reply.error();  // an orderly close
        EXPECT_TRUE(reply->empty());
    }
    // The exact row still comes back, and nothing was stored on the way.
    EXPECT_EQ(fetch(server.port(), stored), runs().dead);
    EXPECT_EQ(directory.read(kTableFileName), csv_before);
    EXPECT_EQ(directory.read(kRecordsFileName), records_before);
}

TEST(KeptRuns, ARecordThatCannotBeStoredGetsServerErrorAndLeavesNoRowAndNoFrame) {
    ASSERT_FALSE(runs().dead.empty());
    TestDirectory directory;
    {
        // The server may write files of 64 bytes at most: the records file's
        // header fits, a run's frame does not.
        ServerProcess server(loopback(directory), 0, 64);
        ASSERT_NE(server.port(), 0);
        const std::uint64_t empty = size_of(directory.path() / kRecordsFileName);
        ASSERT_GT(empty, 0u);
        EXPECT_EQ(submit(server.port(), runs().dead), "Server error.");
        EXPECT_TRUE(table_of(server.port()).empty());
        EXPECT_EQ(directory.read(kTableFileName), "");
        EXPECT_EQ(size_of(directory.path() / kRecordsFileName), empty);
    }
    // Once the file can grow again, the same run is kept.
    ServerProcess server(loopback(directory));
    EXPECT_EQ(submit(server.port(), runs().dead), "OK.");
    const auto rows = table_of(server.port());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fetch(server.port(), rows[0]), runs().dead);
}

TEST(KeptRuns, ACrashBetweenFrameAndLineLeavesNoPhantomRowAndNoRecordForALaterRow) {
    ASSERT_FALSE(runs().dead.empty());
    TestDirectory directory;
    auto server = std::make_unique<ServerProcess>(loopback(directory, false));
    ASSERT_EQ(submit(server->port(), runs().dead), "OK.");
    const LeaderboardEntry row = table_of(server->port()).at(0);
    server->kill();
    // What a crash after the next run's frame and before its line leaves: a
    // durable frame for a row equal to the stored one (with other bytes), and
    // the start of another frame.
    const Bytes other(runs().dead.size(), 0xAB);
    const Bytes orphan = run_frame(1, row, other);
    {
        std::ofstream out(directory.path() / kRecordsFileName, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(orphan.data()), static_cast<std::streamsize>(orphan.size()));
        out.write(reinterpret_cast<const char*>(orphan.data()), 30);
    }

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after another restart");
        server = std::make_unique<ServerProcess>(loopback(directory, false));
        const auto rows = table_of(server->port());
        ASSERT_EQ(rows.size(), start == 0 ? 1u : 2u);  // the acknowledged runs, and no other
        EXPECT_EQ(fetch(server->port(), row, 0), runs().dead);
        if (start == 0) {
            // The same run accepted again: its line must not take the crash's frame.
            ASSERT_EQ(submit(server->port(), runs().dead), "OK.");
        }
        EXPECT_EQ(fetch(server->port(), row, 1), runs().dead);
    }
}

TEST(KeptRuns, AKillDuringSubmissionsLosesNothingAcknowledged) {
    ASSERT_FALSE(runs().dead.empty());
    ASSERT_NE(runs().alive.size(), runs().dead.size());  // rows tell the two apart by size
    TestDirectory directory;
    // The same two runs again and again: equal rows, told apart by their order.
    auto server = std::make_unique<ServerProcess>(loopback(directory, false));
    const std::uint16_t port = server->port();
    std::atomic<int> acknowledged[2] = {0, 0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&, i] {
            const Bytes& run = i % 2 ? runs().alive : runs().dead;
            for (;;) {
                auto reply = round_trip(port, submission(run), std::chrono::seconds(5));
                if (!reply || std::string(reply->begin(), reply->end()) != "OK.") return;
                ++acknowledged[i % 2];
            }
        });
    }
    // The kill lands once both kinds have been acknowledged a few times, while
    // the clients keep submitting: however slow the machine, it falls in the
    // middle of the traffic.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((acknowledged[0] < 3 || acknowledged[1] < 3) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server->kill();
    for (auto& client : clients) client.join();

    server = std::make_unique<ServerProcess>(loopback(directory));
    const auto rows = table_of(server->port());
    int stored[2] = {0, 0};
    for (const LeaderboardEntry& row : rows) ++stored[row.size == runs().alive.size() ? 1 : 0];
    EXPECT_GE(stored[0], acknowledged[0].load());
    EXPECT_GE(stored[1], acknowledged[1].load());
    ASSERT_GE(acknowledged[0].load(), 3);
    ASSERT_GE(acknowledged[1].load(), 3);
    ASSERT_FALSE(rows.empty());
    for (const LeaderboardEntry& row : {rows.front(), rows.back()})
        EXPECT_EQ(fetch(server->port(), row), row.size == runs().alive.size() ? runs().alive : runs().dead);
    // Every row has its own run's record, the last of each kind too.
    const std::uint64_t last_of_kind = static_cast<std::uint64_t>(stored[rows.back().size == runs().alive.size()]) - 1;
    EXPECT_EQ(fetch(server->port(), rows.back(), last_of_kind),
              rows.back().size == runs().alive.size() ? runs().alive : runs().dead);
    server->kill();
    auto store = TableStore::open(directory.path() / kTableFileName);
    ASSERT_TRUE(store) << store.error();
    const std::vector<std::uint64_t> ids = store.value()->table()->ids();
    ASSERT_EQ(ids.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(store.value()->kept_run_by_id(ids[i]), rows[i].size == runs().alive.size() ? runs().alive : runs().dead);
    }
}

}  // namespace kept_run_server_test
}  // namespace tolvane::leaderboard
