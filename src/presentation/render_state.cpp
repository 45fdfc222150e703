/*
 * Wraps two SDL renderer setters and passes SDL's error text to fatal() when one fails, so callers
 * have no result to check.
 */
#include "presentation/render_state.hpp"

#include <string>

#include "world/numeric.hpp"

namespace tolvane::presentation {

void set_draw_colour(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0) {
        fatal(std::string("Error setting draw colour: ") + SDL_GetError());
    }
}

void set_draw_blend(SDL_Renderer* renderer) {
    // Without blending, fills overwrite what lies beneath them and ignore alpha.
    if (SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND) != 0) {
        fatal(std::string("Error setting draw blend mode: ") + SDL_GetError());
    }
}

}  // namespace tolvane::presentation
