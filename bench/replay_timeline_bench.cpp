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

#include "recorded_runs.hpp"

namespace {

using tolvane::world::ReplayTimeline;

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
