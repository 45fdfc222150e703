// tolvane-tool table, fetch-run, import-csv, remove-run and export-runs, run
// as an operator would: against a stand-in server on loopback, a throwaway
// database and a stopped server's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fake_server.hpp"
#include "leaderboard/kept_run_client.hpp"
#include "support/pg_cluster.hpp"
#include "leaderboard/pg_store.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/table_store.hpp"
#include "tool/tool_runner.hpp"

namespace server_commands_test {

using namespace tolvane::leaderboard;

namespace fs = std::filesystem;
using tolvane::testing::FakeServer;
using tolvane::testing::slurp;
using Bytes = std::vector<std::uint8_t>;

// The two-entry table example: ABC, 150 treasure, 4321 rounds, size 812; then
// Z9Q, dead, no treasure, size 40.
const Bytes kExampleTable = {0x02, 0x41, 0x42, 0x43, 0xFB, 0x2C, 0x01, 0x01, 0xFB, 0xE1,
                             0x10, 0xFB, 0x2C, 0x03, 0x5A, 0x39, 0x51, 0x00, 0x00, 0x28};

// Each test gets its own scratch directory, dir_, from ToolTest. Argument strings go through a
// shell, which is why the tests put paths in single quotes.
class ServerCommands : public tolvane::testing::ToolTest {
protected:
    void write(const fs::path& path, const Bytes& bytes) {
        // Opening for output truncates an existing file. The stream is a temporary, so it is
        // flushed and closed at the end of this statement, and a tool started on the next line
        // reads the whole content.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(ServerCommands, TablePrintsTheRowsAsTextAndJson) {
    FakeServer server(kExampleTable);
    const std::string where = "127.0.0.1 " + std::to_string(server.port());

    const auto text = tool("table " + where);
    ASSERT_EQ(text.status, 0) << text.err;
    // A row without rounds prints DEAD in their place. The columns stand in the order in which
    // fetch-run takes its row.
    EXPECT_EQ(text.out, "ABC 150 4321 812\nZ9Q 0 DEAD 40\n");

    const auto json = tool("table " + where + " --json");
    ASSERT_EQ(json.status, 0) << json.err;
    // Both sides are parsed first, so spacing and key order in the tool's output do not matter.
    // Missing rounds are null here, not DEAD.
    EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::parse(R"([
        {"name": "ABC", "treasure": 150, "rounds": 4321, "size": 812},
        {"name": "Z9Q", "treasure": 0, "rounds": null, "size": 40}])"));
    // One request per invocation, each just the marker: --json changes the printing and not what
    // is sent.
    EXPECT_EQ(server.requests(), (std::vector<Bytes>{Bytes(kTableMarker.begin(), kTableMarker.end()),
                                                     Bytes(kTableMarker.begin(), kTableMarker.end())}));
}

TEST_F(ServerCommands, TableOfAnUnreachableServerFails) {
    std::uint16_t port = 0;
    {
        // Port 0 makes the system pick a free port. The listener goes out of scope before the tool
        // runs, so just the number survives.
        auto listener = tolvane::net::Listener::bind("127.0.0.1", 0, 1);
        ASSERT_TRUE(listener);
        port = listener->port();
    }
    const auto result = tool("table 127.0.0.1 " + std::to_string(port));
    // Status 1 stands for a command that was understood but failed; malformed arguments give 2.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

// The search runs once, on first use, and later callers share the result. A failed search yields
// an empty vector, so callers must check for that before using the record.
const Bytes& played_run() {
    static const Bytes bytes = [] {
        auto run = tolvane::testing::find_ended_run(1, false);
        return run ? run->bytes : Bytes{};
    }();
    return bytes;
}

TEST_F(ServerCommands, FetchRunWritesTheServersRecordForTheRow) {
    const Bytes& record = played_run();
    ASSERT_FALSE(record.empty());
    FakeServer server(record);
    const fs::path out = dir_ / "run.bin";
    // The size has to be the record's real length, because the tool refuses a run whose size
    // differs from the row's.
    const std::string row = " Z9Q 0 DEAD " + std::to_string(record.size()) + " '" + out.string() + "'";
    const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + row);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(slurp(out), std::string(record.begin(), record.end()));

    // Treasure and rounds keep their defaults, which match the 0 and DEAD of the row on the
    // command line.
    LeaderboardEntry dead;
    dead.name = name_from_ascii("Z9Q");
    dead.size = record.size();
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], kept_run_request(dead));

    // An existing regular file is replaced whole.
    write(out, Bytes(10'000, 0xEE));
    ASSERT_EQ(tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + row).status, 0);
    // Comparing the whole file also catches a tail of the 0xEE filler left behind a shorter
    // record.
    EXPECT_EQ(slurp(out), std::string(record.begin(), record.end()));

    // Which of the rows equal to it is meant goes with the request.
    ASSERT_EQ(tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + row + " 2").status, 0);
    // The server's list grows over the whole test: the first fetch, the overwriting one and this
    // one make three, so the last request is at index 2.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests()[2], kept_run_request(dead, 2));
}

