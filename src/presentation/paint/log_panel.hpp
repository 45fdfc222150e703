#pragma once
// The game log at the bottom of the game screen, painted from the lines the
// view words (view/log_lines.hpp): a translucent panel, its text clipped to it.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "presentation/paint/colour.hpp"
#include "view/log_lines.hpp"
#include "world/game_log.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;


// The panel's rectangle for a renderer output of width by height pixels.
SDL_Rect log_panel_rect(std::uint32_t width, std::uint32_t height);

class LogPanel {
public:
    void draw(SDL_Renderer* renderer, TextPainter& text, const GameLog& log, std::uint32_t width,
              std::uint32_t height);

    // The index of the oldest entry worded in the last draw (0 when all were).
    std::size_t first_drawn_entry() const { return lines_.first_entry(); }

private:
    view::LogLines lines_;
};

}  // namespace tolvane::presentation
