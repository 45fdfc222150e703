#pragma once
// The plain rectangles the screens draw between widgets: fills, outlines and
// the clip rectangle. Colour, blend mode and clipping decide how everything
// after them looks, so their failures stop the program with SDL's text; a
// single rectangle that fails to draw is dropped.
#include <SDL.h>

#include "presentation/paint/colour.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

// Alpha-blended fill.
void fill_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour);
void outline_rect(SDL_Renderer* renderer, const SDL_Rect& rect, Colour colour);

// Restricts drawing to `rect` until clear_clip.
void set_clip(SDL_Renderer* renderer, const SDL_Rect& rect);
void clear_clip(SDL_Renderer* renderer);

}  // namespace tolvane::presentation
