#include "presentation/screens/status_line.hpp"

#include <algorithm>
#include <span>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/widgets.hpp"

namespace tolvane::presentation {
namespace {

constexpr Colour kStatusColour{221, 221, 221, 255};
constexpr float kStatusSize = 14.0f;

}  // namespace

std::string status_text(const Dungeon& dungeon) {
    return "Depth " + std::to_string(dungeon.level_index + 1) + " of " + std::to_string(dungeon.levels.size()) +
           ", seed " + std::to_string(dungeon.seed);
}

SDL_Rect status_line_rect(std::int32_t width, std::int32_t) {
    return SDL_Rect{10, 62, std::clamp(width - 20, 40, 300), 22};
}

void StatusLine::draw(SDL_Renderer* renderer, TextPainter& text, const Dungeon& dungeon, std::int32_t width,
                      std::int32_t height) {
    const std::pair<std::uint64_t, std::uint64_t> now{dungeon.seed, dungeon.level_index};
    if (shown_ != now) {
        segment_ = TextSegment{status_text(dungeon), kStatusSize, Face::Regular, kStatusColour};
        shown_ = now;
    }
    const TextSegment& segment = segment_;
    SDL_Rect box = status_line_rect(width, height);
    TextLayout layout;
    layout.x = static_cast<float>(box.x + 6);
    layout.y = static_cast<float>(box.y);
    layout.max_height = static_cast<float>(box.h);
    layout.vertical_align = VerticalAlign::Middle;
    const float needed = text.layout(std::span<const TextSegment>(&segment, 1), layout).width;
    box.w = std::min(box.w, static_cast<std::int32_t>(needed) + 13);
    fill_rect(renderer, box, widget_colours::kPanelTranslucent);
    outline_rect(renderer, box, widget_colours::kOutline);
    set_clip(renderer, box);
    (void)text.draw_text(renderer, std::span<const TextSegment>(&segment, 1), layout);
    clear_clip(renderer);
}

}  // namespace tolvane::presentation
