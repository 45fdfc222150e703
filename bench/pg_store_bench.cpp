// Submissions per second on the PostgreSQL store, with an empty table and with
// 1 000 000 rows, side by side: the cost of an append must not grow with the
// table. Runs its own throwaway cluster (fsync on, as in production).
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

tolvane::testing::PgCluster& cluster() {
    static tolvane::testing::PgCluster instance(/*durable=*/true);
    return instance;
}

// One store per table size, filled once and kept for every run of the benchmark.
Store* store_with_rows(std::int64_t rows) {
    static std::map<std::int64_t, std::unique_ptr<Store>> stores;
    auto& slot = stores[rows];
    if (slot) return slot.get();
    const std::string conninfo = cluster().create_database();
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
    if (!cluster().ok()) {
        state.SkipWithError(("no PostgreSQL cluster: " + cluster().error()).c_str());
        return;
    }
    Store* store = store_with_rows(state.range(0));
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

BENCHMARK(BM_PgStoreSubmission)->ArgName("rows")->Arg(0)->Arg(1'000'000)->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime();

BENCHMARK_MAIN();
