// Seeking through a recorded run: the CPU time of a seek to any action and of
// one step back, on records of exactly 1 000 000 bytes (the largest a server
// accepts), and what the timeline's keyframes cost in memory. Goals: a seek
// and a step back each under 16 ms of CPU (one 60 Hz frame), keyframes at
// most 64 MB beyond the replay itself.
//
// The runs are those of the replay benchmark: random moves, a delving player
// who then wanders, and a delving player who lingers on the last level, where
// beams fill the log fastest.
//
// Memory is reported twice: `keyframe_MB` counts the bytes the keyframes and
// the generated levels hold; `peak_heap_MB` and `replay_peak_heap_MB` are the
// live-heap peaks of building the timeline and of a plain replay of the same
// record (allocation functions replaced below), so their difference is what
// the timeline costs on top of the replay.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <vector>

#include "world/compact_codec.hpp"
#include "world/player_actions.hpp"
#include "world/replay_timeline.hpp"
#include "world/run_record.hpp"

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void note_allocation(std::size_t size) {
    const std::size_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}  // namespace

// Sized allocation bookkeeping: the size is stored in a header in front of the block.
void* operator new(std::size_t size) {
    constexpr std::size_t kHeader = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    note_allocation(size);
    return block + kHeader;
}
void operator delete(void* pointer) noexcept {
    if (!pointer) return;
    constexpr std::size_t kHeader = alignof(std::max_align_t);
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

namespace {

using tolvane::world::ActionKind;
using tolvane::world::Dungeon;
using tolvane::world::DungeonSave;
using tolvane::world::PlayerAction;
using tolvane::world::Stat;
using tolvane::world::TileKind;
using tolvane::world::ReplayTimeline;

constexpr std::size_t kRecordLimit = 1'000'000;

PlayerAction random_move(std::mt19937& gen) { return PlayerAction{static_cast<ActionKind>(gen() % 4)}; }

// The first step of a shortest walk to a cell of kind `goal` (doors count as
// passable: the first step opens them); nullopt when none is reachable.
std::optional<PlayerAction> step_toward(const Dungeon& dungeon, TileKind goal) {
    const tolvane::world::Level& level = dungeon.current_level();
    const tolvane::world::Fighter& player = dungeon.player();
    constexpr std::array<std::array<int, 2>, 4> kDirs = {{{0, -1}, {0, 1}, {-1, 0}, {1, 0}}};
    std::vector<int> via(tolvane::world::kLevelCells, -1);
    std::deque<std::array<int, 2>> queue;
    via[tolvane::world::Level::index(player.x, player.y)] = 4;
    queue.push_back({player.x, player.y});
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int first = via[tolvane::world::Level::index(x, y)];
        if (first != 4 && level.tile_at(x, y).kind == goal) return PlayerAction{static_cast<ActionKind>(first)};
        for (int d = 0; d < 4; ++d) {
            const int nx = x + kDirs[d][0], ny = y + kDirs[d][1];
            if (!tolvane::world::Level::inside(nx, ny) || via[tolvane::world::Level::index(nx, ny)] != -1) continue;
            const TileKind kind = level.tile_at(nx, ny).kind;
            if (kind == TileKind::Rock || kind == TileKind::Wall || kind == TileKind::LockedDoor) continue;
            via[tolvane::world::Level::index(nx, ny)] = first == 4 ? d : first;
            queue.push_back({nx, ny});
        }
    }
    return std::nullopt;
}

// Random movement with an occasional level-up choice, as a wandering player.
std::vector<PlayerAction> random_run(std::uint32_t seed, std::size_t count) {
    std::mt19937 gen(seed);
    std::vector<PlayerAction> actions;
    actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (gen() % 50 == 0) actions.push_back(PlayerAction::level_up(static_cast<Stat>(gen() % 3)));
        else actions.push_back(random_move(gen));
    }
    return actions;
}

// What the player does once it stops delving.
enum class Afterwards { Wander, Linger };

