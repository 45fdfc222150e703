// Servers on a PostgreSQL database, as processes on loopback against a
// throwaway cluster of the test's own: two servers sharing one database, an
// imported embedded store served with its kept runs, restarts, and a database
// that cannot be reached.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "support/pg_cluster.hpp"
#include "leaderboard/pg_store.hpp"
#include "leaderboard/run_archive.hpp"
#include "support/run_fixtures.hpp"
#include "support/server_process.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"

namespace tolvane::leaderboard {
namespace pg_server_test {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using testing::PgCluster;
using testing::TestDirectory;

// The config the database tests give their servers. Port 0 asks the system for a free port, so two
// servers can run at once, and the tests read the real number from port(). The data directory is
// filled in so that a test can check that nothing was written there.
ServerConfig on_database(const std::string& conninfo, const TestDirectory& directory) {
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = 0;
    config.data_directory = directory.path();  // must stay unused
    config.database = conninfo;
    return config;
}

// Sends one run over a raw connection and returns the reply as text. With the name "ONE" the
// request is the marker, "ONE", "<" and then the run's bytes unchanged. A failed round trip comes
// back in parentheses, so it cannot equal "OK." and the cause shows in the assertion message.
std::string submit(std::uint16_t port, const Bytes& run, std::string_view name) {
    Bytes request;
    for (char c : "BEGIN THE MINING LOG>" + std::string(name) + "<") request.push_back(static_cast<std::uint8_t>(c));
    request.insert(request.end(), run.begin(), run.end());
    auto reply = round_trip(port, request);
    return reply ? std::string(reply->begin(), reply->end()) : "(" + reply.error() + ")";
}

// The table reply as raw bytes, or no bytes at all when the request failed. Two failed requests
// therefore compare equal, so comparing two servers also needs a check on the number of rows.
Bytes table_bytes(std::uint16_t port) {
    const std::string_view marker = "GIVE ME LEADERBOARDS";
    auto reply = round_trip(port, Bytes(marker.begin(), marker.end()));
    return reply ? reply.value() : Bytes{};
}

// Gives an empty list for a failed request as well as for a reply that does not decode, so callers
// assert the size before they index into the rows.
std::vector<LeaderboardEntry> table_of(std::uint16_t port) {
    auto entries = decode_table(table_bytes(port));
    return entries ? entries.value() : std::vector<LeaderboardEntry>{};
}

// Two outcomes are kept apart here: a fetch that fails is recorded as a test failure, while one
// that succeeds may still hold nullopt because the row has no kept run. Without the expectation, a
// broken connection would pass for a missing run.
std::optional<Bytes> fetch(std::uint16_t port, const LeaderboardEntry& entry) {
    auto fetched = fetch_kept_run({"127.0.0.1", port}, entry);
    EXPECT_TRUE(fetched) << fetched.error();
    return fetched ? fetched.value() : std::nullopt;
}

// The search runs once per process, on first use, and its result is shared by the tests. Finding
// nothing gives empty bytes, which SetUp turns into a failure.
const Bytes& dead_run() {
    static const Bytes bytes = [] {
        auto run = testing::find_ended_run(1, false);
        return run ? run->bytes : Bytes{};
    }();
    return bytes;
}
// Another player's death, on a later seed: a run of its own, not a copy.
const Bytes& other_dead_run() {
    static const Bytes bytes = [] {
        auto first = testing::find_ended_run(1, false);
        // Searches again from one past the seed the first search found: if that was 4, this one is
        // given 5.
        auto run = first ? testing::find_ended_run(first->dungeon.seed + 1, false) : std::nullopt;
        return run ? run->bytes : Bytes{};
    }();
    return bytes;
}
const Bytes& alive_run() {
    static const Bytes bytes = [] {
        auto run = testing::find_ended_run(1, true);
        return run ? run->bytes : Bytes{};
    }();
    return bytes;
}

// Each test works on a database made for it in the shared cluster, so exact row counts can be
// asserted without regard to the other tests.
class PgServers : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so an empty run is reported
        // here and not later as a submission the server refused.
        ASSERT_FALSE(dead_run().empty());
        ASSERT_FALSE(alive_run().empty());
        ASSERT_FALSE(other_dead_run().empty());
        PgCluster& cluster = PgCluster::shared();
        ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
        conninfo = cluster.create_database();
    }
    std::string conninfo;
    TestDirectory directory;
};

