// Submissions per second on the PostgreSQL store, with an empty table and with
// 1 000 000 rows, side by side: the cost of an append must not grow with the
// table. Runs its own throwaway clusters: one with fsync on, as in production,
// where the disk's sync dominates; one without, where the store's own work does.
// Measured at the store, and through two real servers (one per table) taking
// submissions in turn, with a table request after each as games make.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <pqxx/pqxx>

#include "support/pg_cluster.hpp"
#include "support/run_fixtures.hpp"
#include "leaderboard/net.hpp"
#include "leaderboard/pg_store.hpp"
#include "leaderboard/server.hpp"

namespace {

using namespace tolvane::leaderboard;

tolvane::testing::PgCluster& cluster(bool durable) {
    static tolvane::testing::PgCluster with_sync(/*durable=*/true);
    static tolvane::testing::PgCluster without_sync(/*durable=*/false);
    return durable ? with_sync : without_sync;
}

// A database holding `rows` rows, made once per table size and cluster.
std::string database_with_rows(std::int64_t rows, bool durable) {
    static std::map<std::pair<std::int64_t, bool>, std::string> databases;
    auto& slot = databases[{rows, durable}];
    if (!slot.empty()) return slot;
    const std::string conninfo = cluster(durable).create_database();
    {
        auto schema = open_pg_store(conninfo);  // creates the tables
        if (!schema) return {};
    }
    if (rows > 0) {
        pqxx::connection connection(conninfo);
        pqxx::work tx(connection);
        tx.exec_params0(
            "INSERT INTO tolvane_runs (name, treasure, rounds, size, record) "
            "SELECT 'B' || lpad((g % 100)::text, 2, '0'), g % 5000, g, 900 + g % 200, NULL "
            "FROM generate_series(1, $1) AS g",
            rows);
        tx.commit();
        pqxx::nontransaction maintenance(connection);
        maintenance.exec0("VACUUM ANALYZE tolvane_runs");
    }
    slot = conninfo;
    return slot;
}

// One store per table size and cluster, filled once and kept for every run.
Store* store_with_rows(std::int64_t rows, bool durable) {
    static std::map<std::pair<std::int64_t, bool>, std::unique_ptr<Store>> stores;
    auto& slot = stores[{rows, durable}];
    if (slot) return slot.get();
    const std::string conninfo = database_with_rows(rows, durable);
    if (conninfo.empty()) return nullptr;
    auto store = open_pg_store(conninfo);
    if (!store) return nullptr;
    slot = std::move(store).value();
    return slot.get();
}

void BM_PgStoreSubmission(benchmark::State& state) {
    const bool durable = state.range(1) != 0;
    if (!cluster(durable).ok()) {
        state.SkipWithError(("no PostgreSQL cluster: " + cluster(durable).error()).c_str());
        return;
    }
    Store* store = store_with_rows(state.range(0), durable);
    if (store == nullptr) {
        state.SkipWithError("cannot open the store");
        return;
    }
    std::vector<std::uint8_t> record(2000);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 13);
    LeaderboardEntry entry;
    entry.name = name_from_ascii("BEN");
    entry.rounds = 1234;
    entry.size = record.size();
    std::int32_t treasure = 0;
    for (auto _ : state) {
        entry.treasure = ++treasure;
        const AcceptedRun run[] = {{entry, record}};
        if (!store->append(run)) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

std::vector<std::uint8_t> exchange(std::uint16_t port, const std::vector<std::uint8_t>& request) {
    auto socket = tolvane::net::connect("127.0.0.1", port, std::chrono::seconds(5));
    if (!socket) return {};
    (void)socket->send_all(request);
    (void)socket->shutdown_write();
    auto reply = socket->receive_to_end(16 * 1024);
    return reply ? reply.value() : std::vector<std::uint8_t>{};
}

// Two servers on the durable cluster, one on an empty table and one on a
// million rows, each taking a submission (and then a table request) in turn.
// Counters: submissions per second on each, and their ratio.
void BM_PgServerSubmissionPaired(benchmark::State& state) {
    if (!cluster(true).ok()) {
        state.SkipWithError(("no PostgreSQL cluster: " + cluster(true).error()).c_str());
        return;
    }
    static const auto run = tolvane::testing::find_ended_run(1, false);
    if (!run) {
        state.SkipWithError("no run to submit");
        return;
    }
    std::unique_ptr<Server> servers[2];
    const std::int64_t sizes[2] = {0, 1'000'000};
    for (int i = 0; i < 2; ++i) {
        ServerConfig config;
        config.bind_address = "127.0.0.1";
        config.port = 0;
        config.database = database_with_rows(sizes[i], true);
        config.refuse_copies = false;  // one run, again and again: the cost of storing is measured
        auto started = Server::start(config);
        if (!started) {
            state.SkipWithError(started.error().c_str());
            return;
        }
        servers[i] = std::move(started).value();
    }
    const std::string_view head = "BEGIN THE MINING LOG>BEN<";
    std::vector<std::uint8_t> request(head.begin(), head.end());
    request.insert(request.end(), run->bytes.begin(), run->bytes.end());
    const std::string_view table_marker = "GIVE ME LEADERBOARDS";
    const std::vector<std::uint8_t> table_request(table_marker.begin(), table_marker.end());
    const std::vector<std::uint8_t> ok = {'O', 'K', '.'};
    std::chrono::duration<double> spent[2]{};
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (exchange(servers[i]->port(), request) != ok) {
                state.SkipWithError("submission refused");
                return;
            }
            spent[i] += std::chrono::steady_clock::now() - start;
            if (exchange(servers[i]->port(), table_request).empty()) {
                state.SkipWithError("table request failed");
                return;
            }
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["empty_per_s"] = n / spent[0].count();
    state.counters["million_per_s"] = n / spent[1].count();
    state.counters["ratio"] = spent[0].count() / spent[1].count();
}

}  // namespace

BENCHMARK(BM_PgServerSubmissionPaired)->Unit(benchmark::kMillisecond)->MinTime(10.0)->UseRealTime();

BENCHMARK(BM_PgStoreSubmission)
    ->ArgNames({"rows", "fsync"})
    ->ArgsProduct({{0, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(8.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

BENCHMARK_MAIN();