TEST_F(ServerCommands, FetchRunWritesNothingThatIsNotARunOfTheRowsSize) {
    const Bytes& record = played_run();
    ASSERT_FALSE(record.empty());
    Bytes garbage(record.size());
    // A fixed pattern that wraps at 256 (3, 10, 17, ... 255, 6, ...), so every test run sees the
    // same bytes.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Each case gets past one check to reach the other. The first reply is a real run, but the row
    // asks for one byte more; the second has exactly the row's size, so its content alone can give
    // it away.
    const struct {
        const char* what;
        Bytes reply;
        std::uint64_t row_size;
    } cases[] = {
        {"a run of another size", record, record.size() + 1},
        {"bytes of the row's size that are no run", garbage, garbage.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer server(c.reply);
        const fs::path out = dir_ / "run.bin";
        const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " Z9Q 0 DEAD " +
                                 std::to_string(c.row_size) + " '" + out.string() + "'");
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("not writing"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ServerCommands, FetchRunWithoutAKeptRunWritesNothing) {
    // Both replies must be reported as "no run". The text is 19 bytes long against a row size of
    // 812, yet it must not be described as a run of the wrong size.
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
    // The link leads to an existing regular file, so a check that followed links would accept it.
    // The tool has to look at the link itself.
    fs::create_symlink(target, dir_ / "link.bin");
    fs::create_directory(dir_ / "folder");
    for (const char* name : {"link.bin", "folder"}) {
        const auto result = tool("fetch-run 127.0.0.1 " + std::to_string(server.port()) + " ABC 150 4321 812 '" +
                                 (dir_ / name).string() + "'");
        EXPECT_EQ(result.status, 1) << name;
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
    }
    // The refused link was not written through either: the target still holds its single byte.
    EXPECT_EQ(slurp(target), "\x42");
    // The output path is checked before the tool connects, so a refusal costs the server no
    // request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ServerCommands, FetchRunRejectsMalformedRows) {
    // In order: a name too short, a name too long, treasure that is no number, DEAD in lower case,
    // a negative size, and a missing size, where the output path slides into the size's place.
    for (const char* row : {"AB 1 2 3", "ABCD 1 2 3", "ABC x 2 3", "ABC 1 dead 3", "ABC 1 2 -3", "ABC 1 2"}) {
        const auto result = tool(std::string("fetch-run 127.0.0.1 8582 ") + row + " '" + (dir_ / "o").string() + "'");
        EXPECT_EQ(result.status, 2) << row;
    }
}

TEST_F(ServerCommands, ImportCsvCopiesRowsAndKeptRunsOnce) {
    tolvane::testing::PgCluster& cluster = tolvane::testing::PgCluster::shared();
    ASSERT_TRUE(cluster.ok()) << "cannot start a PostgreSQL cluster for the tests: " << cluster.error();
    // A database of its own, so the row count below comes from this test's imports alone.
    const std::string conninfo = cluster.create_database();

    const fs::path store = dir_ / "store";
    fs::create_directories(store / "tolvane-runs");
    std::ofstream(store / "tolvane-leaderboards.csv") << "OLD,10,100,3\nDED,0,DEAD,4\nNEW,-2,7,5\n";
    // Record files are named after the zero-based line of the CSV. run0 belongs to OLD and has its
    // 3 bytes, run2 to NEW with 5. DED has no file and must arrive as a row without a run.
    const Bytes run0 = {0x1A, 0x00, 0xFF}, run2 = {0x05, 0x06, 0x07, 0x08, 0x09};
    write(store / "tolvane-runs" / "00000000.run", run0);
    write(store / "tolvane-runs" / "00000002.run", run2);
    // Written for a fourth line that never came: not an accepted run.
    write(store / "tolvane-runs" / "00000003.run", Bytes{0x77});

    const std::string command = "import-csv '" + store.string() + "'";
    // This needs the variable to be unset in the environment the tests run in, since tool() passes
    // that environment on.
    const auto without = tool(command);
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.err.find("TOLVANE_LEADERBOARD_DATABASE"), std::string::npos);

    // tool() starts its command with the tool's path, leaving no room for env in front, so this
    // command is built by hand. The variable is set for the child process alone.
    const std::string env = "env TOLVANE_LEADERBOARD_DATABASE='" + conninfo + "' '" + TOLVANE_TOOL_PATH + "' ";
    auto run_import = [&] {
        const int raw = std::system((env + command + " >/dev/null 2>&1").c_str());
        // std::system returns a wait status that has to be unpacked. Anything but a normal exit
        // becomes -1, which no check here expects.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(run_import(), 0);
    ASSERT_EQ(run_import(), 0);  // the second import adds nothing

    auto opened = open_pg_store(conninfo);
    ASSERT_TRUE(opened) << opened.error();
    const Store& db = *opened.value();
    auto rows = decode_table(db.table()->bytes());
    ASSERT_TRUE(rows);
    // Three rows after two imports: the second run recognised all of them. The checks below also
    // rely on the rows keeping the order of the CSV.
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(rows.value()[0].name, name_from_ascii("OLD"));
    EXPECT_FALSE(rows.value()[1].rounds.has_value());
    EXPECT_EQ(rows.value()[2].treasure, -2);
    EXPECT_EQ(db.kept_run(rows.value()[0]), run0);
    EXPECT_EQ(db.kept_run(rows.value()[1]), std::nullopt);
    EXPECT_EQ(db.kept_run(rows.value()[2]), run2);
}

// A stopped server's folder with three accepted runs, ids 0, 1 and 2.
struct StoppedStore {
    fs::path dir;
    // rows[i] and records[i] belong to the run with id i.
    std::vector<LeaderboardEntry> rows;
    std::vector<Bytes> records;
};
// The local store is destroyed on return, which releases the folder; while it is open, remove-run
// is refused. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value.
StoppedStore make_stopped_store(const fs::path& dir) {
    StoppedStore out{dir, {}, {}};
    fs::create_directories(dir);
    auto store = TableStore::open(dir / kTableFileName);
    EXPECT_TRUE(store) << store.error();
    for (std::uint8_t i = 0; i < 3; ++i) {
        // Run i is 10 + i bytes of the value 0x30 + i, so run 1 is eleven bytes of 0x31. Length
        // and content both tell the records apart.
        out.records.push_back(Bytes(10 + i, static_cast<std::uint8_t>(0x30 + i)));
        // The names are all the same; treasure and size distinguish the rows.
        out.rows.push_back({name_from_ascii("AAA"), i, std::nullopt, out.records.back().size()});
        const AcceptedRun run{out.rows.back(), out.records.back()};
        // Appending one run at a time gives the ids 0, 1 and 2 in loop order.
        EXPECT_TRUE(store.value()->append(std::span(&run, 1)));
    }
    return out;
}

TEST_F(ServerCommands, RemoveRunTakesExactlyOneRowOffForGood) {
    const StoppedStore store = make_stopped_store(dir_ / "store");
    const std::string where = "'" + store.dir.string() + "' ";
    {
        // Refused while a server has the folder open.
        auto running = TableStore::open(store.dir / kTableFileName);
        ASSERT_TRUE(running);
        const auto refused = tool("remove-run " + where + "1");
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("in use"), std::string::npos) << refused.err;
    }
    // The block above has ended and let go of the folder. That this call still finds run 1 also
    // shows that the refused one removed nothing.
    const auto removed = tool("remove-run " + where + "1");
    ASSERT_EQ(removed.status, 0) << removed.err;
    // Run 1 has treasure 1, no rounds and 10 + 1 = 11 bytes.
    EXPECT_EQ(removed.out, "removed run 1: AAA 1 DEAD 11\n");
    EXPECT_EQ(tool("remove-run " + where + "1").status, 1);  // gone already
    EXPECT_EQ(tool("remove-run " + where + "7").status, 1);  // never given
    EXPECT_EQ(tool("remove-run " + where + "one").status, 2);

    // After a restart the other two rows keep their ids and their runs.
    auto reopened = TableStore::open(store.dir / kTableFileName);
    ASSERT_TRUE(reopened) << reopened.error();
    // Ids are not renumbered to close the gap: the second row in the table is still run 2.
    EXPECT_EQ(reopened.value()->table()->ids(), (std::vector<std::uint64_t>{0, 2}));
    EXPECT_EQ(decode_table(reopened.value()->table()->bytes()).value(),
              (std::vector<LeaderboardEntry>{store.rows[0], store.rows[2]}));
    EXPECT_EQ(reopened.value()->kept_run_by_id(2), store.records[2]);
}

TEST_F(ServerCommands, ExportRunsWritesOneFilePerKeptRunNamedByItsId) {
    const StoppedStore store = make_stopped_store(dir_ / "store");
    // Removing the middle run first leaves a gap, so files numbered by position would show up as
    // 00000001.run.
    ASSERT_EQ(tool("remove-run '" + store.dir.string() + "' 1").status, 0);
    const fs::path out = dir_ / "exported";
    const auto result = tool("export-runs '" + store.dir.string() + "' '" + out.string() + "'");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(out)) names.push_back(item.path().filename().string());
    // directory_iterator gives no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"00000000.run", "00000002.run"}));
    EXPECT_EQ(slurp(out / "00000000.run"), std::string(store.records[0].begin(), store.records[0].end()));
    EXPECT_EQ(slurp(out / "00000002.run"), std::string(store.records[2].begin(), store.records[2].end()));

    // An existing file where the output folder should go is a failure, status 1, not a usage
    // error.
    write(dir_ / "a-file", Bytes{1});
    EXPECT_EQ(tool("export-runs '" + store.dir.string() + "' '" + (dir_ / "a-file").string() + "'").status, 1);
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
    // copy_file carries the permissions over, so the copy can be executed.
    fs::copy_file(TOLVANE_TOOL_PATH, bin / "tolvane-tool");
    const fs::path module = fs::path(TOLVANE_TOOL_PATH).parent_path() / "tolvane_pg_store.so";
    ASSERT_TRUE(fs::exists(module)) << "the build puts the module beside the tool";

    // libpq takes a host that is an absolute path as the directory of a Unix socket. This one does
    // not exist, so connecting fails without any network, and the timeout bounds the wait.
    const std::string command = "env TOLVANE_LEADERBOARD_DATABASE='host=" + (dir_ / "nowhere").string() +
                                " dbname=none connect_timeout=2' '" + (bin / "tolvane-tool").string() +
                                "' import-csv '" + store.string() + "' 2>'" + (dir_ / "err.txt").string() + "'";
    // The same command runs twice. The redirection truncates err.txt each time, so the second text
    // cannot contain the first message.
    const auto run = [&] {
        const int raw = std::system(command.c_str());
        return std::pair{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "err.txt")};
    };

    const auto [missing_status, missing_err] = run();
    EXPECT_EQ(missing_status, 1);
    EXPECT_NE(missing_err.find("tolvane-tool import-csv: cannot load the PostgreSQL store: "), std::string::npos)
        << missing_err;
    // The message must name the path beside the copy, not the one beside the built tool.
    EXPECT_NE(missing_err.find((bin / "tolvane_pg_store.so").string()), std::string::npos) << missing_err;

    fs::copy_file(module, bin / "tolvane_pg_store.so");
    const auto [found_status, found_err] = run();
    // The status is 1 both times, since the database cannot be reached either. The message alone
    // shows that the second run got past loading the module.
    EXPECT_EQ(found_status, 1);
    EXPECT_EQ(found_err.find("cannot load"), std::string::npos) << found_err;
    EXPECT_NE(found_err.find("database"), std::string::npos) << found_err;
}

}  // namespace server_commands_test
