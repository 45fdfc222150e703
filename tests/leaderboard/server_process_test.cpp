// The server under load and attack, each case against a server of its own in a
// child process on loopback, as an operator runs it: trickling clients beyond
// the connection cap, clients that never read a large table, slow replays,
// restarts and a table that cannot be read.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/server.hpp"
#include "support/server_process.hpp"
#include "leaderboard/table_store.hpp"
#include "support/test_directory.hpp"
#include "world/run_record.hpp"

namespace tolvane::leaderboard {
namespace server_process_test {

using Bytes = std::vector<std::uint8_t>;
using testing::TestDirectory;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

ServerConfig loopback(const TestDirectory& directory, std::uint16_t port = 0) {
    ServerConfig config;
    config.bind_address = "127.0.0.1";
    config.port = port;
    config.data_directory = directory.path();
    return config;
}

Bytes submission(std::string_view name, const Bytes& run) {
    Bytes out = bytes_of("BEGIN THE MINING LOG>" + std::string(name) + "<");
    out.insert(out.end(), run.begin(), run.end());
    return out;
}

// A CSV file of `count` entries and the table bytes it loads as.
Bytes write_table(const TestDirectory& directory, int count) {
    std::vector<LeaderboardEntry> entries;
    std::string text;
    for (int i = 0; i < count; ++i) {
        const char name[4] = {char('A' + i % 26), char('A' + i / 26 % 26), char('0' + i % 10), 0};
        entries.push_back({name_from_ascii(name), i % 500, std::uint64_t(100 + i % 900), std::uint64_t(40 + i % 200)});
        text += csv_line(entries.back());
    }
    directory.write(kTableFileName, text);
    return encode_table(entries);
}

TEST(ServerUnderLoad, TricklingFloodBeyondTheCapLocksNobodyOut) {
    TestDirectory directory;
    const Bytes table = write_table(directory, 3);
    ServerProcess server(loopback(directory), 1024);
    ASSERT_NE(server.port(), 0);

    // 1 100 clients, each sending a byte of the marker now and then and never
    // finishing: more than the server may hold open with 1 024 descriptors.
    std::vector<net::Socket> flood;
    for (int i = 0; i < 1100; ++i) {
        auto socket = open_to(server.port());
        ASSERT_TRUE(socket) << socket.error();
        ASSERT_TRUE(socket->send_all(std::string_view("G")));
        flood.push_back(std::move(socket).value());
    }
    for (auto& socket : flood) (void)socket.send_all(std::string_view("I"));

    // A normal table request and a submission are still answered (the
    // deadline is generous: this is about being served at all, not speed).
    auto run = testing::find_ended_run(1, false);
    ASSERT_TRUE(run);
    for (int round = 0; round < 2; ++round) {
        auto answered = round_trip(server.port(), bytes_of("GIVE ME LEADERBOARDS"), std::chrono::seconds(10));
        ASSERT_TRUE(answered) << answered.error();
        auto entries = decode_table(answered.value());
        ASSERT_TRUE(entries) << entries.error();
        EXPECT_EQ(entries->size(), 3u + round);  // with the submissions accepted so far
        EXPECT_EQ(encode_table(std::span(entries->data(), 3)), table);
        auto accepted = round_trip(server.port(), submission("ABC", run->bytes), std::chrono::seconds(10));
        ASSERT_TRUE(accepted) << accepted.error();
        EXPECT_EQ(text_of(accepted.value()), "OK.");
        for (auto& socket : flood) (void)socket.send_all(std::string_view("V"));
    }

    // The oldest of the flood gave their places up: closed without a reply.
    ASSERT_TRUE(flood.front().set_timeout(std::chrono::seconds(1)));
    auto oldest = flood.front().receive_to_end(64);
    if (oldest) { EXPECT_TRUE(oldest->empty()); }  // an orderly close without bytes, or a reset
}

// A store whose table is 64 MiB of bytes: far more than the socket buffers
// hold, so a table request whose client does not read stays being answered.
class HugeTableStore final : public Store {
public:
    TableSnapshot table() const override { return table_; }
    Status append(std::span<const AcceptedRun>) override { return Error{"read-only"}; }
    std::optional<Bytes> kept_run(const LeaderboardEntry&, std::uint64_t) const override { return std::nullopt; }
    std::optional<Bytes> kept_run_by_id(std::uint64_t) const override { return std::nullopt; }
    Result<bool> remove(std::uint64_t) override { return false; }

private:
    TableSnapshot table_ = std::make_shared<const ChunkedTable>(
        0, std::vector<ChunkedTable::Chunk>{std::make_shared<const Bytes>(64u << 20, 0x5A)});
};

TEST(ServerUnderLoad, EvictsTheOldestUnfinishedRequestAndRefusesOnlyWhenAllAreAnswered) {
    TestDirectory directory;
    ServerConfig config = loopback(directory);
    config.max_connections = 3;
    auto started = Server::start(config, std::make_unique<HugeTableStore>());
    ASSERT_TRUE(started) << started.error();
    const std::uint16_t port = started.value()->port();

    // Each connect completes before the next begins, and the listening queue
    // hands connections over in the order they completed: the server takes
    // these three in this order however late it gets to them.
    std::vector<net::Socket> open;
    for (const char* sent : {"GIVE", "GIVE ME", "BEGIN THE MINING LOG>AB"}) {
        auto socket = open_to(port);
        ASSERT_TRUE(socket);
        ASSERT_TRUE(socket->send_all(std::string_view(sent)));
        open.push_back(std::move(socket).value());
    }
    // A fourth takes the place of the first, which is closed without a reply.
    auto fourth = round_trip(port, bytes_of("BEGIN THE MINING LOG>abc<"));
    ASSERT_TRUE(fourth) << fourth.error();
    EXPECT_EQ(text_of(fourth.value()), "Invalid name.");
    auto first = open[0].receive_to_end(64);
    if (first) { EXPECT_TRUE(first->empty()); }
    // The third was left alone: its request completes as usual.
    ASSERT_TRUE(open[2].send_all(std::string_view("C<")));
    ASSERT_TRUE(open[2].shutdown_write());
    auto third = open[2].receive_to_end(64);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(text_of(third.value()), "Version too old.");

    // Every place taken by a table being answered to a client that does not read.
    std::vector<net::Socket> readers;
    for (int i = 0; i < 3; ++i) {
        auto socket = open_to(port);
        ASSERT_TRUE(socket);
        ASSERT_TRUE(socket->send_all(std::string_view("GIVE ME LEADERBOARDS")));
        std::uint8_t byte;
        ASSERT_TRUE(socket->receive(std::span(&byte, 1)));  // its answer has begun
        readers.push_back(std::move(socket).value());
    }
    // A newcomer is closed at once, without a byte, and the answers go on.
    auto refused = round_trip(port, bytes_of("GIVE ME LEADERBOARDS"));
    if (refused) { EXPECT_TRUE(refused->empty()); }
    std::uint8_t chunk[4096];
    auto more = readers[0].receive(chunk);
    ASSERT_TRUE(more) << more.error();
    EXPECT_GT(more.value(), 0u);
}

TEST(ServerUnderLoad, ClientsThatNeverReadALargeTableShareOneCopyOfIt) {
    TestDirectory directory;
    const Bytes table = write_table(directory, 400'000);  // about 4 MB on the wire
    ServerProcess server(loopback(directory));
    ASSERT_NE(server.port(), 0);
    auto first = round_trip(server.port(), bytes_of("GIVE ME LEADERBOARDS"), std::chrono::seconds(20));
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first.value(), table);
    const std::size_t before = server.resident_bytes();

    std::vector<net::Socket> idle;
    for (int i = 0; i < 100; ++i) {
        auto socket = open_to(server.port());
        ASSERT_TRUE(socket);
        ASSERT_TRUE(socket->send_all(std::string_view("GIVE ME LEADERBOARDS")));
        idle.push_back(std::move(socket).value());
    }
    for (auto& socket : idle) {
        std::uint8_t byte;
        ASSERT_TRUE(socket.receive(std::span(&byte, 1)));  // the answer is under way
    }
    const std::size_t during = server.resident_bytes();
    EXPECT_LT(during, before + 2 * table.size()) << "before " << before << ", with 100 idle readers " << during;
    idle.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(server.resident_bytes(), before + 2 * table.size());
}

// 1 000 000 bytes of a run that walks into a wall for ever: valid, never
// ended, and seconds of replay.
Bytes slow_record() {
    world::DungeonSave save{world::version_banner(), 1, {}};
    save.actions.assign(999'967, world::PlayerAction::up());
    return world::encode_save(save);
}

TEST(ServerUnderLoad, TableRequestsAreAnsweredWhileSlowRecordsReplay) {
    TestDirectory directory;
    const Bytes table = write_table(directory, 10'000);
    // The server gets one core for its event loop and two replay workers:
    // the 24 replays then queue for seconds however fast one replay has
    // become or however many cores the machine has, and the event loop must
    // win that core from the workers for every table request. The forked
    // server keeps the affinity it is started with; this thread gets its own
    // back at once.
    ServerConfig config = loopback(directory);
    config.replay_workers = 2;
    cpu_set_t own;
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &own)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    ServerProcess server(std::move(config));
    ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
    ASSERT_NE(server.port(), 0);
    const Bytes slow = submission("SLO", slow_record());
    ASSERT_EQ(slow.size(), 25u + 1'000'000u);

    std::vector<net::Socket> submitters;
    for (int i = 0; i < 24; ++i) {
        auto socket = open_to(server.port());
        ASSERT_TRUE(socket);
        ASSERT_TRUE(socket->send_all(slow));
        ASSERT_TRUE(socket->shutdown_write());
        submitters.push_back(std::move(socket).value());
    }
    // Replays run first come, first served: the last submitter's verdict
    // ends the busy time. A verdict is looked for without waiting.
    std::vector<bool> verdict(submitters.size(), false);
    for (auto& socket : submitters) ASSERT_TRUE(socket.set_timeout(std::chrono::milliseconds(1)));
    const auto verdicts_so_far = [&] {
        std::size_t count = 0;
        for (std::size_t i = 0; i < submitters.size(); ++i) {
            std::uint8_t byte;
            if (!verdict[i] && submitters[i].receive(std::span(&byte, 1))) verdict[i] = true;
            count += verdict[i] ? 1 : 0;
        }
        return count;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Each table request is answered in full, while the replays are still
    // queued, and without waiting for one of them to end: were the event loop
    // to wait for a replay, no table would come back before another verdict.
    // How quickly tables come back is measured by the leaderboard benchmark;
    // here a loaded machine only has to answer within a generous deadline.
    int answered_while_replaying = 0;
    int answered_between_verdicts = 0;
    for (int i = 0; i < 40 && !verdict.back(); ++i) {
        const std::size_t before = verdicts_so_far();
        if (verdict.back()) break;
        auto answered = round_trip(server.port(), bytes_of("GIVE ME LEADERBOARDS"), std::chrono::seconds(10));
        ASSERT_TRUE(answered) << answered.error();
        ASSERT_EQ(answered.value(), table);
        const std::size_t after = verdicts_so_far();
        if (!verdict.back()) ++answered_while_replaying;
        if (after == before) ++answered_between_verdicts;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(answered_while_replaying, 10) << "the replays ended before enough tables were answered";
    EXPECT_GE(answered_between_verdicts, 5) << "table requests waited for replays to end";
}

TEST(ServerRestart, BindsAtOnceRightAfterATableRequest) {
    TestDirectory directory;
    std::uint16_t port = 0;
    {
        ServerProcess first(loopback(directory));
        ASSERT_NE(first.port(), 0);
        port = first.port();
        auto answered = round_trip(port, bytes_of("GIVE ME LEADERBOARDS"));
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered.value(), Bytes{0x00});
    }
    // The server closed that connection first: its side waits in TIME_WAIT.
    ServerProcess second(loopback(directory, port));
    ASSERT_EQ(second.port(), port);
    auto answered = round_trip(port, bytes_of("GIVE ME LEADERBOARDS"));
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(answered.value(), Bytes{0x00});
}

TEST(ServerMode, AStoreThatCannotBeReadStopsTheServerAtStart) {
    TestDirectory directory;
    std::filesystem::create_directory(directory.path() / kTableFileName);
    const ProgramRun run = run_server_mode(directory.path(), {{"TOLVANE_LEADERBOARD_PORT", "0"},
                                                       {"TOLVANE_LEADERBOARD_BIND", "127.0.0.1"}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error_output.find("cannot load the leaderboard"), std::string::npos) << run.error_output;
    EXPECT_NE(run.error_output.find(std::string(kTableFileName)), std::string::npos) << run.error_output;

    auto started = Server::start(loopback(directory));
    ASSERT_FALSE(started);
}

TEST(ServerMode, ADanglingLinkOrAFifoAsTheStoreStopsTheServerAtStart) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* says;
    };
    const Case cases[] = {
        {"a dangling link", [](const std::filesystem::path& p) { std::filesystem::create_symlink("gone.csv", p); },
         "symbolic link to nothing"},
        {"a FIFO", [](const std::filesystem::path& p) { ::mkfifo(p.c_str(), 0644); }, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDirectory directory;
        c.make(directory.path() / kTableFileName);
        // Should the server hang on the store instead of stopping, it is ended
        // after ten seconds and the test fails on its status.
        std::atomic<bool> ended{false};
        std::thread watchdog;
        const ProgramRun run = run_server_mode(
            directory.path(), {{"TOLVANE_LEADERBOARD_PORT", "0"}, {"TOLVANE_LEADERBOARD_BIND", "127.0.0.1"}},
            [&](pid_t pid) {
                watchdog = std::thread([&ended, pid] {
                    for (int i = 0; i < 1000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (!ended) ::kill(pid, SIGKILL);
                });
            });
        ended = true;
        watchdog.join();
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error_output.find(c.says), std::string::npos) << run.error_output;
        EXPECT_NE(run.error_output.find(std::string(kTableFileName)), std::string::npos) << run.error_output;
    }
}

// Starts the server mode on a free port written to a port file, asks it for
// the table once the file is there, then sends it `stop`: the table's bytes,
// and how the process ended.
std::pair<Bytes, ProgramRun> table_then_signal(const TestDirectory& directory, int stop) {
    const std::filesystem::path port_file = directory.path() / "port";
    Bytes reply;
    const ProgramRun run = run_server_mode(
        directory.path(),
        {{"TOLVANE_LEADERBOARD_PORT", "0"}, {"TOLVANE_LEADERBOARD_BIND", "127.0.0.1"},
         {"TOLVANE_LEADERBOARD_PORT_FILE", port_file.string()}},
        [&](pid_t pid) {
            // Up to 15 s for a loaded machine to start the server.
            for (int i = 0; i < 1500 && !std::filesystem::exists(port_file); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::string text = directory.read("port");
            if (!text.empty() && text.back() == '\n') {
                auto answered = round_trip(static_cast<std::uint16_t>(std::stoi(text)), bytes_of("GIVE ME LEADERBOARDS"));
                if (answered) reply = answered.value();
            }
            ::kill(pid, stop);
        });
    return {reply, run};
}

TEST(ServerMode, WritesTheBoundPortToThePortFile) {
    TestDirectory directory;
    EXPECT_EQ(table_then_signal(directory, SIGKILL).first, Bytes{0x00});
}

// A service manager stops the server with SIGTERM (an operator with Ctrl-C,
// SIGINT): it stops serving, waits for its workers and exits with 0.
TEST(ServerMode, SigtermAndSigintStopTheServerCleanly) {
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
        TestDirectory directory;
        const auto [reply, run] = table_then_signal(directory, stop);
        EXPECT_EQ(reply, Bytes{0x00});
        EXPECT_EQ(run.status, 0) << run.error_output;
    }
}

TEST(ServerMode, BadSettingsStopTheServerWithTheirName) {
    TestDirectory directory;
    for (const char* name : {"TOLVANE_LEADERBOARD_MAX_CONNECTIONS", "TOLVANE_LEADERBOARD_DEADLINE_SECONDS"}) {
        SCOPED_TRACE(name);
        const ProgramRun run =
            run_server_mode(directory.path(), {{"TOLVANE_LEADERBOARD_PORT", "0"}, {name, "0"}});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.error_output.find(name), std::string::npos) << run.error_output;
    }
}

}  // namespace server_process_test
}  // namespace tolvane::leaderboard
