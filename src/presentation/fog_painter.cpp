/*
 * Covers the visible part of the map with fog, cell by cell. paint_fog walks the view twice
 * through fill_runs, first for opaque cells and then for translucent ones. For each cell,
 * fog_cell_seen reads the sight grid and fog_fill turns the answer into a colour, and equal
 * neighbours in a row merge into one rectangle. Sight is indexed by view column and row, while
 * distances use map coordinates, so the window origin is added in between.
 */
#include "presentation/fog_painter.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "presentation/render_state.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::int32_t kCell = 64;
constexpr FogFill kUnseenGrey{68, 68, 68, 255};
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
        // Draws the open run up to but not including end_column; with no run open it does nothing,
        // so it can be called at every change of fill.
        const auto close_run = [&](std::int32_t end_column) {
            if (!in_run) return;
            set_draw_colour(renderer, run_fill.r, run_fill.g, run_fill.b, run_fill.a);
            const SDL_Rect rect{(window.x0 + run_start) * kCell - camera.x, y * kCell - camera.y,
                                (end_column - run_start) * kCell, kCell};
            draw_or_skip(SDL_RenderFillRect(renderer, &rect));
            in_run = false;
        };
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const FogFill fill =
                fog_fill(setting, window.x0 + column, y, fog_cell_seen(sight, window, column, row));
            // An equal fill just lengthens the run. A different one ends it, and starts a new run
            // only if this pass wants it.
            if (in_run && fill == run_fill) continue;
            close_run(column);
            if (wanted(fill)) {
                run_start = column;
                run_fill = fill;
                in_run = true;
            }
        }
        // A run that reaches the right edge meets no further change of fill, so it has to be
        // closed here.
        close_run(window.cols);
    }
}

}  // namespace

bool fog_cell_seen(const std::vector<bool>& sight, const ViewWindow& window, std::int32_t column, std::int32_t row) {
    for (std::int32_t dr = 0; dr <= 2; ++dr) {
        const std::int32_t r = row + dr;
        if (r < 0 || r >= window.rows) continue;
        for (std::int32_t di = -1; di <= 1; ++di) {
            const std::int32_t i = column + di;
            // Without this check, a column of -1 or cols would read a cell of the neighbouring
            // row, as the grid is one flat array.
            if (i < 0 || i >= window.cols) continue;
            if (sight[static_cast<std::size_t>(r) * static_cast<std::size_t>(window.cols) +
                      static_cast<std::size_t>(i)]) {
                return true;
            }
        }
    }
    return false;
}

FogFill fog_fill(const FogSetting& setting, std::int32_t x, std::int32_t y, bool seen) {
    // Without darkness a seen cell gets alpha 0, which both passes skip.
    if (!setting.darkness) return seen ? FogFill{} : kUnseenGrey;
    std::uint8_t alpha = 255;
    if (seen) {
        const float ex = static_cast<float>(x - setting.observer_x);
        const float ey = static_cast<float>(y - setting.observer_y);
        const float dist = std::sqrt(ex * ex + ey * ey);
        const float radius = setting.deep ? 5.5f : 7.0f;
        // Squaring keeps the middle bright: at distance 3.5 of radius 7, near is 0.5 and the alpha
        // about 63. From the radius outwards it is 255, the same fill as an unseen cell, so both
        // can join one run.
        const float near = std::min(1.0f, dist / radius);
        alpha = static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(255.0f * (near * near)), 0, 255));
    }
    return FogFill{kDarkR, kDarkG, kDarkB, alpha};
}

void paint_fog(SDL_Renderer* renderer, const std::vector<bool>& sight, const ViewWindow& window, Camera camera,
               const FogSetting& setting) {
    // A blended fill of alpha 255 leaves exactly its own colour and alpha, so
    // the opaque runs are plain writes; alpha 0 would leave the pixels as they
    // are, so those cells are not filled at all.
    set_blend_mode(renderer, SDL_BLENDMODE_NONE);
    fill_runs(renderer, sight, window, camera, setting, [](const FogFill& f) { return f.a == 255; });
    set_blend_mode(renderer, SDL_BLENDMODE_BLEND);
    // The two conditions exclude each other, so no cell is filled twice. Running the blended pass
    // last also leaves blending on for the caller.
    fill_runs(renderer, sight, window, camera, setting, [](const FogFill& f) { return f.a != 0 && f.a != 255; });
}

}  // namespace tolvane::presentation
