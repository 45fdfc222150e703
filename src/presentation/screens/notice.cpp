/*
 * Keeps timed lines of text and draws those with time left as a stack, oldest on top. New lines go
 * to the end of the list, where text() finds the newest, and advance() must run each frame for
 * them to expire.
 */
#include "presentation/screens/notice.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <span>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/paint/text_painter.hpp"
#include "presentation/paint/widgets.hpp"

namespace tolvane::presentation {
namespace {

constexpr float kNoticeSize = 15.0f;

}  // namespace

SDL_Rect notice_rect(std::int32_t width, std::int32_t) {
    // At a width of 500 the box is 480 wide; from 580 on it stays at 560.
    return SDL_Rect{10, 88, std::clamp(width - 20, 40, 560), 24};
}

void Notice::show(std::string text, float seconds) {
    lines_.clear();
    add(std::move(text), seconds);
}

void Notice::add(std::string text, float seconds) {
    lines_.push_back(Line{TextSegment{std::move(text), kNoticeSize, Face::Regular, palette::kNoticeColour}, seconds});
}

void Notice::advance(float dt) {
    for (Line& line : lines_) line.left -= dt;
    std::erase_if(lines_, [](const Line& line) { return line.left <= 0.0f; });
}

// Returns a reference, so the empty case needs a string that outlives the call.
const std::string& Notice::text() const {
    static const std::string kNone;
    return lines_.empty() ? kNone : lines_.back().segment.text;
}

void Notice::draw(SDL_Renderer* renderer, TextPainter& text, std::int32_t width, std::int32_t height) const {
    SDL_Rect place = notice_rect(width, height);
    for (const Line& line : lines_) {
        fitted_line(renderer, text, line.segment, place, 8);
        place.y += place.h + 4;
    }
}

}  // namespace tolvane::presentation
