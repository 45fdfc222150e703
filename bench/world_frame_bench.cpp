// One full world frame (ground, treasure, shadows, fighters, effects, doors,
// pips, wall tops and fog) at 1920 by 1080 on the software renderer, on a
// generated level, with the sight list already in the level's cache: the
// frame the game draws while nothing moves. The cold variant clears the cache
// before every frame, so it also pays for the ray march. `allocs_per_frame`
// counts the C++ heap allocations of the drawing itself.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "view/cell_geometry.hpp"
#include "presentation/paint/tile_painter.hpp"
#include "presentation/paint/world_view.hpp"
#include "view/run_animation.hpp"
#include "world/dungeon.hpp"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. GCC sees free()
// called on what it takes for a new-expression's result and warns; the pair
// below is matched by construction.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace tolvane;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Target {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ~Target() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
};

// A dungeon on the wanted level, with the camera where the game would put it:
// the player's room centred above the log panel's band.
struct World {
    world::Dungeon dungeon;
    view::RunAnimation animation;
    presentation::WorldView view;

    explicit World(std::uint64_t level) : dungeon(world::Dungeon::create(20261215)) {
        // Walk the player onto the rope of each level in turn and climb down.
        while (dungeon.level_index < level) {
            world::Level& here = dungeon.current_level();
            for (std::int32_t y = 0; y < world::kLevelHeight; ++y) {
                for (std::int32_t x = 0; x < world::kLevelWidth; ++x) {
                    if (here.tile_at(x, y).kind == world::TileKind::Rope) {
                        dungeon.player().x = x;
                        dungeon.player().y = y;
                    }
                }
            }
            dungeon.descend();
        }
        animation.reset(dungeon);
        const world::Fighter& player = dungeon.player();
        const world::Room* room = dungeon.current_level().room_at(player.x, player.y);
        const auto [cx, cy] = room ? view::room_centre_px(*room) : std::pair{player.x * 64, player.y * 64};
        view.camera = view::Camera{cx - kWidth / 2, cy - (kHeight - 150) / 2};
        view.level_index = dungeon.level_index;
        view.selected = 0;
        // A hit marker and a beam segment, so effects are part of the frame.
        view::Effect hit;
        hit.tile = 34;
        hit.with_shadow = true;
        hit.remaining = 0.5f;
        view::Effect beam;
        beam.tile = 32;
        beam.angle = 45.0;
        beam.remaining = 0.8f;
        animation.fighter(0).effects = {hit, beam};
    }
};

void run_frames(benchmark::State& state, bool warm) {
    Target target;
    if (!target.renderer) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    auto painter = presentation::TilePainter::create(target.renderer);
    if (!painter.ok()) {
        state.SkipWithError(painter.error().c_str());
        return;
    }
    World world(static_cast<std::uint64_t>(state.range(0)));
    const world::Level& level = world.dungeon.current_level();
    const auto& fighters = world.dungeon.fighters;
    view::LevelScene& scene = world.animation.level();
    const auto& visuals = world.animation.fighters();

    presentation::draw_world(level, scene, fighters, visuals, target.renderer, painter.value(), world.view);  // fills the sight cache
    SDL_RenderFlush(target.renderer);

    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            scene.sight_cache.clear();
            state.ResumeTiming();
        }
        const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
        SDL_SetRenderDrawColor(target.renderer, 0, 0, 0, 255);
        SDL_RenderClear(target.renderer);
        presentation::draw_world(level, scene, fighters, visuals, target.renderer, painter.value(), world.view);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        SDL_RenderFlush(target.renderer);
        benchmark::DoNotOptimize(target.surface->pixels);
    }
    state.counters["fighters"] = static_cast<double>(fighters.size());
    state.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WorldFrameWarmSight(benchmark::State& state) { run_frames(state, true); }
void BM_WorldFrameColdSight(benchmark::State& state) { run_frames(state, false); }

BENCHMARK(BM_WorldFrameWarmSight)->ArgName("level")->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameColdSight)->ArgName("level")->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
