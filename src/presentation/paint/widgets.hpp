#pragma once
// The three immediate-mode widgets the screens are built from: drawing calls
// made every frame that report activation as their result.
#include <SDL.h>

#include <cstdint>
#include <span>
#include <vector>

#include "presentation/platform/frame_hooks.hpp"
#include "presentation/paint/text_segment.hpp"
#include "view/screen_text.hpp"
#include "presentation/paint/world_vocabulary.hpp"

namespace tolvane::presentation {

class TextPainter;

// The screens name their texts by the view's screen texts.
using view::ScreenText;
namespace screen = view::screen;

// The size of hint text: the numbers before buttons, the key hint under panels.
inline constexpr float kHintSize = 14.0f;

// Buttons number themselves in drawing order through InputState::button_count,
// so the first nine of a frame answer to the keys 1 to 9 without any screen
// keeping a list of them. Nothing is kept between frames.

// True when (x, y) lies in the rectangle: left and top inclusive, right and
// bottom exclusive.
bool point_in_rect(const SDL_Rect& rect, std::int32_t x, std::int32_t y);

// The text a button shows as its n-th of the frame: "[n] " before the
// text's own segments for n up to 9, and every colour halved when disabled.
std::vector<TextSegment> button_segments(const ScreenText& label, std::uint64_t number, bool enabled);

// Draws the button and counts it; returns whether it was activated this frame
// (enabled, and its number key released or a left click released over it).
// Sets input.wants_hand_cursor while the pointer is over an enabled button.
bool button(SDL_Renderer* renderer, TextPainter& text, InputState& input, const ScreenText& label,
            const SDL_Rect& rect, bool enabled);
// The same with a caption of its own in place of a screen text.
bool button(SDL_Renderer* renderer, TextPainter& text, InputState& input, std::span<const TextSegment> caption,
            const SDL_Rect& rect, bool enabled);

// A filled, outlined box with the screen text inside, clipped to it.
void panel(SDL_Renderer* renderer, TextPainter& text, const ScreenText& content, const SDL_Rect& rect, bool opaque);

// The screen text with its top-left at (x, y); unbounded and unclipped.
void label(SDL_Renderer* renderer, TextPainter& text, const ScreenText& content, std::int32_t x, std::int32_t y);

// One line of text in a translucent, outlined box as high as `box` and only as
// wide as the line needs (up to `box`'s width): `padding` pixels before the
// text and one more than that after it. The notices and the status line.
void fitted_line(SDL_Renderer* renderer, TextPainter& text, const TextSegment& line, SDL_Rect box,
                 std::int32_t padding);

}  // namespace tolvane::presentation
