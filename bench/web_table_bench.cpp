// The web's work per table version: decoding a snapshot and sorting it three
// ways (done once per change, off the event loop for large tables), and making
// one page of JSON or HTML from it (done once per page and version).
#include <benchmark/benchmark.h>

#include <memory>

#include "leaderboard/table_snapshot.hpp"
#include "leaderboard/web_table.hpp"

namespace {

using namespace tolvane::leaderboard;

TableSnapshot table_of(std::int64_t rows) {
    ChunkedTableBuilder builder;
    const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (std::int64_t i = 0; i < rows; ++i) {
        const char name[4] = {letters[i % 36], letters[i / 36 % 36], letters[i / 1296 % 36], 0};
        const std::optional<std::uint64_t> rounds =
            i % 7 == 0 ? std::nullopt : std::optional<std::uint64_t>(100 + (i * 37) % 5000);
        builder.add({name_from_ascii(name), static_cast<std::int32_t>((i * 13) % 500), rounds,
                     static_cast<std::uint64_t>(300 + (i * 7) % 2000)},
                    static_cast<std::uint64_t>(i));
    }
    return builder.publish();
}

void BM_WebTableFromSnapshot(benchmark::State& state) {
    const TableSnapshot table = table_of(state.range(0));
    for (auto _ : state) {
        auto built = WebTable::from_snapshot(*table);
        benchmark::DoNotOptimize(built);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WebTableFromSnapshot)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_PageFromWebTable(benchmark::State& state) {
    const auto built = WebTable::from_snapshot(*table_of(1'000'000));
    const bool html = state.range(0) != 0;
    const PageQuery query{TableSort::Time, 500'000, 100};
    for (auto _ : state) {
        std::string page = html ? table_html(*built.value(), query, RowLinks{}) : table_json(*built.value(), query);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_PageFromWebTable)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
