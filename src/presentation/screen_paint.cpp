/*
 * Draws filled and outlined rectangles and sets or lifts the clip. Each rectangle sets blend mode
 * and colour first, so it does not depend on what was drawn before; its own failure is ignored,
 * while a failed clip change goes to fatal().
 */
#include "presentation/screen_paint.hpp"

#include <string>

#include "presentation/render_state.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {

void fill_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, colour.r, colour.g, colour.b, colour.a);
    (void)SDL_RenderFillRect(renderer, &rect);
}

void outline_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, colour.r, colour.g, colour.b, colour.a);
    (void)SDL_RenderDrawRect(renderer, &rect);
}

void set_clip(SDL_Renderer* renderer, const SDL_Rect& rect) {
    if (SDL_RenderSetClipRect(renderer, &rect) != 0) {
        fatal(std::string("Error setting clip rectangle: ") + SDL_GetError());
    }
}

void clear_clip(SDL_Renderer* renderer) {
    // A null rectangle turns clipping off altogether; a clip set earlier is not restored.
    if (SDL_RenderSetClipRect(renderer, nullptr) != 0) {
        fatal(std::string("Error clearing clip rectangle: ") + SDL_GetError());
    }
}

}  // namespace tolvane::presentation
