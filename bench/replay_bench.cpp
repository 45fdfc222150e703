// Replay cost: how fast a run record is replayed (actions per second) and how
// much memory the decoding and replay of a record of the largest accepted
// size (1 000 000 bytes) take. Goals: at least 1M actions/s on one core, and
// a peak under 64 MB for the 1 MB record.
//
// Heap use is tracked by replacing the global allocation functions, so the
// peak reported is the live heap during one decode+replay, independent of
// what ran before it in this process. The process-wide max RSS is reported
// alongside.
//
// Instructions per action, the measure that holds on a busy machine, come
// from callgrind: `bench/replay_ir.sh build/bench_replay_bench` runs this
// program with --ir=SCENARIO under callgrind, counting only the replay of the
// scenario's actions (dungeon creation and preparation excluded). Goals: at
// most 1 000 Ir per action on a random run, at most 3 000 on a run whose
// player died and lingers on the last level, and the same lingering run with
// 200 extra corpses within 1.1 times of it. BM_ReplayLingeringTail and its
// corpse twin give the same comparison as actions per second.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "world/compact_codec.hpp"
#include "world/player_actions.hpp"
#include "world/run_record.hpp"

#include "recorded_runs.hpp"

namespace {

struct Scenario {
    std::uint64_t seed;
    std::vector<PlayerAction> actions;  // the run replayed for throughput
    std::vector<std::uint8_t> bytes;
    std::vector<PlayerAction> (*make)(std::uint64_t seed, std::size_t count);  // the same run, longer
};

std::vector<PlayerAction> make_random(std::uint64_t seed, std::size_t count) {
    return random_run(static_cast<std::uint32_t>(seed), count);
}
std::vector<PlayerAction> make_delving(std::uint64_t seed, std::size_t count) {
    return delving_run(seed, count, Afterwards::Wander);
}
std::vector<PlayerAction> make_lingering(std::uint64_t seed, std::size_t count) {
    return delving_run(seed, count, Afterwards::Linger);
}

constexpr std::size_t kThroughputActions = 200'000;

Scenario make_scenario(std::uint64_t seed, std::vector<PlayerAction> (*make)(std::uint64_t, std::size_t)) {
    Scenario s{seed, make(seed, kThroughputActions), {}, make};
    s.bytes = tolvane::world::encode_save(DungeonSave{tolvane::world::version_banner(), s.seed, s.actions});
    return s;
}

const Scenario& random_scenario() {
    static const Scenario scenario = make_scenario(77, make_random);
    return scenario;
}

const Scenario& delving_scenario() {
    static const Scenario scenario = make_scenario(1, make_delving);
    return scenario;
}

// The heaviest log found among seeds 1 to 40: the player dies on depth 2, its
// corpse walks on to depth 3 (reached at action 97) and stays there, where
// beams strike it and the corpses around it about 6.5 times a round.
const Scenario& lingering_scenario() {
    static const Scenario scenario = make_scenario(2, make_lingering);
    return scenario;
}

void replay_throughput(benchmark::State& state, const Scenario& scenario) {
    std::size_t log_entries = 0;
    std::uint64_t level = 0;
    for (auto _ : state) {
        auto dungeon = tolvane::world::from_save_bytes(scenario.bytes);
        if (!dungeon) {
            state.SkipWithError(dungeon.error().c_str());
            return;
        }
        log_entries = dungeon->log.entries.size();
        level = dungeon->level_index;
        benchmark::DoNotOptimize(dungeon->round);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * scenario.actions.size()));
    state.counters["actions"] = static_cast<double>(scenario.actions.size());
    state.counters["log_entries"] = static_cast<double>(log_entries);
    state.counters["final_level"] = static_cast<double>(level);
}

void BM_ReplayRandomRun(benchmark::State& state) { replay_throughput(state, random_scenario()); }
BENCHMARK(BM_ReplayRandomRun)->Unit(benchmark::kMillisecond);

void BM_ReplayDelvingRun(benchmark::State& state) { replay_throughput(state, delving_scenario()); }
BENCHMARK(BM_ReplayDelvingRun)->Unit(benchmark::kMillisecond);

void BM_ReplayLingeringRun(benchmark::State& state) { replay_throughput(state, lingering_scenario()); }
BENCHMARK(BM_ReplayLingeringRun)->Unit(benchmark::kMillisecond);