// A player who heads for the rope of every level (and the Hoard at the
// bottom), fighting whatever stands in the way, and then either wanders at
// random or stays put, bumping into whatever lies above, until `count`
// actions were made. Such runs reach the deepest level, where every Superior
// Metal Being fires a beam every fourth round that strikes everything in its
// cross, corpses included, and fills the log fastest.
std::vector<PlayerAction> delving_run(std::uint64_t seed, std::size_t count, Afterwards afterwards) {
    std::mt19937 gen(static_cast<std::uint32_t>(seed));
    Dungeon dungeon = Dungeon::create(seed);
    bool delving = true;
    while (dungeon.actions.size() < count) {
        PlayerAction action = afterwards == Afterwards::Wander ? random_move(gen) : PlayerAction::up();
        if (dungeon.level_up_pending) {
            action = PlayerAction::level_up(Stat::Leg);
        } else if (delving) {
            const TileKind goal = dungeon.level_index == 3 ? TileKind::Hoard : TileKind::Rope;
            const auto step = step_toward(dungeon, goal);
            // The lingering player walks on after its death, as only a crafted
            // record can: the replay applies every recorded move.
            const bool walks = afterwards == Afterwards::Linger || !dungeon.player_dead();
            if (step && walks) action = *step;
            else delving = false;
        }
        tolvane::world::apply(dungeon, action);
        // Deep enough: the lingering player stays at the top of the last level.
        if (afterwards == Afterwards::Linger && dungeon.level_index == 3 && !dungeon.level_up_pending)
            delving = false;
    }
    return dungeon.actions;
}

// The first actions of `run` that fill a record of exactly `limit` bytes.
std::vector<std::uint8_t> record_of_size(std::uint64_t seed, const std::vector<PlayerAction>& run,
                                         std::size_t limit) {
    DungeonSave save{tolvane::world::version_banner(), seed, {}};
    // Header: banner (27), seed, count (5 bytes for any count near a million).
    std::size_t size = 27 + tolvane::world::codec::compact_size(seed) + 5;
    for (std::size_t i = 0; size < limit; ++i) {
        PlayerAction action = i < run.size() ? run[i] : PlayerAction::up();
        std::size_t width = action.kind == ActionKind::LevelUp ? 2 : 1;
        if (size + width > limit) action = PlayerAction::up(), width = 1;
        save.actions.push_back(action);
        size += width;
    }
    return tolvane::world::encode_save(save);
}

using RunMaker = std::vector<PlayerAction> (*)(std::uint64_t, std::size_t);

std::vector<PlayerAction> make_random(std::uint64_t seed, std::size_t count) {
    return random_run(static_cast<std::uint32_t>(seed), count);
}
std::vector<PlayerAction> make_delving(std::uint64_t seed, std::size_t count) {
    return delving_run(seed, count, Afterwards::Wander);
}
std::vector<PlayerAction> make_lingering(std::uint64_t seed, std::size_t count) {
    return delving_run(seed, count, Afterwards::Linger);
}

// One 1 000 000-byte record and its timeline, built once per process.
struct Subject {
    DungeonSave save;
    std::unique_ptr<ReplayTimeline> timeline;
    double build_seconds = 0;
    std::size_t build_peak = 0;
    std::size_t replay_peak = 0;
    std::size_t final_log_entries = 0;
};

Subject make_subject(std::uint64_t seed, RunMaker make) {
    Subject subject;
    const std::vector<std::uint8_t> bytes = record_of_size(seed, make(seed, kRecordLimit), kRecordLimit);
    auto decoded = tolvane::world::decode_save(bytes);
    if (!decoded || bytes.size() != kRecordLimit) std::abort();
    subject.save = std::move(decoded).value();

    std::size_t before = g_live.load();
    g_peak.store(before);
    {
        const Dungeon replayed = tolvane::world::replay_save(subject.save);
        subject.final_log_entries = replayed.log.entries.size();
    }
    subject.replay_peak = g_peak.load() - before;

    before = g_live.load();
    g_peak.store(before);
    const auto start = std::chrono::steady_clock::now();
    subject.timeline = std::make_unique<ReplayTimeline>(subject.save);
    subject.build_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    subject.build_peak = g_peak.load() - before;
    return subject;
}

