// Leaderboard server throughput on loopback: submissions per second with an
// empty table and with one million stored entries (a submission must cost the
// same either way), and table requests per second with ten thousand entries.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "leaderboard/entry.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/server.hpp"
#include "leaderboard/table_store.hpp"
#include "world/dungeon.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

namespace {

using namespace tolvane;
using namespace tolvane::leaderboard;
using Bytes = std::vector<std::uint8_t>;

// A short run that ends in death: random moves (a fixed generator) from the
// first seed whose player falls within a few thousand actions.
const Bytes& dead_run() {
    static const Bytes bytes = [] {
        for (std::uint64_t seed = 1;; ++seed) {
            Dungeon dungeon = Dungeon::create(seed);
            std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            for (int i = 0; i < 3000 && !dungeon.player_dead() && !dungeon.treasure_found(); ++i) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                const auto kind = static_cast<ActionKind>((state >> 33) % 4);
                apply(dungeon, dungeon.level_up_pending ? PlayerAction::level_up(Stat::Leg) : PlayerAction{kind});
            }
            if (dungeon.player_dead()) return to_save_bytes(dungeon);
        }
    }();
    return bytes;
}

// The CSV store goes under TOLVANE_BENCH_DIR if set (e.g. /dev/shm, to measure
// the server without the disk's fsync latency), else the temporary directory.
class Directory {
public:
    Directory() {
        const char* base = std::getenv("TOLVANE_BENCH_DIR");
        std::string pattern =
            ((base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "tolvane-bench-XXXXXX")
                .string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Directory() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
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
    write_entries(directory.path, state.range(0));
    auto server = Server::start({"127.0.0.1", 0, directory.path});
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
    write_entries(full_directory.path, 1'000'000);
    auto empty = Server::start({"127.0.0.1", 0, empty_directory.path});
    auto full = Server::start({"127.0.0.1", 0, full_directory.path});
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
    write_entries(directory.path, state.range(0));
    TableStore store(directory.path / kTableFileName);
    (void)store.entry_count();  // the first use loads the file
    const LeaderboardEntry entry{{U'B', U'E', U'N'}, 17, std::nullopt, 579};
    for (auto _ : state) {
        if (!store.append(entry)) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreAppend)->ArgName("stored")->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TableRequest(benchmark::State& state) {
    Directory directory;
    write_entries(directory.path, state.range(0));
    auto server = Server::start({"127.0.0.1", 0, directory.path});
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

}  // namespace

int main(int argc, char** argv) {
    tolvane::leaderboard::tune_allocator_for_replays();  // as the server program does
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
