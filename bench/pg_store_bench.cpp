// Submissions per second on the PostgreSQL store, with an empty table and with
// 1 000 000 rows, side by side: the cost of an append must not grow with the
// table. Runs its own throwaway clusters: one with fsync on, as in production,
// where the disk's sync dominates; one without, where the store's own work does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include <pqxx/pqxx>

#include "../tests/leaderboard/pg_cluster.hpp"
#include "leaderboard/pg_store.hpp"

namespace {

using namespace tolvane::leaderboard;

tolvane::testing::PgCluster& cluster(bool durable) {
    static tolvane::testing::PgCluster with_sync(/*durable=*/true);
    static tolvane::testing::PgCluster without_sync(/*durable=*/false);
    return durable ? with_sync : without_sync;
}

// One store per table size and cluster, filled once and kept for every run.
Store* store_with_rows(std::int64_t rows, bool durable) {
    static std::map<std::pair<std::int64_t, bool>, std::unique_ptr<Store>> stores;
    auto& slot = stores[{rows, durable}];
    if (slot) return slot.get();
    const std::string conninfo = cluster(durable).create_database();
    {
        auto schema = open_pg_store(conninfo);  // creates the tables
        if (!schema) return nullptr;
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

}  // namespace

BENCHMARK(BM_PgStoreSubmission)
    ->ArgNames({"rows", "fsync"})
    ->ArgsProduct({{0, 1'000'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(8.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

BENCHMARK_MAIN();
