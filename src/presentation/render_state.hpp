#pragma once
// Renderer state changes the frame cannot go on without. Unlike a single copy
// or rectangle, a wrong colour or blend mode would spoil everything drawn after
// it, so a failure stops the program with SDL's own text.
#include <SDL.h>

#include <cstdint>
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

void set_draw_colour(SDL_Renderer* renderer, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
void set_draw_blend(SDL_Renderer* renderer);

}  // namespace tolvane::presentation