Subject& subject(int which) {
    static std::map<int, Subject> subjects;
    auto found = subjects.find(which);
    if (found != subjects.end()) return found->second;
    // The seeds of the replay benchmark's scenarios.
    constexpr std::array<std::pair<std::uint64_t, RunMaker>, 3> kRuns = {
        {{77, make_random}, {1, make_delving}, {2, make_lingering}}};
    return subjects.emplace(which, make_subject(kRuns[which].first, kRuns[which].second)).first->second;
}

constexpr double kMB = 1024.0 * 1024.0;

void report(benchmark::State& state, const Subject& s) {
    state.counters["actions"] = static_cast<double>(s.save.actions.size());
    state.counters["log_entries"] = static_cast<double>(s.final_log_entries);
    state.counters["keyframes"] = static_cast<double>(s.timeline->keyframe_count());
    state.counters["keyframe_MB"] = static_cast<double>(s.timeline->keyframe_bytes()) / kMB;
    state.counters["peak_heap_MB"] = static_cast<double>(s.build_peak) / kMB;
    state.counters["replay_peak_heap_MB"] = static_cast<double>(s.replay_peak) / kMB;
    state.counters["build_s"] = s.build_seconds;
}

// Seeks to uniformly random positions, each far from the one before.
void BM_SeekAnywhere(benchmark::State& state) {
    Subject& s = subject(static_cast<int>(state.range(0)));
    ReplayTimeline& timeline = *s.timeline;
    std::mt19937 pick(5);
    for (auto _ : state) {
        timeline.seek(pick() % (timeline.action_count() + 1));
        benchmark::DoNotOptimize(timeline.dungeon().round);
    }
    report(state, s);
}

// The dearest seeks: to the action just before a keyframe, from far away, so
// a whole keyframe interval is played after the restore.
void BM_SeekWorst(benchmark::State& state) {
    Subject& s = subject(static_cast<int>(state.range(0)));
    ReplayTimeline& timeline = *s.timeline;
    const std::size_t every = ReplayTimeline::kDefaultKeyframeEvery;
    const std::size_t intervals = timeline.action_count() / every;
    std::mt19937 pick(6);
    for (auto _ : state) {
        const std::size_t target = std::min((pick() % intervals + 1) * every - 1, timeline.action_count());
        timeline.seek(target);
        benchmark::DoNotOptimize(timeline.dungeon().round);
    }
    report(state, s);
}

// One step back from a keyframe's position (the dearest step: the keyframe
// before is restored and a whole interval played) and from random positions.
void step_back(benchmark::State& state, bool from_keyframe) {
    Subject& s = subject(static_cast<int>(state.range(0)));
    ReplayTimeline& timeline = *s.timeline;
    const std::size_t every = ReplayTimeline::kDefaultKeyframeEvery;
    const std::size_t intervals = timeline.action_count() / every;
    std::mt19937 pick(7);
    for (auto _ : state) {
        state.PauseTiming();
        timeline.seek(from_keyframe ? (pick() % intervals + 1) * every : pick() % timeline.action_count() + 1);
        state.ResumeTiming();
        timeline.step_back();
        benchmark::DoNotOptimize(timeline.dungeon().round);
    }
    report(state, s);
}

void BM_StepBackFromKeyframe(benchmark::State& state) { step_back(state, true); }
void BM_StepBackAnywhere(benchmark::State& state) { step_back(state, false); }

// 0 random, 1 delving then wandering, 2 delving then lingering.
void runs(benchmark::internal::Benchmark* b) {
    b->ArgName("run")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_SeekAnywhere)->Apply(runs);
BENCHMARK(BM_SeekWorst)->Apply(runs);
BENCHMARK(BM_StepBackFromKeyframe)->Apply(runs);
BENCHMARK(BM_StepBackAnywhere)->Apply(runs);

}  // namespace

BENCHMARK_MAIN();
