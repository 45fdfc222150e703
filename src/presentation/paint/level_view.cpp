/*
 * Paints the visible cells of the map, one layer per call, with separate passes for treasure and
 * wall shadows. Each pass takes its window from the renderer's output size and the camera, and
 * turns map cells into screen squares by subtracting the camera. The tops layer is special: it
 * obtains the sight list before any piece is drawn, and paints the fog from it once all the pieces
 * are down. In debug mode the sight rays are drawn while that list is being computed, so they end
 * up beneath the tops and the fog.
 */
#include "presentation/paint/level_view.hpp"

#include <algorithm>
#include <string>

#include "presentation/paint/fog_painter.hpp"
#include "presentation/platform/render_state.hpp"
#include "view/cell_geometry.hpp"
#include "view/sight.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

// The piece's offsets are screen pixels added to its cell's top-left corner, so a piece may start
// outside its own square.
void draw_piece(SDL_Renderer* renderer, const TilePainter& painter, const Piece& piece, std::int32_t sx,
                std::int32_t sy) {
    const int x = sx + piece.dx;
    const int y = sy + piece.dy;
    if (piece.with_silhouette) {
        painter.draw_tile_with_silhouette(renderer, piece.tile, x, y, kCellPixels, kCellPixels, piece.mirror_h,
                                          piece.mirror_v);
    } else {
        painter.draw_tile(renderer, piece.tile, x, y, piece.mirror_h, piece.mirror_v);
    }
}

// Draws each ray's sample points as the march takes them, in a colour that
// turns with the ray's direction.
class RayPainter final : public RayWatcher {
public:
    RayPainter(SDL_Renderer* renderer, Camera camera) : renderer_(renderer), camera_(camera) {}

    // Sets the renderer's draw colour once per ray, and the points that follow rely on it staying
    // set. A direction of (1, 0) gives red 238, green 255 and blue 221. The alpha of 136 shows
    // only with blending on, which draw_level sees to beforehand.
    void ray_started(float dx, float dy) override {
        const auto shade = [](float v) {
            return static_cast<std::uint8_t>(std::clamp(saturating_cast<std::int32_t>(v), 0, 255));
        };
        set_draw_colour(renderer_, shade(221.0f + 17.0f * dx), 255, shade(221.0f + 17.0f * dy), 136);
    }

    void sampled(float x, float y) override {
        constexpr float cell = static_cast<float>(kCellPixels);
        // Sample positions are in cells, so they are scaled to map pixels first and then shifted
        // by the camera.
        draw_or_skip(SDL_RenderDrawPoint(renderer_, saturating_cast<std::int32_t>(x * cell) - camera_.x,
                            saturating_cast<std::int32_t>(y * cell) - camera_.y));
    }

private:
    SDL_Renderer* renderer_;
    Camera camera_;
};

void outline_blocking_cell(const Level& level, SDL_Renderer* renderer, std::int32_t x, std::int32_t y,
                           const SDL_Rect& square) {
    if (!cell_blocks_sight(level, x, y)) return;
    // Full alpha makes the outline look the same whether blending is on or off.
    set_draw_colour(renderer, 204, 68, 17, 255);
    draw_or_skip(SDL_RenderDrawRect(renderer, &square));
}

// The camera is in map pixels. Cells cut by the left or top edge get negative coordinates, and the
// renderer clips them.
SDL_Rect cell_square(std::int32_t x, std::int32_t y, Camera camera) {
    return SDL_Rect{x * kCellPixels - camera.x, y * kCellPixels - camera.y, kCellPixels, kCellPixels};
}

}  // namespace

// The size is read anew on each call, so a resized output takes effect with the next pass drawn.
ViewWindow output_window(SDL_Renderer* renderer, Camera camera) {
    const SDL_Point size = output_size(renderer);
    return view_window(camera, size.x, size.y);
}

const std::vector<bool>& drawn_sight_list(const Level& level, LevelScene& scene, ViewWindow window,
                                          SDL_Renderer* renderer, Camera camera, bool debug) {
    if (!debug) return sight_list(level, scene, window);
    // The watcher lives only for this call; it draws straight to the renderer and keeps no points.
    RayPainter rays(renderer, camera);
    return sight_list(level, scene, window, &rays);
}

void draw_level(const Level& level, LevelScene& scene, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                MapLayer layer, bool debug, bool darkness, bool deep) {
    const ViewWindow window = output_window(renderer, camera);

    // Stays null for the layers without fog, and the code below uses that to decide when the
    // outlines are drawn.
    const std::vector<bool>* sight = nullptr;
    if (layer == MapLayer::Tops) {
        // The health bars drawn before this layer leave blending on; the rays
        // and the fog need it even when the layer is drawn on its own.
        set_draw_blend(renderer);
        sight = &drawn_sight_list(level, scene, window, renderer, camera, debug);
    }

    for (std::int32_t row = 0; row < window.rows; ++row) {
        const std::int32_t y = window.y0 + row;
        for (std::int32_t column = 0; column < window.cols; ++column) {
            const std::int32_t x = window.x0 + column;
            const SDL_Rect square = cell_square(x, y, camera);
            // The pieces of every layer are requested for the cell and filtered here, so each
            // layer's call walks the same cells again.
            for (const Piece& piece : cell_pieces(level, scene, x, y, deep)) {
                if (layer_of(piece) == layer) draw_piece(renderer, painter, piece, square.x, square.y);
            }
            // Without fog the outline can follow its cell at once; the tops layer puts it off,
            // since the fog would otherwise be blended over it.
            if (debug && sight == nullptr) outline_blocking_cell(level, renderer, x, y, square);
        }
    }

    if (sight != nullptr) {
        // No top reaches into a cell drawn before its own, so all the tops
        // first, then all the fog, then the outlines give the pixels of
        // doing the three cell by cell.
        paint_fog(renderer, *sight, window, camera, FogSetting{scene.observer_x, scene.observer_y, darkness, deep});
        if (debug) {
            for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
                for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
                    outline_blocking_cell(level, renderer, x, y, cell_square(x, y, camera));
                }
            }
        }
    }
}

// Takes no layer argument: each cell yields one piece or none, and draw_piece applies its offset,
// mirroring and silhouette.
void draw_loose_treasure(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera) {
    const ViewWindow window = output_window(renderer, camera);
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            if (const auto piece = loose_treasure_piece(level, x, y)) {
                const SDL_Rect square = cell_square(x, y, camera);
                draw_piece(renderer, painter, *piece, square.x, square.y);
            }
        }
    }
}

// Does not check which level it is given, so the caller decides when shadows apply. Shadow tiles
// sit exactly on their cell's corner, without offset or mirroring.
void draw_wall_shadows(const Level& level, SDL_Renderer* renderer, const TilePainter& painter, Camera camera) {
    const ViewWindow window = output_window(renderer, camera);
    for (std::int32_t y = window.y0; y < window.y0 + window.rows; ++y) {
        for (std::int32_t x = window.x0; x < window.x0 + window.cols; ++x) {
            if (const auto tile = wall_shadow_tile(level, x, y)) {
                const SDL_Rect square = cell_square(x, y, camera);
                painter.draw_tile(renderer, *tile, square.x, square.y, false, false);
            }
        }
    }
}

}  // namespace tolvane::presentation