// Creating a dungeon (generating four levels) is the fixed cost of every replay.
void BM_CreateDungeon(benchmark::State& state) {
    std::uint64_t seed = 1;
    for (auto _ : state) {
        Dungeon dungeon = Dungeon::create(seed++);
        benchmark::DoNotOptimize(dungeon.rng.state);
    }
}
BENCHMARK(BM_CreateDungeon)->Unit(benchmark::kMillisecond);

long max_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Decoding and replaying a record of exactly 1 000 000 bytes, with the peak
// heap (live bytes, measured from before the decode) and the process max RSS.
void decode_and_replay_1mb(benchmark::State& state, const Scenario& scenario) {
    const std::vector<std::uint8_t> bytes =
        record_of_size(scenario.seed, scenario.make(scenario.seed, kRecordLimit), kRecordLimit);
    if (bytes.size() != kRecordLimit) {
        state.SkipWithError("record is not 1 000 000 bytes");
        return;
    }
    std::size_t peak = 0;
    std::size_t actions = 0;
    std::size_t log_entries = 0;
    for (auto _ : state) {
        const std::size_t before = g_live.load();
        g_peak.store(before);
        {
            auto dungeon = tolvane::world::from_save_bytes(bytes);
            if (!dungeon) {
                state.SkipWithError(dungeon.error().c_str());
                return;
            }
            actions = dungeon->actions.size();
            log_entries = dungeon->log.entries.size();
            benchmark::DoNotOptimize(dungeon->round);
        }
        peak = std::max(peak, g_peak.load() - before);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * actions));
    state.counters["actions"] = static_cast<double>(actions);
    state.counters["log_entries"] = static_cast<double>(log_entries);
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["max_rss_MB"] = static_cast<double>(max_rss_kb()) / 1024.0;
}

void BM_DecodeAndReplay1MB_Random(benchmark::State& state) { decode_and_replay_1mb(state, random_scenario()); }
BENCHMARK(BM_DecodeAndReplay1MB_Random)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeAndReplay1MB_Delving(benchmark::State& state) {
    decode_and_replay_1mb(state, delving_scenario());
}
BENCHMARK(BM_DecodeAndReplay1MB_Delving)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeAndReplay1MB_Lingering(benchmark::State& state) {
    decode_and_replay_1mb(state, lingering_scenario());
}
BENCHMARK(BM_DecodeAndReplay1MB_Lingering)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- The replay of a run's later actions, with and without 200 corpses ----

constexpr std::size_t kMeasuredActions = 20'000;

// A dungeon ready to replay `actions` from where it stands.
struct Prepared {
    Dungeon dungeon;
    std::vector<PlayerAction> actions;
};

Prepared prepare_random() {
    return Prepared{Dungeon::create(77), random_run(77, kMeasuredActions)};
}

// The lingering run of seed 2, played until its dead player stands on the
// last level; the rest of the run (bumping upwards) is what is measured.
Prepared prepare_lingering() {
    const std::vector<PlayerAction> run = delving_run(2, kMeasuredActions + 1000, Afterwards::Linger);
    Prepared prepared{Dungeon::create(2), {}};
    std::size_t i = 0;
    for (; i < run.size(); ++i) {
        Dungeon& d = prepared.dungeon;
        if (d.level_index == 3 && d.player_dead() && !d.level_up_pending) break;
        tolvane::world::apply(d, run[i]);
    }
    prepared.actions.assign(run.begin() + static_cast<std::ptrdiff_t>(i),
                            run.begin() + static_cast<std::ptrdiff_t>(std::min(run.size(), i + kMeasuredActions)));
    return prepared;
}

// Fighters added by hand are indexed again where the dungeon keeps an index
// (the same source also builds against code without one).
template <typename D>
void reindex_if_kept(D& dungeon) {
    if constexpr (requires { dungeon.reindex(); }) dungeon.reindex();
}

