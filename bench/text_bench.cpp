// Drawing a frame of text with a warm glyph cache: the help overlay plus a
// screenful of wrapped log lines, on the software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "presentation/paint/text_painter.hpp"

namespace {

using tolvane::presentation::Colour;
using tolvane::presentation::Face;
using tolvane::presentation::TextLayout;
using tolvane::presentation::TextPainter;
using tolvane::presentation::TextSegment;

// Times text drawing and layout on an in-memory 800 by 600 surface, with no window. Two builders
// supply fixed coloured segments, one for the overlay and one for the log, so each run works on
// the same text. The frame benchmark draws both through one painter, after an untimed frame has
// filled its glyph cache; the layout benchmark only lays out the log.
std::vector<TextSegment> help_overlay() {
    const Colour yellow{255, 255, 136, 255};
    return {
        {"Tolvane\n", 28.0f, Face::Regular, yellow},
        {"R to regenerate dungeon\nF5 to quicksave in working directory\nF9 to load quicksave from working "
         "directory\nFPS: ",
         18.0f, Face::Regular, yellow},
        {"60", 18.0f, Face::Regular, yellow},
    };
}

// Forty log entries of the shape the game log draws: a line break, a time
// stamp, then a message in a few coloured runs.
std::vector<TextSegment> log_lines() {
    // The colours change within a line, so one entry becomes four or five segments instead of a
    // single string.
    const Colour grey{170, 170, 170, 255}, white{255, 255, 255, 255}, red{255, 96, 80, 255},
        gold{255, 220, 90, 255};
    std::vector<TextSegment> segments;
    for (int i = 0; i < 40; ++i) {
        char stamp[32];
        // With i from 0 to 39 the hour stays at 6 and the stamps run from [06:00] to [06:39].
        std::snprintf(stamp, sizeof stamp, "[%02d:%02d] ", 6 + i / 60, i % 60);
        segments.push_back({"\n", 16.0f, Face::Regular, white});
        segments.push_back({stamp, 16.0f, Face::Regular, grey});
        segments.push_back({"Astronaut", 16.0f, Face::Bold, white});
        // The three messages take turns: entries 0, 3, 6 and so on are strikes, 1, 4, 7 are gems,
        // 2, 5, 8 are misses. A miss has no bold tail, so it adds four segments where the others
        // add five.
        if (i % 3 == 0) {
            segments.push_back({" strikes the Roach with a roll of 5 against its Leg of 2 and deals ", 16.0f,
                                Face::Regular, white});
            segments.push_back({"3 damage", 16.0f, Face::Bold, red});
        } else if (i % 3 == 1) {
            segments.push_back({" picks up a handful of scattered gems worth ", 16.0f, Face::Regular, white});
            segments.push_back({"12 treasure", 16.0f, Face::Bold, gold});
        } else {
            segments.push_back({" misses the Rock Man: a roll of 1 is not enough against its Leg of 4.", 16.0f,
                                Face::Regular, white});
        }
    }
    return segments;
}

void BM_TextFrameWarmCache(benchmark::State& state) {
    // The renderer draws into this surface's pixels, so the surface has to outlive it; hence the
    // order of the two calls at the end.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        // The inner block ends the painter's life before the renderer it was made with is
        // destroyed.
        auto made = TextPainter::create(renderer);
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        TextPainter painter = std::move(made).value();
        const auto overlay = help_overlay();
        const auto log = log_lines();
        TextLayout overlay_box;
        TextLayout log_box;
        // The box leaves a margin of 4 pixels: 404 + 392 = 796 of 800 across, and 4 + 592 = 596 of
        // 600 down.
        log_box.x = 404.0f;
        log_box.y = 4.0f;
        log_box.max_width = 392.0f;
        log_box.max_height = 592.0f;
        log_box.vertical_align = tolvane::presentation::VerticalAlign::Bottom;

        const auto frame = [&] {
            SDL_RenderClear(renderer);
            (void)painter.draw_text(renderer, log, log_box);
            (void)painter.draw_text(renderer, overlay, overlay_box);
        };
        frame();  // warm the glyph cache
        // Taken after the untimed frame, this is the count that the timed frames must leave
        // unchanged.
        const std::size_t warm = painter.cached_glyph_count();
        for (auto _ : state) {
            frame();
            benchmark::ClobberMemory();
        }
        // A different count means the loop also paid for making glyphs, so the run is reported as
        // an error instead of a warm-cache time.
        if (painter.cached_glyph_count() != warm) state.SkipWithError("glyphs were rasterised in a steady frame");
        state.counters["glyphs_cached"] = static_cast<double>(warm);
        // The layouts are made again here, after the loop, so counting the glyphs adds nothing to
        // the measured time.
        state.counters["glyphs_per_frame"] = static_cast<double>(painter.layout(log, log_box).glyphs.size() +
                                                                 painter.layout(overlay, overlay_box).glyphs.size());
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_TextFrameWarmCache)->Unit(benchmark::kMicrosecond);

// The same frame's layout alone, to separate layout cost from pixel copying.
void BM_TextLayoutOnly(benchmark::State& state) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    {
        auto made = TextPainter::create(renderer);
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        TextPainter painter = std::move(made).value();
        const auto log = log_lines();
        TextLayout log_box;
        // Same width, height and alignment as the log box of the full frame, so the lines wrap
        // alike; the position keeps its default.
        log_box.max_width = 392.0f;
        log_box.max_height = 592.0f;
        log_box.vertical_align = tolvane::presentation::VerticalAlign::Bottom;
        // One untimed layout first, so that first-use work stays out of the loop.
        painter.layout(log, log_box);
        for (auto _ : state) benchmark::DoNotOptimize(painter.layout(log, log_box).glyphs.data());
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(BM_TextLayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
