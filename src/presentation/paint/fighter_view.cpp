/*
 * Paints fighters, their effects and their health pips from poses computed by the view layer. That
 * layer decides the tile, place, opacity and band of each item, and the functions here turn the
 * answers into draw calls. The renderer's blend mode and the painter's texture alpha are shared
 * state that outlasts a call, so the order in which they are set matters.
 */
#include "presentation/paint/fighter_view.hpp"

#include <cstdint>

#include "presentation/platform/render_state.hpp"
#include "view/cell_geometry.hpp"

namespace tolvane::presentation {
namespace {

SDL_Rect sdl_rect(const ScreenRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

}  // namespace

void draw_fighter(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, const TilePainter& painter, Camera camera,
                  FighterPass pass, bool debug, bool selected) {
    const auto sprite = fighter_sprite(fighter, visual, camera, pass, selected);
    // No sprite means this fighter has nothing to draw in this pass, so the debug outline and the
    // selection mark are skipped too.
    if (!sprite) return;
    if (debug) {
        if (sprite->dead) {
            set_draw_colour(renderer, 17, 85, 17, 255);
        } else {
            set_draw_colour(renderer, 68, 204, 17, 255);
        }
        const SDL_Rect square = sdl_rect(sprite->cell);
        draw_or_skip(SDL_RenderDrawRect(renderer, &square));
    }
    // Drawn before the sprite so that the fighter covers the mark.
    if (sprite->marked) painter.draw_tile(renderer, kTileSelectionMark, sprite->cell.x, sprite->cell.y, false, false);

    const ScreenRect& rect = sprite->rect;
    if (sprite->with_silhouette) {
        painter.draw_tile_with_silhouette(renderer, sprite->tile, rect.x, rect.y, rect.w, rect.h, sprite->mirrored,
                                          false);
    } else {
        painter.draw_tile(renderer, sprite->tile, rect.x, rect.y, sprite->mirrored, false);
    }
}

void draw_effects(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, TilePainter& painter, Camera camera) {
    for (const Effect& effect : visual.effects) {
        const EffectShot shot = effect_shot(fighter, visual, effect, camera);
        // Alpha belongs to the texture, not to the draw call, so it is set again for each effect.
        // The silhouette texture needs it just for the shadowed kind.
        painter.set_alpha(TileTexture::Sheet, shot.alpha);
        if (shot.with_shadow) {
            painter.set_alpha(TileTexture::Silhouette, shot.alpha);
            painter.draw_tile_with_silhouette(renderer, shot.tile, shot.left, shot.top, kCellPixels, kCellPixels,
                                              false, false);
        } else {
            painter.draw_tile_rotated(renderer, shot.tile, shot.left, shot.top, shot.angle);
        }
    }
    // Without this reset, tiles drawn later from the same textures would keep the last effect's
    // fade.
    painter.set_alpha(TileTexture::Sheet, 255);
    painter.set_alpha(TileTexture::Silhouette, 255);
}

Colour pip_colour(HealthBand band) {
    switch (band) {
        case HealthBand::Spent: return Colour{170, 170, 170, 170};
        case HealthBand::Low: return Colour{204, 51, 34, 255};
        case HealthBand::Middle: return Colour{238, 170, 34, 255};
        case HealthBand::High: return Colour{102, 204, 51, 255};
    }
    // Reached only by a value outside the named bands.
    return Colour{};
}

void draw_health_bar(const Fighter& fighter, const VisualState& visual, SDL_Renderer* renderer, Camera camera) {
    // Needed before the first pip: spent fills (alpha 170) and the outlines (alpha 68) are
    // translucent and would otherwise overwrite what lies beneath.
    set_draw_blend(renderer);
    const HealthPips pips(fighter, visual, camera);
    for (std::int32_t i = 0; i < pips.count(); ++i) {
        const HealthPip pip = pips[i];
        set_draw_colour(renderer, pip_colour(pip.band));
        const SDL_Rect fill = sdl_rect(pip.fill);
        draw_or_skip(SDL_RenderFillRect(renderer, &fill));
        set_draw_colour(renderer, 51, 51, 51, 68);
        // Comes after the fill so that the outline stays visible where the two overlap.
        const SDL_Rect outline = sdl_rect(pip.outline);
        draw_or_skip(SDL_RenderDrawRect(renderer, &outline));
    }
}

}  // namespace tolvane::presentation