// 200 dead Roaches spread over the floor of the largest room without a
// Superior Metal Being and without the player, where no beam reaches them:
// the run's dice stay the same (the benchmark checks it), so any cost they
// add is the cost of merely being in the fighter list.
void add_corpses(Dungeon& dungeon, std::size_t count) {
    const tolvane::world::Level& level = dungeon.current_level();
    const tolvane::world::Room* best = nullptr;
    for (const tolvane::world::Room& room : level.rooms) {
        bool taken = room.contains(dungeon.player().x, dungeon.player().y);
        for (const tolvane::world::Fighter& f : dungeon.fighters) {
            taken = taken || (f.name.kind() == tolvane::world::FighterKind::SuperiorMetalBeing && room.contains(f.x, f.y));
        }
        if (!taken && (!best || room.w * room.h > best->w * best->h)) best = &room;
    }
    if (!best) return;
    for (std::size_t i = 0; i < count; ++i) {
        tolvane::world::FighterTemplate roach = tolvane::world::roach_template();
        const auto cell = static_cast<std::int32_t>(i % static_cast<std::size_t>(best->w * best->h));
        roach.x = best->x + cell % best->w;
        roach.y = best->y + cell / best->w;
        tolvane::world::from_template(dungeon.fighters, roach, false);
        dungeon.fighters.back().health = 0;
        dungeon.fighters.back().tile = tolvane::world::dead_tile(roach.tile);
        dungeon.behaviours.push_back(roach.behaviour);
    }
    reindex_if_kept(dungeon);
}

Prepared prepare_lingering_with_corpses() {
    Prepared prepared = prepare_lingering();
    add_corpses(prepared.dungeon, 200);
    return prepared;
}

}  // namespace

// The one function callgrind counts (see bench/replay_ir.sh).
extern "C" __attribute__((noinline)) void tolvane_replay_measured(Dungeon* dungeon, const PlayerAction* actions,
                                                                  std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) apply(*dungeon, actions[i]);
}

namespace {

void replay_prepared(benchmark::State& state, Prepared (*prepare)()) {
    const Prepared prepared = prepare();
    std::size_t log_entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Dungeon dungeon = prepared.dungeon;
        state.ResumeTiming();
        tolvane_replay_measured(&dungeon, prepared.actions.data(), prepared.actions.size());
        log_entries = dungeon.log.size();
        benchmark::DoNotOptimize(dungeon.round);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * prepared.actions.size()));
    state.counters["actions"] = static_cast<double>(prepared.actions.size());
    state.counters["fighters"] = static_cast<double>(prepared.dungeon.fighters.size());
    state.counters["log_entries"] = static_cast<double>(log_entries);
}

void BM_ReplayRandomTail(benchmark::State& state) { replay_prepared(state, prepare_random); }
BENCHMARK(BM_ReplayRandomTail)->Unit(benchmark::kMillisecond);

void BM_ReplayLingeringTail(benchmark::State& state) { replay_prepared(state, prepare_lingering); }
BENCHMARK(BM_ReplayLingeringTail)->Unit(benchmark::kMillisecond);

void BM_ReplayLingeringTailWithCorpses(benchmark::State& state) {
    replay_prepared(state, prepare_lingering_with_corpses);
}
BENCHMARK(BM_ReplayLingeringTailWithCorpses)->Unit(benchmark::kMillisecond);

// --ir=SCENARIO: one replay of the scenario for callgrind to count.
int run_for_callgrind(std::string_view scenario) {
    Prepared prepared;
    if (scenario == "random") {
        prepared = prepare_random();
    } else if (scenario == "lingering") {
        prepared = prepare_lingering();
    } else if (scenario == "lingering_corpses") {
        prepared = prepare_lingering_with_corpses();
    } else {
        std::fprintf(stderr, "unknown scenario (random, lingering, lingering_corpses)\n");
        return 2;
    }
    // As verification replays: the log's entries are only counted.
    prepared.dungeon.log.keep_entries = false;
    const std::size_t fighters = prepared.dungeon.fighters.size();
    const std::uint64_t level = prepared.dungeon.level_index;
    tolvane_replay_measured(&prepared.dungeon, prepared.actions.data(), prepared.actions.size());
    // The dice and the log, to see that corpses changed nothing of the run.
    std::printf("actions %zu\nfighters %zu\nlevel %llu\nlog_entries %zu\nrng %llu\n", prepared.actions.size(),
                fighters, static_cast<unsigned long long>(level), prepared.dungeon.log.size(),
                static_cast<unsigned long long>(prepared.dungeon.rng.state));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]).starts_with("--ir=")) {
        return run_for_callgrind(std::string_view(argv[1]).substr(5));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
