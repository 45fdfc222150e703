/*
 * Wraps SDL renderer calls whose failure must end the program: each helper hands the call's
 * status, with a phrase naming the step, to one check that calls fatal, so callers have no status
 * to test.
 */
#include "presentation/platform/render_state.hpp"

#include <string>
#include <string_view>

#include "base/fatal.hpp"

namespace tolvane::presentation {
namespace {

// The state-changing half of the rule in render_state.hpp.
void require(int sdl_status, std::string_view what) {
    // SDL_GetError holds the latest error, so it is read before any other SDL call. The message
    // starts, for example, "Error setting draw colour: ".
    if (sdl_status != 0) fatal("Error " + std::string(what) + ": " + SDL_GetError());
}

}  // namespace

void set_draw_colour(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    require(SDL_SetRenderDrawColor(renderer, r, g, b, a), "setting draw colour");
}

Colour draw_colour(SDL_Renderer* renderer) {
    Colour colour;
    require(SDL_GetRenderDrawColor(renderer, &colour.r, &colour.g, &colour.b, &colour.a), "reading draw colour");
    return colour;
}

void set_draw_blend(SDL_Renderer* renderer) { set_blend_mode(renderer, SDL_BLENDMODE_BLEND); }

void set_blend_mode(SDL_Renderer* renderer, SDL_BlendMode mode) {
    require(SDL_SetRenderDrawBlendMode(renderer, mode), "setting draw blend mode");
}

void set_clip_rect(SDL_Renderer* renderer, const SDL_Rect* rect) {
    // Null is a valid request here, so the phrase follows the pointer and the message names the
    // step that failed.
    require(SDL_RenderSetClipRect(renderer, rect), rect != nullptr ? "setting clip rectangle" : "clearing clip rectangle");
}

void set_texture_alpha(SDL_Texture* texture, std::uint8_t alpha) {
    require(SDL_SetTextureAlphaMod(texture, alpha), "setting alpha mod");
}

void clear_frame(SDL_Renderer* renderer) { require(SDL_RenderClear(renderer), "clearing the frame"); }

SDL_Point output_size(SDL_Renderer* renderer) {
    SDL_Point size{0, 0};
    require(SDL_GetRendererOutputSize(renderer, &size.x, &size.y), "reading the renderer output size");
    return size;
}

}  // namespace tolvane::presentation
