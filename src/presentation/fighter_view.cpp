/*
 * Draws one fighter in layers: the sprite with its debug square and selection mark, the fading
 * effects, and the row of health pips. Positions start from the map cell times 64 less the camera.
 * The sprite, effects and pips also follow the animation offsets in VisualState, while the square
 * and mark stay on the cell itself. Nothing here changes the fighter or its visual state.
 */
#include "presentation/fighter_view.hpp"

#include <algorithm>
#include <cstdint>

#include "presentation/render_state.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {
namespace {

constexpr std::int32_t kCell = 64;
constexpr std::uint8_t kTileSelectionMark = 9;

}  // namespace

void draw_fighter(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                  FighterPass pass, bool debug, bool selected) {
    if (fighter.tile == TilePainter::no_tile) return;
    const bool dead = fighter.health <= 0;
    // Each fighter is drawn in just one kind of pass, so a caller has to run both the dead and the
    // living pass to show everyone.
    if (dead != (pass == FighterPass::Dead)) return;

    const std::int32_t cell_x = fighter.x * kCell - camera.x;
    const std::int32_t cell_y = fighter.y * kCell - camera.y;
    if (debug) {
        if (dead) {
            set_draw_colour(renderer, 17, 85, 17, 255);
        } else {
            set_draw_colour(renderer, 68, 204, 17, 255);
        }
        const SDL_Rect square{cell_x, cell_y, kCell, kCell};
        draw_or_skip(SDL_RenderDrawRect(renderer, &square));
    }
    if (selected) painter.draw_tile(renderer, kTileSelectionMark, cell_x, cell_y, false, false);

    const ScreenRect rect = sprite_rect(fighter, visual, camera.x, camera.y);
    const bool mirrored = visual.facing_left;
    if (dead) {
        painter.draw_tile(renderer, dead_tile(fighter.tile), rect.x, rect.y, mirrored, false);
    } else {
        painter.draw_tile_with_silhouette(renderer, fighter.tile, rect.x, rect.y, rect.w, rect.h, mirrored, false);
    }
}

void draw_effects(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, TilePainter& painter, Camera camera) {
    for (const Effect& effect : visual.effects) {
        // The remaining share becomes the opacity, so 0.2 gives 51. Clamping comes before the
        // narrowing, since a value above 255 would otherwise wrap to a faint one.
        const auto alpha = static_cast<std::uint8_t>(
            std::clamp(saturating_cast<std::int32_t>(effect.remaining * 255.0f), 0, 255));
        painter.set_alpha(TileTexture::Sheet, alpha);
        const std::int32_t left = fighter.x * kCell + effect.offset_x + visual.offset_x - camera.x;
        const std::int32_t top = fighter.y * kCell + effect.offset_y + visual.offset_y - camera.y;
        if (effect.with_shadow) {
            painter.set_alpha(TileTexture::Silhouette, alpha);
            painter.draw_tile_with_silhouette(renderer, effect.tile, left, top, kCell, kCell, false, false);
        } else {
            painter.draw_tile_rotated(renderer, effect.tile, left, top, effect.angle);
        }
    }
    // The alpha belongs to the shared textures, not to one draw, so it must go back to opaque or
    // later tiles would fade too.
    painter.set_alpha(TileTexture::Sheet, 255);
    painter.set_alpha(TileTexture::Silhouette, 255);
}

void draw_health_bar(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, Camera camera) {
    set_draw_blend(renderer);
    const std::int32_t n = fighter.max_health;
    // No fighter is made with a maximum of 0 or less; a corrupt one would
    // divide by zero below, so it simply shows no pips.
    if (n <= 0) return;
    const std::int32_t h = fighter.health;

    // Pips sit step pixels apart with a gap of 4 - q, which narrows as the maximum grows. For a
    // maximum of 4, q is 1, step 14 and the width 11, and the first pip starts 1 + 4 pixels into
    // the cell. For 10, step is 7 and centring is -3, so the row overhangs the cell evenly.
    const std::int32_t q = std::min(n / 3, 3);
    const std::int32_t step = (3 * n + 44) / n;
    const std::int32_t pip_width = step + q - 4;
    const std::int32_t base_x = fighter.x * kCell + visual.offset_x - camera.x + (4 - q) / 2;
    const std::int32_t top = fighter.y * kCell + visual.offset_y - 10 - camera.y;
    const std::int32_t centring = (64 - n * step) / 2;

    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t left = base_x + i * step + centring;
        if (i >= h) {
            // Lost pips are grey; the filled ones share one colour chosen by total health. With a
            // maximum of 10, up to 3 is red, up to 6 amber, and above that green. With a maximum
            // of 2, n / 3 is 0, so red does not occur.
            set_draw_colour(renderer, 170, 170, 170, 170);
        } else if (h <= n / 3) {
            set_draw_colour(renderer, 204, 51, 34, 255);
        } else if (h <= 2 * n / 3) {
            set_draw_colour(renderer, 238, 170, 34, 255);
        } else {
            set_draw_colour(renderer, 102, 204, 51, 255);
        }
        const SDL_Rect fill{left, top, pip_width, 8};
        draw_or_skip(SDL_RenderFillRect(renderer, &fill));
        set_draw_colour(renderer, 51, 51, 51, 68);
        const SDL_Rect outline{left - 1, top - 1, pip_width + 2, 10};
        draw_or_skip(SDL_RenderDrawRect(renderer, &outline));
    }
}

}  // namespace tolvane::presentation
