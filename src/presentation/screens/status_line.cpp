/*
 * Builds a short text from the dungeon's seed and level index and paints it in a box near the top
 * left of the window. Each draw compares the pair behind the cached segment with the current one,
 * rebuilds the segment if they differ, then fits it into the rectangle.
 */
#include "presentation/screens/status_line.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <span>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/widgets.hpp"

namespace tolvane::presentation {
namespace {

constexpr float kStatusSize = 14.0f;

}  // namespace

std::string status_text(const Dungeon& dungeon) {
    return "Depth " + std::to_string(dungeon.level_index + 1) + " of " + std::to_string(dungeon.levels.size()) +
           ", seed " + std::to_string(dungeon.seed);
}

SDL_Rect status_line_rect(std::int32_t width, std::int32_t) {
    // A window 200 wide gives a box of 180; below 60 the box stays at 40, above 320 at 300.
    return SDL_Rect{10, 62, std::clamp(width - 20, 40, 300), 22};
}

void StatusLine::draw(SDL_Renderer* renderer, TextPainter& text, const Dungeon& dungeon, std::int32_t width,
                      std::int32_t height) {
    const std::pair<std::uint64_t, std::uint64_t> now{dungeon.seed, dungeon.level_index};
    // An empty shown_ differs from every pair, so the first draw builds the text.
    if (shown_ != now) {
        segment_ = TextSegment{status_text(dungeon), kStatusSize, Face::Regular, palette::kStatusColour};
        shown_ = now;
    }
    fitted_line(renderer, text, segment_, status_line_rect(width, height), 6);
}

}  // namespace tolvane::presentation
