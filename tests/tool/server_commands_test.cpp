// tolvane-tool table, fetch-run and import-csv, run as an operator would:
// against a stand-in server on loopback and a throwaway database.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "leaderboard/fake_server.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "leaderboard/pg_cluster.hpp"
#include "leaderboard/pg_store.hpp"
#include "tool/tool_runner.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tolvane::leaderboard;
using tolvane::testing::FakeServer;
using tolvane::testing::slurp;
using Bytes = std::vector<std::uint8_t>;

// The two-entry table example: ABC, 150 treasure, 4321 rounds, size 812; then
// Z9Q, dead, no treasure, size 40.
const Bytes kExampleTable = {0x02, 0x41, 0x42, 0x43, 0xFB, 0x2C, 0x01, 0x01, 0xFB, 0xE1,
                             0x10, 0xFB, 0x2C, 0x03, 0x5A, 0x39, 0x51, 0x00, 0x00, 0x28};

class ServerCommands : public tolvane::testing::ToolTest {
protected:
    void write(const fs::path& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(ServerCommands, TablePrintsTheRowsAsTextAndJson) {
    FakeServer server(kExampleTable);
    const std::string where = "127.0.0.1 " + std::to_string(server.port());

    const auto text = tool("table " + where);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "ABC 150 4321 812\nZ9Q 0 DEAD 40\n");

    const auto json = tool("table " + where + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"([
        {"name": "ABC", "treasure": 150, "rounds": 4321, "size": 812},
        {"name": "Z9Q", "treasure": 0, "rounds": null, "size": 40}])"));
    EXPECT_EQ(server.requests(), (std::vector<Bytes>{Bytes(kTableMarker.begin(), kTableMarker.end()),
                                                     Bytes(kTableMarker.begin(), kTableMarker.end())}));
}

TEST_F(ServerCommands, TableOfAnUnreachableServerFails) {
    std::uint16_t port = 0;
    {
        auto listener = tolvane::net::Listener::bind("127.0.0.1", 0, 1);
        ASSERT_TRUE(listener);
        port = listener->port();
    }
    const auto result = tool("table 127.0.0.1 " + std::to_string(port));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

TEST_F(ServerCommands, FetchRunWritesTheServersRecordForTheRow) {
    Bytes record(5000);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    FakeServer server(record);
    const fs::path out = dir_ / "run.bin";
    const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " Z9Q 0 DEAD 40 '" +
                             out.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(slurp(out), std::string(record.begin(), record.end()));

    LeaderboardEntry dead;
    dead.name = name_from_ascii("Z9Q");
    dead.size = 40;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], kept_run_request(dead));

    // An existing regular file is replaced whole.
    write(out, Bytes(10'000, 0xEE));
    ASSERT_EQ(tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " Z9Q 0 DEAD 40 '" + out.string() + "'")
                  .status,
              0);
    EXPECT_EQ(slurp(out), std::string(record.begin(), record.end()));
}

TEST_F(ServerCommands, FetchRunWithoutAKeptRunWritesNothing) {
    const struct {
        const char* what;
        std::string reply;
    } cases[] = {{"empty reply", ""}, {"older server", "Wrong magic string."}};
    for (const auto& c : cases) {
        FakeServer server(Bytes(c.reply.begin(), c.reply.end()));
        const fs::path out = dir_ / "run.bin";
        const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " ABC 150 4321 812 '" +
                                 out.string() + "'");
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_NE(result.err.find("no run"), std::string::npos) << c.what << ": " << result.err;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
}

TEST_F(ServerCommands, FetchRunRefusesOutputsThatAreNotRegularFiles) {
    FakeServer server(Bytes{0x01, 0x02});
    const fs::path target = dir_ / "target.bin";
    write(target, Bytes{0x42});
    fs::create_symlink(target, dir_ / "link.bin");
    fs::create_directory(dir_ / "folder");
    for (const char* name : {"link.bin", "folder"}) {
        const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " ABC 150 4321 812 '" +
                                 (dir_ / name).string() + "'");
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
    }
    EXPECT_EQ(slurp(target), "\x42");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServerCommands, FetchRunRejectsMalformedRows) {
    for (const char* row : {"AB 1 2 3", "ABCD 1 2 3", "ABC x 2 3", "ABC 1 dead 3", "ABC 1 2 -3", "ABC 1 2"}) {
        const auto result = tool(std::string("fetch-run 127.0.0.1 8582 ") + row + " '" + (dir_ / "o").string() + "'");
        EXPECT_EQ(result.status, 2) << row;
    }
}

