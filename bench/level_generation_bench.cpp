// Creating a dungeon's four levels from a seed, as a new run does: seeding the
// generator and generating every level, rooms, population, treasure and vaults.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "world/level_generation.hpp"
#include "world/rng.hpp"

namespace {

void BM_GenerateFourLevels(benchmark::State& state) {
    std::uint64_t seed = 1;
    for (auto _ : state) {
        tolvane::world::Rng rng = tolvane::world::Rng::from_seed(seed++);
        auto levels = tolvane::world::generate_levels(rng);
        benchmark::DoNotOptimize(levels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateFourLevels)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
