// The game log panel's frame cost for a short and a very long log. The panel
// words only the entries that can still be seen, so both should cost the same.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>

#include "presentation/paint/log_panel.hpp"
#include "presentation/paint/text_painter.hpp"
#include "world/game_log.hpp"

namespace {

using namespace tolvane;

// Cycles through four message kinds, two entries to a round: indexes 0 and 1 fall in round 1, 2
// and 3 in round 2, so 10 entries end in round 5.
world::GameLog long_log(std::size_t entries) {
    world::GameLog log;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint64_t round = 1 + i / 2;
        switch (i % 4) {
            case 0: log.push(round, world::msg::Hit{3, 5, 11, 10, world::FighterKind::Astronaut, world::FighterKind::Slime}); break;
            case 1: log.push(round, world::msg::Miss{1, 10, 12, world::FighterKind::Roach, world::FighterKind::Astronaut}); break;
            case 2: log.push(round, world::msg::StatTrained{world::Stat::Arm, world::FighterKind::Astronaut}); break;
            default: log.push(round, world::msg::UnlockFailed{18, 2, 11}); break;
        }
    }
    return log;
}

void BM_LogPanel(benchmark::State& state) {
    // Must come before the video init, which picks the driver; the final 0 keeps a value already
    // set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ABGR8888);
    // Draws into the surface's memory, so no window is needed.
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        auto text = presentation::TextPainter::create(renderer);
        // A failure skips the run without returning, so the cleanup below still happens.
        if (!text) {
            state.SkipWithError(text.error().c_str());
        } else {
            // Built outside the timed loop, so filling 100,000 entries does not count towards the
            // frame cost.
            const world::GameLog log = long_log(static_cast<std::size_t>(state.range(0)));
            presentation::LogPanel panel;
            panel.draw(renderer, text.value(), log, 1280, 720);  // warm the glyph atlas
            for (auto _ : state) {
                panel.draw(renderer, text.value(), log, 1280, 720);
                benchmark::ClobberMemory();
            }
            state.counters["entries"] = static_cast<double>(log.entries.size());
        }
    }
    // The block above has already ended the painter and panel that were given this renderer; the
    // renderer in turn goes before the surface it draws on.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_LogPanel)->Arg(10)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