TEST_F(ServerCommands, ImportCsvCopiesRowsAndKeptRunsOnce) {
    tolvane::testing::PgCluster& cluster = tolvane::testing::PgCluster::shared();
    ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
    const std::string conninfo = cluster.create_database();

    const fs::path store = dir_ / "store";
    fs::create_directories(store / "tolvane-runs");
    std::ofstream(store / "tolvane-leaderboards.csv") << "OLD,10,100,3\nDED,0,DEAD,4\nNEW,-2,7,5\n";
    const Bytes run0 = {0x1A, 0x00, 0xFF}, run2 = {0x05, 0x06, 0x07, 0x08, 0x09};
    write(store / "tolvane-runs" / "00000000.run", run0);
    write(store / "tolvane-runs" / "00000002.run", run2);
    // Written for a fourth line that never came: not an accepted run.
    write(store / "tolvane-runs" / "00000003.run", Bytes{0x77});

    const std::string command = "import-csv '" + store.string() + "'";
    const auto without = tool(command);
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("TOLVANE_LEADERBOARD_DATABASE"), std::string::npos);

    const std::string env = "env TOLVANE_LEADERBOARD_DATABASE='" + conninfo + "' '" + TOLVANE_TOOL_PATH + "' ";
    auto run_import = [&] {
        const int raw = std::system((env + command + " >/dev/null 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(run_import(), 0);
    ASSERT_EQ(run_import(), 0);  // the second import adds nothing

    auto opened = open_pg_store(conninfo);
    ASSERT_TRUE(opened) << opened.error();
    const Store& db = *opened.value();
    auto rows = decode_table(db.table()->bytes());
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows.value()[0].name, name_from_ascii("OLD"));
    EXPECT_FALSE(rows.value()[1].rounds.has_value());
    EXPECT_EQ(rows.value()[2].treasure, -2);
    EXPECT_EQ(db.kept_run(rows.value()[0]), run0);
    EXPECT_EQ(db.kept_run(rows.value()[1]), std::nullopt);
    EXPECT_EQ(db.kept_run(rows.value()[2]), run2);
}

// The database store is a module loaded from beside the executable and from
// nowhere else: a copy of the tool without it says what is missing, and the
// same copy with the module beside it gets as far as the database.
TEST_F(ServerCommands, ImportCsvLoadsTheStoreModuleFromBesideTheExecutable) {
    const fs::path store = dir_ / "store";
    fs::create_directories(store);
    std::ofstream(store / "tolvane-leaderboards.csv") << "OLD,10,100,3\n";
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    fs::copy_file(TOLVANE_TOOL_PATH, bin / "tolvane-tool");
    const fs::path module = fs::path(TOLVANE_TOOL_PATH).parent_path() / "tolvane_pg_store.so";
    ASSERT_TRUE(fs::exists(module)) << "the build puts the module beside the tool";

    const std::string command = "env TOLVANE_LEADERBOARD_DATABASE='host=" + (dir_ / "nowhere").string() +
                                " dbname=none connect_timeout=2' '" + (bin / "tolvane-tool").string() +
                                "' import-csv '" + store.string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    const auto run = [&] {
        const int raw = std::system(command.c_str());
        return std::pair{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "err.txt")};
    };

    const auto [missing_status, missing_err] = run();
    EXPECT_EQ(missing_status, 1);
    EXPECT_NE(missing_err.find("tolvane-tool import-csv: cannot load the PostgreSQL store: "), std::string::npos)
        << missing_err;
    EXPECT_NE(missing_err.find((bin / "tolvane_pg_store.so").string()), std::string::npos) << missing_err;

    fs::copy_file(module, bin / "tolvane_pg_store.so");
    const auto [found_status, found_err] = run();
    EXPECT_EQ(found_status, 1);
    EXPECT_EQ(found_err.find("cannot load"), std::string::npos) << found_err;
    EXPECT_NE(found_err.find("database"), std::string::npos) << found_err;
}

}  // namespace