TEST_F(PgServers, TwoServersSharingADatabaseServeEqualTablesSoonAfter) {
    ServerProcess first(on_database(conninfo, directory));
    ServerProcess second(on_database(conninfo, directory));
    // Port 0 was only the request; any other value shows that the process is listening on a port
    // of its own.
    ASSERT_NE(first.port(), 0);
    ASSERT_NE(second.port(), 0);

    // Each call waits for its reply before the next run is sent, so the commits happen in the
    // order ONE, TWO, THR although two servers take them.
    ASSERT_EQ(submit(first.port(), dead_run(), "ONE"), "OK.");
    ASSERT_EQ(submit(second.port(), alive_run(), "TWO"), "OK.");
    ASSERT_EQ(submit(first.port(), other_dead_run(), "THR"), "OK.");
    const auto acknowledged = Clock::now();
    Bytes a, b;
    // Equal bytes alone would not do: both servers could still lack the last run, or both requests
    // could have failed. Running out of time only leaves the loop; the expectations after it
    // decide the result.
    for (;;) {
        a = table_bytes(first.port());
        b = table_bytes(second.port());
        // A generous deadline: a loaded machine may take a while to refresh.
        if ((a == b && table_of(first.port()).size() == 3) || Clock::now() - acknowledged > std::chrono::seconds(15))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(a, b);
    // Read from the second server, which took only TWO itself, so the other two rows must have
    // reached it through the database.
    const auto rows = table_of(second.port());
    ASSERT_EQ(rows.size(), 3u);
    // The stored order is the order of commit, whichever server took the run.
    EXPECT_EQ(name_to_utf8(rows[0].name) + name_to_utf8(rows[1].name) + name_to_utf8(rows[2].name), "ONETWOTHR");
    // Either server serves any row's kept run.
    EXPECT_EQ(fetch(second.port(), rows[0]), dead_run());
    // Each of these two fetches goes to the server that did not take the run.
    EXPECT_EQ(fetch(first.port(), rows[1]), alive_run());
    // The CSV store was never touched.
    EXPECT_FALSE(directory.exists(kTableFileName));
    EXPECT_FALSE(directory.exists(kRunFolderName));
}

TEST_F(PgServers, AnImportedStoreIsServedWithItsKeptRunsAndARestartKeepsEverything) {
    // An embedded store with a row from before runs were kept and two kept runs.
    TestDirectory embedded;
    // Written before any server opens the folder, so this row is loaded as an existing one and has
    // no kept run. It stays first, ahead of the two submitted rows.
    embedded.write(kTableFileName, "OLD,7,DEAD,40\n");
    {
        // No database is set, so this server uses the embedded store in the folder. The block ends
        // the process before the test reads its files.
        ServerConfig config;
        config.bind_address = "127.0.0.1";
        config.port = 0;
        config.data_directory = embedded.path();
        ServerProcess csv_server(config);
        ASSERT_EQ(submit(csv_server.port(), dead_run(), "CSV"), "OK.");
        ASSERT_EQ(submit(csv_server.port(), alive_run(), "CSV"), "OK.");
    }
    // Imported as the tool does: the rows as the server loads them, each with its id and record.
    const std::string text = embedded.read(kTableFileName);
    const CsvTable csv = parse_csv(text);
    std::vector<ImportedRow> imported;
    {
        auto store = TableStore::open(embedded.path() / kTableFileName);
        ASSERT_TRUE(store) << store.error();
        const std::vector<std::uint64_t> ids = store.value()->table()->ids();
        // Ids come from the opened store and entries from the parsed text, and the loop pairs them
        // by index, so the two lists must have the same length.
        ASSERT_EQ(ids.size(), csv.entries.size());
        for (std::size_t i = 0; i < csv.entries.size(); ++i) {
            // Holds a value only for a row with a kept run. The old row takes the other branch,
            // which leaves both its record and its time unset.
            auto kept = store.value()->kept_run_and_time(ids[i]);
            if (kept)
                imported.push_back({ids[i], csv.entries[i], std::move(kept->record), kept->accepted});
            else
                imported.push_back({ids[i], csv.entries[i], std::nullopt});
        }
    }
    ASSERT_EQ(imported.size(), 3u);
    // The submitted runs carry the times they were accepted; the old row has none.
    EXPECT_FALSE(imported[0].accepted);
    ASSERT_TRUE(imported[1].accepted && imported[2].accepted);
    // The folder's path is stored as the import source, and the second import below must pass the
    // same one to be recognised.
    auto added = import_into_pg(conninfo, embedded.path().string(), imported);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added.value(), 3u);
    {
        // The times go with the rows, to the millisecond.
        pqxx::connection connection(conninfo);
        pqxx::read_transaction tx(connection);
        // PostgreSQL gives the epoch in seconds, so it is multiplied and rounded to whole
        // milliseconds, the unit of the imported times: 12.345 seconds becomes 12345.
        const pqxx::result times = tx.exec_params(
            "SELECT round(extract(epoch FROM accepted) * 1000)::bigint FROM tolvane_runs WHERE import_source = $1 "
            "ORDER BY import_position",
            embedded.path().string());
        tx.commit();
        ASSERT_EQ(times.size(), 3u);
        EXPECT_TRUE(times[0][0].is_null());
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(times[i][0].as<std::int64_t>(), imported[i].accepted->time_since_epoch().count()) << i;
    }

    // Held by pointer so that the loop can replace the process with a new one on the same
    // database.
    auto server = std::make_unique<ServerProcess>(on_database(conninfo, directory));
    ASSERT_EQ(submit(server->port(), other_dead_run(), "NEW"), "OK.");
    // The first pass checks the server that took NEW, then replaces it; the second checks the
    // replacement and replaces it too. The new process is constructed before the old one is
    // destroyed, so the two overlap briefly.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "after a restart");
        const auto rows = table_of(server->port());
        ASSERT_EQ(rows.size(), 4u);
        // The imported rows come first, in their original order, and the run submitted afterwards
        // is the fourth.
        EXPECT_EQ(std::vector<LeaderboardEntry>(rows.begin(), rows.begin() + 3), csv.entries);
        EXPECT_EQ(fetch(server->port(), rows[0]), std::nullopt);
        EXPECT_EQ(fetch(server->port(), rows[1]), dead_run());
        EXPECT_EQ(fetch(server->port(), rows[2]), alive_run());
        EXPECT_EQ(fetch(server->port(), rows[3]), other_dead_run());
        server = std::make_unique<ServerProcess>(on_database(conninfo, directory));
        ASSERT_NE(server->port(), 0);
    }
    // A second import adds nothing.
    auto again = import_into_pg(conninfo, embedded.path().string(), imported);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), 0u);
    // Asked of the server that is already running, which must still show three imported rows and
    // one submitted.
    EXPECT_EQ(table_of(server->port()).size(), 4u);
}

