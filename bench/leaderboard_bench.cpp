// Leaderboard server throughput on loopback: submissions per second with an
// empty table and with one million stored entries (a submission must cost the
// same either way), table requests per second with ten thousand entries, side
// by side with nginx serving a file of the same bytes (1 and 16 clients), and
// submissions per second from 16 clients with the store on disk and on a
// memory file system, and the time of a table request while slow submissions
// keep the replay workers busy; a seed table request on a million rows of a
// thousand seeds against a whole-table request on a thousand rows (and both
// on one store of a thousand rows of one seed), and
// submissions per second with and without the check for copied runs.
//
// The benchmarks that send one run again and again let copies through
// (ServerConfig::refuse_copies): the same record under one name is otherwise
// stored once, and what they measure is the cost of storing.
//
// TOLVANE_BENCH_SERVER=/path/to/program runs the side-by-side benchmarks
// against that program's "--leaderboard-server" mode in a process of its own
// (an older build, say) instead of the server of this build.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/protocol.hpp"
#include "leaderboard/server.hpp"
#include "leaderboard/table_store.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"
#include "support/seed_runs.hpp"
#include "support/test_directory.hpp"
#include "leaderboard/records_file.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::leaderboard;
using Bytes = std::vector<std::uint8_t>;

// A short run that ends in death: random moves (a fixed generator) from the
// first seed whose player falls within a few thousand actions.
const Bytes& dead_run() {
    static const Bytes bytes = [] {
        for (std::uint64_t seed = 1;; ++seed) {
            world::Dungeon dungeon = world::Dungeon::create(seed);
            std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            for (int i = 0; i < 3000 && !dungeon.player_dead() && !dungeon.treasure_found(); ++i) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const auto kind = static_cast<world::ActionKind>((state >> 33) % 4);
                world::apply(dungeon, dungeon.level_up_pending ? world::PlayerAction::level_up(world::Stat::Leg) : world::PlayerAction{kind});
            }
            if (dungeon.player_dead()) return world::to_save_bytes(dungeon);
        }
    }();
    return bytes;
}

// The CSV store goes under TOLVANE_BENCH_DIR if set (e.g. /dev/shm, to measure
// the server without the disk's fsync latency), else the temporary directory.
class Directory {
public:
    Directory() : folder_(parent()) {}
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    static std::filesystem::path parent() {
        const char* base = std::getenv("TOLVANE_BENCH_DIR");
        return base ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    }
    tolvane::testing::TestDirectory folder_;
};

void write_entries(const std::filesystem::path& directory, std::int64_t count) {
    if (count == 0) return;
    std::ofstream out(directory / kTableFileName, std::ios::binary);
    for (std::int64_t i = 0; i < count; ++i) {
        out << static_cast<char>('A' + i % 26) << static_cast<char>('A' + i / 26 % 26) << static_cast<char>('0' + i % 10)
            << ',' << i % 500 << ',' << (i % 3 == 0 ? std::string("DEAD") : std::to_string(100 + i % 900)) << ','
            << 40 + i % 200 << '\n';
    }
}

// A server of this build on loopback over `directory`.
Result<std::unique_ptr<Server>> start_server(const std::filesystem::path& directory, bool refuse_copies = false) {
    ServerConfig config{"127.0.0.1", 0, directory};
    config.refuse_copies = refuse_copies;
    return Server::start(config);
}

Bytes round_trip(std::uint16_t port, const Bytes& request) {
    auto socket = net::connect("127.0.0.1", port, std::chrono::seconds(5));
    if (!socket) return {};
    (void)socket->send_all(request);
    (void)socket->shutdown_write();
    auto reply = socket->receive_to_end(16 * 1024);
    return reply ? reply.value() : Bytes{};
}

Bytes table_request() {
    const std::string_view marker = "GIVE ME LEADERBOARDS";
    return Bytes(marker.begin(), marker.end());
}

