#pragma once
// How drawing handles a renderer call that fails. Every painter follows this
// one rule, through the helpers here:
//
// - A change of renderer state, or a query of it, that what follows depends
//   on (the draw colour, the blend mode, the clip rectangle, a texture's
//   alpha, clearing the frame, the output size) stops the program with SDL's
//   own text. Going on would draw every later shape wrong, in every frame,
//   with nothing to tell why.
// - A single shape or copy (a rectangle, a point, a tile, a glyph) that fails
//   is left out of this frame only; the next frame draws it again. One piece
//   missing for a frame harms less than a stopped game, and a message per
//   frame would flood. Such calls go through draw_or_skip, so that each says
//   so where it is made.
#include <SDL.h>

#include <cstdint>

#include "presentation/paint/colour.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

void set_draw_colour(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
inline void set_draw_colour(SDL_Renderer* renderer, Colour c) { set_draw_colour(renderer, c.r, c.g, c.b, c.a); }
Colour draw_colour(SDL_Renderer* renderer);
void set_draw_blend(SDL_Renderer* renderer);
void set_blend_mode(SDL_Renderer* renderer, SDL_BlendMode mode);
// nullptr clears the clip rectangle.
void set_clip_rect(SDL_Renderer* renderer, const SDL_Rect* rect);
void set_texture_alpha(SDL_Texture* texture, std::uint8_t alpha);
void clear_frame(SDL_Renderer* renderer);
// The renderer's output size in pixels (x is the width, y the height).
SDL_Point output_size(SDL_Renderer* renderer);

// A shape or copy whose failure leaves it out of this frame (see above).
inline void draw_or_skip(int /*sdl_status*/) {}

}  // namespace tolvane::presentation
