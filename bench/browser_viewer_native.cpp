// The native half of bench/browser_viewer.mjs: writes the 1 000 000-byte
// record of a delving player who then wanders (the replay benchmark's run)
// and times what the browser viewer does with it first, natively: building
// the replay timeline, one replay of every action with keyframes on the way.
//   bench_browser_viewer_native OUT.run  ->  {"actions": N, "seconds": S}
#include <chrono>
#include <cstdio>

#include "base/durable_file.hpp"
#include "world/replay_timeline.hpp"
#include "world/run_record.hpp"

#include "recorded_runs.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_browser_viewer_native OUT.run\n", stderr);
        return 2;
    }
    constexpr std::uint64_t kSeed = 20261215;
    const std::vector<std::uint8_t> record =
        record_of_size(kSeed, delving_run(kSeed, kRecordLimit, Afterwards::Wander), kRecordLimit);
    if (auto written = tolvane::write_file_atomically(argv[1], record); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    const auto save = tolvane::world::decode_save(record);
    if (!save) return 1;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const tolvane::world::ReplayTimeline timeline(save.value());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        best = std::min(best, spent.count());
    }
    std::printf("{\"actions\": %zu, \"seconds\": %.6f}\n", save->actions.size(), best);
    return 0;
}
