#include "presentation/paint/fog_painter.hpp"

#include <string>

#include "presentation/platform/render_state.hpp"
#include "view/cell_geometry.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::uint8_t kGrey = 68;
constexpr std::uint8_t kDarkR = 26, kDarkG = 26, kDarkB = 34;

// One pass over the view, row by row, filling each run of neighbouring cells
// that share a fill for which `wanted` holds.
template <typename Wanted>
void fill_runs(SDL_Renderer* renderer, const std::vector<bool>& sight, const ViewWindow& window, Camera camera,
               const FogSetting& setting, Wanted wanted) {
    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        std::int32_t run_start = 0;
        FogFill run_fill;
        bool in_run = false;
        const auto close_run = [&](std::int32_t end_column) {
            if (!in_run) return;
            set_draw_colour(renderer, run_fill.r, run_fill.g, run_fill.b, run_fill.a);
            const SDL_Rect rect{(window.x0 + run_start) * kCellPixels - camera.x, y * kCellPixels - camera.y,
                                (end_column - run_start) * kCellPixels, kCellPixels};
            draw_or_skip(SDL_RenderFillRect(renderer, &rect));
            in_run = false;
        };
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const FogFill fill =
                fog_fill(setting, window.x0 + column, y, fog_cell_seen(sight, window, column, row));
            if (in_run && fill == run_fill) continue;
            close_run(column);
            if (wanted(fill)) {
                run_start = column;
                run_fill = fill;
                in_run = true;
            }
        }
        close_run(window.cols);
    }
}

}  // namespace

FogFill fog_fill(const FogValue& value) {
    switch (value.tone) {
        case FogTone::Clear: return FogFill{};
        case FogTone::Grey: return FogFill{kGrey, kGrey, kGrey, value.alpha};
        case FogTone::Dark: return FogFill{kDarkR, kDarkG, kDarkB, value.alpha};
    }
    return FogFill{};
}

FogFill fog_fill(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen) {
    return fog_fill(fog_value(setting, x, y, seen));
}

void paint_fog(SDL_Renderer* renderer, const std::vector<bool>& sight, const ViewWindow& window, Camera camera,
               const FogSetting& setting) {
    // A blended fill of alpha 255 leaves exactly its own colour and alpha, so
    // the opaque runs are plain writes; alpha 0 would leave the pixels as they
    // are, so those cells are not filled at all.
    set_blend_mode(renderer, SDL_BLENDMODE_NONE);
    fill_runs(renderer, sight, window, camera, setting, [](const FogFill& f) { return f.a == 255; });
    set_blend_mode(renderer, SDL_BLENDMODE_BLEND);
    fill_runs(renderer, sight, window, camera, setting, [](const FogFill& f) { return f.a != 0 && f.a != 255; });
}

}  // namespace tolvane::presentation
