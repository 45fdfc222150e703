#pragma once
// Owning handles for the SDL objects the game makes: each releases its object
// with the matching SDL call when it goes, and an empty handle releases
// nothing, so a failed step releases exactly what was made before it.
#include <SDL.h>

#include <memory>
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

struct SdlRelease {
    void operator()(SDL_Window* window) const noexcept { SDL_DestroyWindow(window); }
    void operator()(SDL_Renderer* renderer) const noexcept { SDL_DestroyRenderer(renderer); }
    void operator()(SDL_Texture* texture) const noexcept { SDL_DestroyTexture(texture); }
    void operator()(SDL_Cursor* cursor) const noexcept { SDL_FreeCursor(cursor); }
    void operator()(SDL_Surface* surface) const noexcept { SDL_FreeSurface(surface); }
};

using WindowHandle = std::unique_ptr<SDL_Window, SdlRelease>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlRelease>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlRelease>;
using CursorHandle = std::unique_ptr<SDL_Cursor, SdlRelease>;
using SurfaceHandle = std::unique_ptr<SDL_Surface, SdlRelease>;

}  // namespace tolvane::presentation
