/*
 * Sets blend mode and colour before every rectangle, because the renderer keeps both between calls
 * and earlier drawing may have changed them.
 */
#include "presentation/paint/screen_paint.hpp"

#include <string>

#include "presentation/platform/render_state.hpp"

namespace tolvane::presentation {

void fill_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, colour.r, colour.g, colour.b, colour.a);
    draw_or_skip(SDL_RenderFillRect(renderer, &rect));
}

void outline_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, colour.r, colour.g, colour.b, colour.a);
    draw_or_skip(SDL_RenderDrawRect(renderer, &rect));
}

void set_clip(SDL_Renderer* renderer, const SDL_Rect& rect) { set_clip_rect(renderer, &rect); }

// A null rectangle turns clipping off altogether; a clip set before set_clip is not brought back.
void clear_clip(SDL_Renderer* renderer) { set_clip_rect(renderer, nullptr); }

}  // namespace tolvane::presentation
