// Kept runs of the embedded store, against a server process on loopback: an
// accepted run comes back byte for byte, also after a restart; requests for no
// row get nothing and write nothing; a record that cannot be stored costs the
// run its row; a crash between record and line leaves no phantom row.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/run_archive.hpp"
#include "leaderboard/run_fixtures.hpp"
#include "leaderboard/server_process.hpp"
#include "leaderboard/table_store.hpp"
#include "leaderboard/test_directory.hpp"

namespace tolvane::leaderboard {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

ServerConfig loopback(const TestDirectory& directory) {
    ServerConfig config;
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

std::optional<Bytes> fetch(std::uint16_t port, const LeaderboardEntry& entry) {
    auto fetched = fetch_kept_run({"127.0.0.1", port}, entry);
    EXPECT_TRUE(fetched) << fetched.error();
    return fetched ? fetched.value() : std::nullopt;
}

std::vector<std::string> files_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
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
        // One file per run, named by its row's position.
        EXPECT_EQ(files_in(directory.path() / kRunFolderName),
                  (std::vector<std::string>{RunArchive::file_name(1), RunArchive::file_name(2)}));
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
    EXPECT_EQ(files_in(directory.path() / kRunFolderName), std::vector<std::string>{RunArchive::file_name(0)});
}

TEST(KeptRuns, ARecordThatCannotBeStoredGetsServerErrorAndLeavesNoRowAndNoFile) {
    ASSERT_FALSE(runs().dead.empty());
    struct Case {
        const char* what;
        bool needs_permissions;  // root writes into read-only folders anyway
        std::function<void(const std::filesystem::path&)> block, unblock;
    };
    const Case cases[] = {
        {"a file where the folder goes", false,
         [](const std::filesystem::path& folder) { std::ofstream(folder) << "in the way"; },
         [](const std::filesystem::path& folder) { std::filesystem::remove(folder); }},
        {"a read-only folder", true,
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder);
             ::chmod(folder.c_str(), 0555);
         },
         [](const std::filesystem::path& folder) { ::chmod(folder.c_str(), 0755); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_permissions && ::geteuid() == 0) continue;
        TestDirectory directory;
        const auto folder = directory.path() / kRunFolderName;
        ServerProcess server(loopback(directory));
        ASSERT_NE(server.port(), 0);
        c.block(folder);
        EXPECT_EQ(submit(server.port(), runs().dead), "Server error.");
        EXPECT_TRUE(table_of(server.port()).empty());
        EXPECT_EQ(directory.read(kTableFileName), "");
        if (std::filesystem::is_directory(folder)) {
            EXPECT_TRUE(files_in(folder).empty());
        }
        // Once the folder can be written again, the same run is kept at position 0.
        c.unblock(folder);
        EXPECT_EQ(submit(server.port(), runs().dead), "OK.");
        const auto rows = table_of(server.port());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(fetch(server.port(), rows[0]), runs().dead);
    }
}

TEST(KeptRuns, ACrashBetweenRecordAndLineLeavesNoPhantomRow) {
    ASSERT_FALSE(runs().dead.empty());
    ASSERT_FALSE(runs().alive.empty());
    TestDirectory directory;
    const auto folder = directory.path() / kRunFolderName;
    auto server = std::make_unique<ServerProcess>(loopback(directory));
    ASSERT_EQ(submit(server->port(), runs().dead), "OK.");
    server->kill();
    // What a crash after the next run's record and before its line leaves:
    // the record at the next position, and a temporary file of another.
    std::ofstream(folder / RunArchive::file_name(1), std::ios::binary)
        .write(reinterpret_cast<const char*>(runs().alive.data()), static_cast<std::streamsize>(runs().alive.size()));
    std::ofstream(folder / (RunArchive::file_name(2) + ".tmp.12345")) << "half";

    server = std::make_unique<ServerProcess>(loopback(directory));
    const auto rows = table_of(server->port());
    ASSERT_EQ(rows.size(), 1u);  // the acknowledged run, and no other
    EXPECT_EQ(fetch(server->port(), rows[0]), runs().dead);
    EXPECT_EQ(files_in(folder), std::vector<std::string>{RunArchive::file_name(0)});
    // The next accepted run takes the freed position with its own record.
    ASSERT_EQ(submit(server->port(), runs().dead), "OK.");
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{RunArchive::file_name(0), RunArchive::file_name(1)}));
}

TEST(KeptRuns, AKillDuringSubmissionsLosesNothingAcknowledged) {
    ASSERT_FALSE(runs().dead.empty());
    ASSERT_NE(runs().alive.size(), runs().dead.size());  // rows tell the two apart by size
    TestDirectory directory;
    auto server = std::make_unique<ServerProcess>(loopback(directory));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    server->kill();
    for (auto& client : clients) client.join();

    server = std::make_unique<ServerProcess>(loopback(directory));
    const auto rows = table_of(server->port());
    int stored[2] = {0, 0};
    for (const LeaderboardEntry& row : rows) ++stored[row.size == runs().alive.size() ? 1 : 0];
    EXPECT_GE(stored[0], acknowledged[0].load());
    EXPECT_GE(stored[1], acknowledged[1].load());
    ASSERT_GT(acknowledged[0] + acknowledged[1], 0);
    ASSERT_FALSE(rows.empty());
    // Every row has its record, and no record is left without a row.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < rows.size(); ++i) expected.push_back(RunArchive::file_name(i));
    EXPECT_EQ(files_in(directory.path() / kRunFolderName), expected);
    for (const LeaderboardEntry& row : {rows.front(), rows.back()})
        EXPECT_EQ(fetch(server->port(), row), row.size == runs().alive.size() ? runs().alive : runs().dead);
}

}  // namespace
}  // namespace tolvane::leaderboard