// A plain TEST, since it submits no runs and needs no search for them.
TEST(PgServerMode, RefusesToStartOnADatabaseItCannotUse) {
    TestDirectory directory;
    PgCluster& cluster = PgCluster::shared();
    ASSERT_TRUE(cluster.ok()) << cluster.error();
    // A database whose tables are of another version.
    const std::string other_version = cluster.create_database();
    {
        // Opening the store once creates the schema, and the block closes it before the version is
        // altered.
        auto store = open_pg_store(other_version);
        ASSERT_TRUE(store) << store.error();
    }
    {
        pqxx::connection connection(other_version);
        pqxx::work tx(connection);
        // Adding one gives a version that differs from the program's own, whatever that currently
        // is.
        tx.exec0("UPDATE tolvane_schema_version SET version = version + 1");
        tx.commit();
    }
    struct Case {
        const char* what;
        std::string conninfo;
        const char* message;
    };
    // A host that begins with a slash is taken by libpq as a socket directory. The folder
    // "nowhere" is not created here, so that connection fails without any network.
    const Case cases[] = {
        {"nothing listening", "host=" + (directory.path() / "nowhere").string() + " dbname=tolvane user=tolvane",
         "cannot reach the leaderboard database"},
        {"another schema version", other_version, "schema version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramRun run = run_server_mode(directory.path(), {{"TOLVANE_LEADERBOARD_PORT", "0"},
                                                                  {"TOLVANE_LEADERBOARD_BIND", "127.0.0.1"},
                                                                  {"TOLVANE_LEADERBOARD_DATABASE", c.conninfo}});
        EXPECT_EQ(run.status, 1);
        // The message has to name the setting at fault as well as the cause, so that whoever
        // starts the server knows what to change.
        EXPECT_NE(run.error_output.find("TOLVANE_LEADERBOARD_DATABASE"), std::string::npos) << run.error_output;
        EXPECT_NE(run.error_output.find(c.message), std::string::npos) << run.error_output;
        // A server that cannot use its database must exit, not fall back to an embedded table in
        // the data directory.
        EXPECT_FALSE(std::filesystem::exists(directory.path() / kTableFileName));
    }
}

}  // namespace pg_server_test
}  // namespace tolvane::leaderboard