void BM_Submission(benchmark::State& state) {
    Directory directory;
    write_entries(directory.path(), state.range(0));
    auto server = start_server(directory.path());
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::uint16_t port = server.value()->port();
    // Load the stored table before timing (the first use reads the file).
    if (round_trip(port, table_request()).empty()) {
        state.SkipWithError("table request failed");
        return;
    }
    const std::string_view head = "BEGIN THE MINING LOG>BEN<";
    Bytes request(head.begin(), head.end());
    request.insert(request.end(), dead_run().begin(), dead_run().end());
    const Bytes ok = {'O', 'K', '.'};
    for (auto _ : state) {
        if (round_trip(port, request) != ok) {
            state.SkipWithError("submission refused");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["run_bytes"] = static_cast<double>(dead_run().size());
}
BENCHMARK(BM_Submission)->ArgName("stored")->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two submission cases side by side: one server with an empty table, one
// with a million entries, submitted to in turn, so that load on the machine
// falls on both alike. Reports each rate and their ratio (million / empty).
void BM_SubmissionPaired(benchmark::State& state) {
    Directory empty_directory, full_directory;
    write_entries(full_directory.path(), 1'000'000);
    auto empty = start_server(empty_directory.path());
    auto full = start_server(full_directory.path());
    if (!empty || !full) {
        state.SkipWithError("server did not start");
        return;
    }
    const std::uint16_t ports[2] = {empty.value()->port(), full.value()->port()};
    for (const auto port : ports) (void)round_trip(port, table_request());
    const std::string_view head = "BEGIN THE MINING LOG>BEN<";
    Bytes request(head.begin(), head.end());
    request.insert(request.end(), dead_run().begin(), dead_run().end());
    const Bytes ok = {'O', 'K', '.'};
    std::chrono::duration<double> spent[2] = {};
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            const auto start = std::chrono::steady_clock::now();
            const bool accepted = round_trip(ports[which], request) == ok;
            spent[which] += std::chrono::steady_clock::now() - start;
            if (!accepted) state.SkipWithError("submission refused");
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_per_s"] = n / spent[0].count();
    state.counters["million_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[0].count() / spent[1].count();
}
BENCHMARK(BM_SubmissionPaired)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(5.0);

// The table's share of a submission alone (no network, no replay): the durable
// CSV append and the in-memory append, with an empty and a million-entry table.
void BM_StoreAppend(benchmark::State& state) {
    Directory directory;
    write_entries(directory.path(), state.range(0));
    auto store = TableStore::open(directory.path() / kTableFileName);
    if (!store) {
        state.SkipWithError(store.error().c_str());
        return;
    }
    const AcceptedRun run{{{U'B', U'E', U'N'}, 17, std::nullopt, 579}, {}};
    for (auto _ : state) {
        if (!store.value()->append(std::span(&run, 1))) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreAppend)->ArgName("stored")->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TableRequest(benchmark::State& state) {
    Directory directory;
    write_entries(directory.path(), state.range(0));
    auto server = Server::start({"127.0.0.1", 0, directory.path()});
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::uint16_t port = server.value()->port();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Bytes table = round_trip(port, table_request());
        if (table.empty()) {
            state.SkipWithError("table request failed");
            break;
        }
        bytes += table.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TableRequest)->ArgName("stored")->Arg(10'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1 000 000 bytes of a run that walks into a wall for ever: valid, never
// ended, and seconds of replay each.
const Bytes& slow_submission() {
    static const Bytes bytes = [] {
        world::DungeonSave save{world::version_banner(), 1, {}};
        save.actions.assign(999'967, world::PlayerAction::up());
        const std::string_view head = "BEGIN THE MINING LOG>SLO<";
        Bytes request(head.begin(), head.end());
        const Bytes record = world::encode_save(save);
        request.insert(request.end(), record.begin(), record.end());
        return request;
    }();
    return bytes;
}

// The time a table request (ten thousand entries) takes while `slow` slow
// submissions wait for two replay workers: every timed request is made while
// replays are queued (a new batch is sent whenever the last one's final
// verdict arrives), so it measures how well the event loop keeps answering
// while the workers are busy. Reports the median and the slowest request.
void BM_TableRequestDuringSlowReplays(benchmark::State& state) {
    const int slow = static_cast<int>(state.range(0));
    Directory directory;
    write_entries(directory.path(), 10'000);
    ServerConfig config{"127.0.0.1", 0, directory.path()};
    config.replay_workers = 2;
    auto server = Server::start(config);
    if (!server) {
        state.SkipWithError(server.error().c_str());
        return;
    }
    const std::uint16_t port = server.value()->port();
    if (round_trip(port, table_request()).empty()) {
        state.SkipWithError("table request failed");
        return;
    }

    std::vector<net::Socket> submitters;
    const auto submit_batch = [&] {
        submitters.clear();
        for (int i = 0; i < slow; ++i) {
            auto socket = net::connect("127.0.0.1", port, std::chrono::seconds(5));
            if (!socket || !socket->send_all(slow_submission()) || !socket->shutdown_write()) return false;
            if (!socket->set_timeout(std::chrono::milliseconds(1))) return false;
            submitters.push_back(std::move(socket).value());
        }
        return true;
    };
    // Replays run first come, first served: the last submitter's verdict
    // ends the busy time.
    const auto replays_running = [&] {
        std::uint8_t byte;
        return !submitters.empty() && !submitters.back().receive(std::span(&byte, 1));
    };

    std::vector<double> milliseconds;
    for (auto _ : state) {
        if (!replays_running() && !submit_batch()) {
            state.SkipWithError("slow submissions could not be sent");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const Bytes table = round_trip(port, table_request());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (table.empty()) {
            state.SkipWithError("table request failed");
            break;
        }
        state.SetIterationTime(seconds);
        milliseconds.push_back(seconds * 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // as a client polling now and then
    }
    if (milliseconds.empty()) return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["max_ms"] = milliseconds.back();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TableRequestDuringSlowReplays)
    ->ArgName("slow")
    ->Arg(24)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// ------------------------------------------------------------ side by side

std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts(std::uint16_t port) { return static_cast<bool>(net::connect("127.0.0.1", port, std::chrono::seconds(1))); }

// A program started in `directory` and killed when this goes.
class Process {
public:
    Process(const std::filesystem::path& directory, std::vector<std::string> argv,
            std::vector<std::pair<std::string, std::string>> environment) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(directory.c_str()) != 0) ::_exit(126);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (auto& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

private:
    pid_t pid_ = -1;
};

// The leaderboard server under test: this build's, in this process, or the
// program named by TOLVANE_BENCH_SERVER in a process of its own.
class ServerUnderTest {
public:
    explicit ServerUnderTest(const std::filesystem::path& directory) {
        if (const char* program = std::getenv("TOLVANE_BENCH_SERVER")) {
            port_ = free_port();
            process_ = std::make_unique<Process>(
                directory, std::vector<std::string>{program, "--leaderboard-server"},
                std::vector<std::pair<std::string, std::string>>{{"TOLVANE_LEADERBOARD_PORT", std::to_string(port_)}});
            for (int i = 0; i < 400 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
            if (!accepts(port_)) port_ = 0;
            return;
        }
        ServerConfig config;
        config.bind_address = "127.0.0.1";
        config.port = 0;
        config.data_directory = directory;
        config.refuse_copies = false;  // one run, again and again
        auto server = Server::start(config);
        if (!server) return;
        server_ = std::move(server).value();
        port_ = server_->port();
    }
    std::uint16_t port() const { return port_; }  // 0: did not start

private:
    std::unique_ptr<Server> server_;
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
};

// nginx serving `bytes` as the file /table, from a configuration of its own
// in `directory`, on 127.0.0.1.
class StaticFileServer {
public:
    StaticFileServer(const std::filesystem::path& directory, const Bytes& bytes) {
        std::filesystem::create_directories(directory / "www");
        std::ofstream(directory / "www" / "table", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        port_ = free_port();
        const std::string d = directory.string();
        std::ofstream(directory / "nginx.conf")
            << "daemon off;\nworker_processes auto;\nuser root;\npid " << d << "/nginx.pid;\nerror_log " << d
            << "/error.log;\nevents { worker_connections 1024; }\nhttp {\n  access_log off;\n  sendfile on;\n"
            << "  keepalive_timeout 0;\n  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d
            << "/proxy;\n  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
            << "  scgi_temp_path " << d << "/scgi;\n  default_type application/octet-stream;\n"
            << "  server { listen 127.0.0.1:" << port_ << "; root " << d << "/www; }\n}\n";
        process_ = std::make_unique<Process>(
            directory, std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"},
            std::vector<std::pair<std::string, std::string>>{});
        for (int i = 0; i < 400 && !accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (!accepts(port_)) port_ = 0;
    }
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<Process> process_;
    std::uint16_t port_ = 0;
};

// `clients` threads each make `per_client` requests; the rate of answers that
// pass `check`, or 0 if any fails.
double requests_per_second(int clients, int per_client, const std::function<bool()>& one) {
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&] {
            for (int i = 0; i < per_client && !failed.load(); ++i) {
                if (!one()) failed = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return failed ? 0.0 : clients * per_client / seconds;
}

Bytes http_get(std::uint16_t port) {
    const std::string_view request = "GET /table HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    return round_trip(port, Bytes(request.begin(), request.end()));
}

// Table requests per second with 10 000 entries, this server and nginx in
// turn, `clients` at once; reports both rates and their ratio (server / nginx).
void BM_TableRequestVsStaticFile(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    Directory directory, static_directory;
    write_entries(directory.path(), 10'000);
    ServerUnderTest server(directory.path());
    if (server.port() == 0) {
        state.SkipWithError("the leaderboard server did not start");
        return;
    }
    const Bytes table = round_trip(server.port(), table_request());
    StaticFileServer nginx(static_directory.path(), table);
    if (nginx.port() == 0) {
        state.SkipWithError("nginx did not start");
        return;
    }
    const auto ask_server = [&] { return round_trip(server.port(), table_request()).size() == table.size(); };
    const auto ask_nginx = [&] { return http_get(nginx.port()).size() > table.size(); };
    if (!ask_nginx()) {
        state.SkipWithError("nginx did not serve the file");
        return;
    }
    const int per_client = 1600 / clients;
    double server_rate = 0, nginx_rate = 0;
    for (auto _ : state) {
        server_rate += requests_per_second(clients, per_client, ask_server);
        nginx_rate += requests_per_second(clients, per_client, ask_nginx);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["table_bytes"] = static_cast<double>(table.size());
    state.counters["server_per_s"] = server_rate / n;
    state.counters["nginx_per_s"] = nginx_rate / n;
    state.counters["ratio"] = server_rate / nginx_rate;
}
BENCHMARK(BM_TableRequestVsStaticFile)->ArgName("clients")->Arg(1)->Arg(16)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Accepted submissions per second from 16 clients at once, with the store on
// disk (the temporary directory) and on /dev/shm in turn; reports both rates
// and their ratio (disk / memory).
void BM_SubmissionsDiskVsMemory(benchmark::State& state) {
    constexpr int kClients = 16;
    Directory disk_directory;
    ::setenv("TOLVANE_BENCH_DIR", "/dev/shm", 1);
    Directory memory_directory;
    ::unsetenv("TOLVANE_BENCH_DIR");
    ServerUnderTest disk(disk_directory.path()), memory(memory_directory.path());
    if (disk.port() == 0 || memory.port() == 0) {
        state.SkipWithError("a leaderboard server did not start");
        return;
    }
    const std::string_view head = "BEGIN THE MINING LOG>BEN<";
    Bytes request(head.begin(), head.end());
    request.insert(request.end(), dead_run().begin(), dead_run().end());
    const Bytes ok = {'O', 'K', '.'};
    double disk_rate = 0, memory_rate = 0;
    for (auto _ : state) {
        disk_rate += requests_per_second(kClients, 32, [&] { return round_trip(disk.port(), request) == ok; });
        memory_rate += requests_per_second(kClients, 32, [&] { return round_trip(memory.port(), request) == ok; });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["run_bytes"] = static_cast<double>(dead_run().size());
    state.counters["disk_per_s"] = disk_rate / n;
    state.counters["memory_per_s"] = memory_rate / n;
    state.counters["ratio"] = disk_rate / memory_rate;
}
BENCHMARK(BM_SubmissionsDiskVsMemory)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the figure above: synced appends of 600 bytes (about one
// run's frame, or a batch of lines), on disk and on /dev/shm in turn. Arg 0
// appends to a growing file (as the CSV file grows), arg 1 writes over room
// kept ahead (as the records file does), so that a sync changes no length.
// Reports each side's mean, the disk's median and 99th percentile, and the
// ratio of their rates (memory time / disk time).
void BM_SyncedAppendDiskVsMemory(benchmark::State& state) {
    const bool room_kept = state.range(0) == 1;
    constexpr std::size_t kBytes = 600;
    constexpr int kAppends = 200;
    Directory disk_directory;
    ::setenv("TOLVANE_BENCH_DIR", "/dev/shm", 1);
    Directory memory_directory;
    ::unsetenv("TOLVANE_BENCH_DIR");
    const Bytes line(kBytes, 'x');
    // Seconds per synced append in the file `path`, each one kept in `each`.
    const auto appends = [&](const std::filesystem::path& path, std::vector<double>& each) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return -1.0;
        if (room_kept) {
            const Bytes zeros(kBytes * kAppends, 0);
            if (::pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size()) || ::fsync(fd) != 0) {
                ::close(fd);
                return -1.0;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kAppends; ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (::pwrite(fd, line.data(), kBytes, static_cast<off_t>(i * kBytes)) != static_cast<ssize_t>(kBytes) ||
                ::fdatasync(fd) != 0) {
                ::close(fd);
                return -1.0;
            }
            each.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ::close(fd);
        return seconds / kAppends;
    };
    double disk = 0, memory = 0;
    std::vector<double> disk_each, memory_each;
    for (auto _ : state) {
        const double on_disk = appends(disk_directory.path() / "appends", disk_each);
        const double in_memory = appends(memory_directory.path() / "appends", memory_each);
        if (on_disk < 0 || in_memory < 0) {
            state.SkipWithError("a synced append failed");
            return;
        }
        disk += on_disk;
        memory += in_memory;
    }
    const double n = static_cast<double>(state.iterations());
    std::sort(disk_each.begin(), disk_each.end());
    state.counters["disk_ms"] = 1000 * disk / n;
    state.counters["memory_ms"] = 1000 * memory / n;
    state.counters["disk_p50_ms"] = 1000 * disk_each[disk_each.size() / 2];
    state.counters["disk_p99_ms"] = 1000 * disk_each[disk_each.size() * 99 / 100];
    state.counters["ratio"] = memory / disk;
}
BENCHMARK(BM_SyncedAppendDiskVsMemory)->ArgName("room_kept")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------------------ seeds

// A record of seed `seed` whose actions spell `variant` in base 4 (twelve
// actions): a kept run for the seed tables, not replayed by the store.
Bytes seeded_record(std::uint64_t seed, std::uint64_t variant) {
    world::DungeonSave save{world::version_banner(), seed, {}};
    for (int i = 0; i < 12; ++i) save.actions.push_back(world::PlayerAction{static_cast<world::ActionKind>(variant >> (2 * i) & 3)});
    return world::encode_save(save);
}

// A store of `rows` rows spread over `seeds` seeds, round robin, each with
// its kept record: the CSV file and the records file written directly.
void write_seeded_store(const std::filesystem::path& directory, std::int64_t rows, std::int64_t seeds) {
    std::string lines;
    std::int64_t next = 0;
    const Status made = RecordsFile::create(directory / kRecordsFileName, [&]() -> std::optional<Bytes> {
        if (next == rows) return std::nullopt;
        Bytes frames;
        for (int i = 0; i < 4096 && next < rows; ++i, ++next) {
            const Bytes record = seeded_record(static_cast<std::uint64_t>(1000 + next % seeds),
                                               static_cast<std::uint64_t>(next / seeds));
            const char name[4] = {char('A' + next % 26), char('A' + next / 26 % 26), char('0' + next % 10), 0};
            const LeaderboardEntry entry{name_from_ascii(name), static_cast<std::int32_t>(next % 500),
                                         next % 3 == 0 ? std::nullopt : std::optional<std::uint64_t>(100 + next % 900),
                                         record.size()};
            const Bytes frame = run_frame(static_cast<std::uint64_t>(next), entry, record);
            frames.insert(frames.end(), frame.begin(), frame.end());
            lines += csv_line(entry);
        }
        return frames;
    });
    if (!made) std::abort();
    std::ofstream(directory / kTableFileName, std::ios::binary) << lines;
}

Bytes seed_table_request(std::uint64_t seed) {
    Bytes request(kSeedTableMarker.begin(), kSeedTableMarker.end());
    for (std::size_t i = 0; i < kSeedBytes; ++i) request.push_back(static_cast<std::uint8_t>(seed >> (8 * i)));
    return request;
}

// One seed's table (about a thousand rows) out of a million rows of a
// thousand seeds, against the whole table of a store of a thousand rows,
// asked of the two servers in turn. The seed table is served from its own
// snapshot, so it costs what a table of its size costs: ratio (seed table
// requests per second / whole-table requests per second) at least 1.0.
// Arg: how many seeds are asked for in turn. With 1000 each request finds
// its table cold in the processor's caches, while the one whole table stays
// warm (BM_SendFromThousandBuffersVsOne measures what that costs any server);
// with 1 the seed's table is as warm as the whole table, which leaves the
// cost of the request itself on a store of a million rows.
void BM_SeedTableVsWholeTable(benchmark::State& state) {
    const std::uint64_t seeds_asked = static_cast<std::uint64_t>(state.range(0));
    Directory seeded_directory, small_directory;
    write_seeded_store(seeded_directory.path(), 1'000'000, 1'000);
    write_seeded_store(small_directory.path(), 1'000, 1'000'000);
    auto seeded = start_server(seeded_directory.path(), true);
    auto small = start_server(small_directory.path(), true);
    if (!seeded || !small) {
        state.SkipWithError("server did not start");
        return;
    }
    const std::uint16_t ports[2] = {seeded.value()->port(), small.value()->port()};
    // Each server has answered each of its tables once before the clock
    // starts, as a server that has been up a while has: the thousand seed
    // tables here, the one whole table there.
    for (std::uint64_t warm = 1000; warm < 2000; ++warm) {
        if (round_trip(ports[0], seed_table_request(warm)).empty()) {
            state.SkipWithError("no seed table");
            return;
        }
    }
    if (round_trip(ports[1], table_request()).empty()) {
        state.SkipWithError("no table");
        return;
    }
    std::chrono::duration<double> spent[2] = {};
    std::uint64_t seed = 1000;
    std::size_t rows = 0;
    for (auto _ : state) {
        const Bytes requests[2] = {seed_table_request(seed), table_request()};
        seed = 1000 + (seed - 1000 + 397) % seeds_asked;  // a different seed each time, of those asked
        // Each goes first every other time, so that neither pays for its place.
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + static_cast<int>(state.iterations() % 2)) % 2;
            const auto start = std::chrono::steady_clock::now();
            const Bytes reply = round_trip(ports[which], requests[which]);
            spent[which] += std::chrono::steady_clock::now() - start;
            auto decoded = decode_table(reply);
            if (!decoded || decoded->size() != 1000) {
                state.SkipWithError("a table of the wrong size");
                return;
            }
            rows += decoded->size();
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seed_table_per_s"] = n / spent[0].count();
    state.counters["whole_table_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[1].count() / spent[0].count();
}
BENCHMARK(BM_SeedTableVsWholeTable)->ArgName("seeds_asked")->Arg(1000)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// The floor the machine sets under the benchmark above: a bare loopback
// server (accept, read the request to its end, send, close; none of the
// leaderboard's work) answering from a thousand buffers in turn, each the
// size of a thousand-row table, against the same server answering from one.
// A thousand tables cannot stay in the processor's caches as one table does,
// and the kernel copies each reply out of them; ratio (thousand-buffer
// requests per second / one-buffer requests per second) is what that costs
// any server, whatever it does with a request.
void BM_SendFromThousandBuffersVsOne(benchmark::State& state) {
    Bytes table;
    {
        Directory directory;
        write_seeded_store(directory.path(), 1'000, 1'000'000);
        auto server = start_server(directory.path());
        if (server) table = round_trip(server.value()->port(), table_request());
    }
    if (table.empty()) {
        state.SkipWithError("no table to copy");
        return;
    }
    std::vector<Bytes> thousand(1'000, table);  // each its own allocation
    std::vector<Bytes> one(1, table);
    struct BareServer {
        net::Listener listener;
        std::atomic<bool> stopping{false};
        std::thread thread;
    };
    const auto serve = [](BareServer& server, const std::vector<Bytes>& buffers) {
        std::size_t next = 0;
        while (!server.stopping) {
            auto socket = server.listener.accept();
            if (!socket) continue;
            if (!socket->receive_to_end(64)) continue;
            (void)socket->send_all(std::span<const std::uint8_t>(buffers[next]));
            next = (next + 397) % buffers.size();
        }
    };
    BareServer servers[2];
    for (BareServer& server : servers) {
        auto listener = net::Listener::bind("127.0.0.1", 0, 64);
        if (!listener) {
            state.SkipWithError("no listener");
            return;
        }
        server.listener = std::move(listener).value();
    }
    servers[0].thread = std::thread(serve, std::ref(servers[0]), std::cref(thousand));
    servers[1].thread = std::thread(serve, std::ref(servers[1]), std::cref(one));
    const Bytes request = table_request();
    // Every buffer has been sent once before the clock starts.
    for (std::size_t i = 0; i < thousand.size(); ++i) (void)round_trip(servers[0].listener.port(), request);
    (void)round_trip(servers[1].listener.port(), request);
    std::chrono::duration<double> spent[2] = {};
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + static_cast<int>(state.iterations() % 2)) % 2;
            const auto start = std::chrono::steady_clock::now();
            const Bytes reply = round_trip(servers[which].listener.port(), request);
            spent[which] += std::chrono::steady_clock::now() - start;
            if (reply.size() != table.size()) {
                state.SkipWithError("a reply of the wrong size");
                break;
            }
        }
    }
    for (BareServer& server : servers) {
        server.stopping = true;
        server.listener.wake();
        server.thread.join();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["thousand_per_s"] = n / spent[0].count();
    state.counters["one_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[1].count() / spent[0].count();
}
BENCHMARK(BM_SendFromThousandBuffersVsOne)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// The same two requests of one server whose thousand rows are all of one
// seed, so that both answers are the same bytes from the same process: what
// is left between them is the cost of the request itself (its reading, the
// seed's lookup, the sending). Ratio as above.
void BM_SeedTableVsWholeTableSameRows(benchmark::State& state) {
    Directory directory;
    write_seeded_store(directory.path(), 1'000, 1);
    auto server = start_server(directory.path(), true);
    if (!server) {
        state.SkipWithError("server did not start");
        return;
    }
    const std::uint16_t port = server.value()->port();
    const Bytes requests[2] = {seed_table_request(1000), table_request()};
    std::chrono::duration<double> spent[2] = {};
    for (auto _ : state) {
        Bytes replies[2];
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + static_cast<int>(state.iterations() % 2)) % 2;
            const auto start = std::chrono::steady_clock::now();
            replies[which] = round_trip(port, requests[which]);
            spent[which] += std::chrono::steady_clock::now() - start;
        }
        if (replies[0] != replies[1] || replies[0].empty()) {
            state.SkipWithError("the seed's table is not the whole table");
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["seed_table_per_s"] = n / spent[0].count();
    state.counters["whole_table_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[1].count() / spent[0].count();
}
BENCHMARK(BM_SeedTableVsWholeTableSameRows)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// Distinct ended runs, two by two on a seed: the same seed in two styles
// that open alike for 40 actions, so the check has openings to compare.
const std::vector<Bytes>& distinct_runs() {
    static const std::vector<Bytes> runs = [] {
        std::vector<Bytes> out;
        for (std::uint64_t seed = 1; out.size() < 600 && seed < 3000; ++seed) {
            testing::PlayedRun one = testing::play_styled(seed, 1, 40);
            testing::PlayedRun two = testing::play_styled(seed, 2, 40);
            if (!testing::run_ended(one.dungeon) || !testing::run_ended(two.dungeon)) continue;
            const std::size_t alike = testing::shared_actions(one, two);
            const std::size_t shorter = std::min(one.dungeon.actions.size(), two.dungeon.actions.size());
            if (alike >= 100 || (alike >= 30 && 10 * alike >= 9 * shorter)) continue;  // one would copy the other
            out.push_back(std::move(one.bytes));
            out.push_back(std::move(two.bytes));
        }
        return out;
    }();
    return runs;
}

// Submissions per second to a server that refuses copies and to one that
// does not, in turn, each run sent once to each: ratio (with / without) at
// least 0.95. Each server's store holds a thousand runs of other seeds first.
void BM_SubmissionCopyCheck(benchmark::State& state) {
    const std::vector<Bytes>& runs = distinct_runs();
    Directory checked_directory, unchecked_directory;
    write_seeded_store(checked_directory.path(), 1'000, 100);
    write_seeded_store(unchecked_directory.path(), 1'000, 100);
    auto checked = start_server(checked_directory.path(), true);
    auto unchecked = start_server(unchecked_directory.path(), false);
    if (!checked || !unchecked || runs.size() < 2) {
        state.SkipWithError("server did not start, or no runs");
        return;
    }
    const std::uint16_t ports[2] = {checked.value()->port(), unchecked.value()->port()};
    const Bytes ok = {'O', 'K', '.'};
    std::chrono::duration<double> spent[2] = {};
    std::size_t next = 0;
    for (auto _ : state) {
        if (next == runs.size()) {
            state.SkipWithError("out of distinct runs: ask for fewer iterations");
            return;
        }
        const std::string_view head = "BEGIN THE MINING LOG>BEN<";
        Bytes request(head.begin(), head.end());
        request.insert(request.end(), runs[next].begin(), runs[next].end());
        ++next;
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + static_cast<int>(next % 2)) % 2;  // each goes first every other time
            const auto start = std::chrono::steady_clock::now();
            const bool accepted = round_trip(ports[which], request) == ok;
            spent[which] += std::chrono::steady_clock::now() - start;
            if (!accepted) state.SkipWithError("submission refused");
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["checked_per_s"] = n / spent[0].count();
    state.counters["unchecked_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[1].count() / spent[0].count();
}
BENCHMARK(BM_SubmissionCopyCheck)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    tolvane::leaderboard::tune_allocator_for_replays();  // as the server program does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
