/*
 * Draws buttons, panels and text lines directly each frame and reports a button press as the
 * return value of the call that drew it. Both button overloads go through numbered_button, which
 * reads the pointer and key state from InputState, takes the next number from its counter and only
 * then asks for the caption, since the caption contains that number. The order of the calls in a
 * frame therefore decides which key belongs to which button. Boxes are painted before their text,
 * and the clip is cleared after each clipped text.
 */
#include "presentation/paint/widgets.hpp"
#include "presentation/paint/palette.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "presentation/paint/screen_paint.hpp"
#include "presentation/platform/render_state.hpp"
#include "presentation/paint/text_painter.hpp"
#include "view/text_style.hpp"
#include "world/numeric.hpp"

namespace tolvane::presentation {

namespace {

// Bounds both the "[n] " hint and the key lookup, so a hint appears just where a key works.
constexpr std::uint64_t kNumberedButtons = 9;

void fill_and_outline(SDL_Renderer* renderer, const SDL_Rect& rect, Colour fill) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, fill);
    draw_or_skip(SDL_RenderFillRect(renderer, &rect));
    // The outline comes second because it shares its pixels with the edge of the fill.
    set_draw_colour(renderer, palette::kOutline);
    draw_or_skip(SDL_RenderDrawRect(renderer, &rect));
}

void draw_clipped(SDL_Renderer* renderer, TextPainter& text, const SDL_Rect& clip,
                  const std::vector<TextSegment>& segments, const TextLayout& layout) {
    set_clip_rect(renderer, &clip);
    (void)text.draw_text(renderer, segments, layout);
    // Passes null instead of an earlier rectangle, so callers cannot rely on a clip of their own
    // lasting past this call.
    set_clip_rect(renderer, nullptr);
}

}  // namespace

bool point_in_rect(const SDL_Rect& rect, std::int32_t x, std::int32_t y) {
    // In 64 bits so that a rectangle near the edge of the int range cannot overflow.
    const std::int64_t px = x;
    const std::int64_t py = y;
    // With x = 10 and w = 100 the columns 10 to 109 are inside and 110 is not, so two touching
    // buttons never both claim a point. A width or height of zero or less contains nothing.
    return rect.x <= px && px < std::int64_t{rect.x} + rect.w && rect.y <= py && py < std::int64_t{rect.y} + rect.h;
}

namespace {

// "[n] " for the first nine buttons, then the caption's segments; every
// colour halved when disabled.
template <typename AddCaption>
std::vector<TextSegment> numbered_segments(std::uint64_t number, bool enabled, AddCaption add_caption) {
    std::vector<TextSegment> segments;
    if (number >= 1 && number <= kNumberedButtons) {
        segments.push_back(TextSegment{"[" + std::to_string(number) + "] ", kHintSize, Face::Regular,
                                       palette::kShortcutHint});
    }
    // The caption is added before the dimming below, so that hint and caption fade together.
    add_caption(segments);
    if (!enabled) {
        for (TextSegment& segment : segments) {
            // Integer halving: 255 becomes 127 and 1 becomes 0. Alpha is set to 255 whatever the
            // segment had.
            segment.colour = Colour{static_cast<std::uint8_t>(segment.colour.r / 2),
                                    static_cast<std::uint8_t>(segment.colour.g / 2),
                                    static_cast<std::uint8_t>(segment.colour.b / 2), 255};
        }
    }
    return segments;
}

}  // namespace

std::vector<TextSegment> button_segments(const ScreenText& label, std::uint64_t number, bool enabled) {
    return numbered_segments(number, enabled,
                             [&](std::vector<TextSegment>& out) { view::append_styled_text(label, out); });
}

namespace {

// A button whose text is made once its number is known.
template <typename MakeSegments>
bool numbered_button(SDL_Renderer* renderer, TextPainter& text, InputState& input, const SDL_Rect& rect,
                     bool enabled, MakeSegments make_segments) {
    const bool hovered = point_in_rect(rect, input.mouse_x, input.mouse_y);

    // A disabled button keeps this one face under the pointer and leaves the cursor request alone.
    Colour face = enabled ? palette::kButtonFace : palette::kButtonFaceDisabled;
    if (enabled && hovered) {
        input.wants_hand_cursor = true;
        face = input.left_down ? palette::kButtonFacePressed : palette::kButtonFaceHover;
    }
    fill_and_outline(renderer, rect, face);

    // Disabled buttons take a number too, so the keys match the order on screen.
    input.button_count += 1;
    // Read after the increment, so the first button gets 1 provided the counter starts the frame
    // at 0.
    const std::uint64_t number = input.button_count;
    // The range test comes first and keeps the index within 0 to 8; a tenth button looks up no
    // key.
    const bool shortcut = number <= kNumberedButtons && input.number_keys[static_cast<std::size_t>(number - 1)];

    TextLayout layout;
    layout.x = static_cast<float>(rect.x + 4);
    layout.y = static_cast<float>(rect.y + 4);
    layout.max_width = static_cast<float>(rect.w - 20);
    layout.max_height = static_cast<float>(rect.h - 8);
    layout.horizontal_align = HorizontalAlign::Centre;
    layout.vertical_align = VerticalAlign::Middle;
    draw_clipped(renderer, text, rect, make_segments(number), layout);

    // The number key of a disabled button does nothing, as its number has been used up and does
    // not pass to the next button.
    return enabled && (shortcut || (hovered && input.left_clicked));
}

}  // namespace

bool button(SDL_Renderer* renderer, TextPainter& text, InputState& input, const ScreenText& label,
            const SDL_Rect& rect, bool enabled) {
    return numbered_button(renderer, text, input, rect, enabled,
                           [&](std::uint64_t number) { return button_segments(label, number, enabled); });
}

bool button(SDL_Renderer* renderer, TextPainter& text, InputState& input, std::span<const TextSegment> caption,
            const SDL_Rect& rect, bool enabled) {
    return numbered_button(renderer, text, input, rect, enabled, [&](std::uint64_t number) {
        return numbered_segments(number, enabled, [&](std::vector<TextSegment>& out) {
            // The caption is copied, so dimming changes the copy and not the caller's segments.
            out.insert(out.end(), caption.begin(), caption.end());
        });
    });
}

void panel(SDL_Renderer* renderer, TextPainter& text, const ScreenText& content, const SDL_Rect& rect, bool opaque) {
    set_draw_blend(renderer);
    set_draw_colour(renderer, opaque ? palette::kPanelOpaque : palette::kPanelTranslucent);
    draw_or_skip(SDL_RenderFillRect(renderer, &rect));

    TextLayout layout;
    layout.x = static_cast<float>(rect.x + 8);
    layout.y = static_cast<float>(rect.y + 8);
    // Leaves 8 pixels on each side: a panel 200 wide gives its text 184.
    layout.max_width = static_cast<float>(rect.w - 16);
    layout.max_height = static_cast<float>(rect.h - 16);
    draw_clipped(renderer, text, rect, view::styled_text(content), layout);

    // Drawn last because the text is clipped to the whole rectangle and could otherwise cover the
    // border.
    set_draw_colour(renderer, palette::kOutline);
    draw_or_skip(SDL_RenderDrawRect(renderer, &rect));
}

void label(SDL_Renderer* renderer, TextPainter& text, const ScreenText& content, std::int32_t x, std::int32_t y) {
    TextLayout layout;
    layout.x = static_cast<float>(x);
    layout.y = static_cast<float>(y);
    (void)text.draw_text(renderer, view::styled_text(content), layout);
}

void fitted_line(SDL_Renderer* renderer, TextPainter& text, const TextSegment& line, SDL_Rect box,
                 std::int32_t padding) {
    TextLayout layout;
    layout.x = static_cast<float>(box.x + padding);
    layout.y = static_cast<float>(box.y);
    layout.max_height = static_cast<float>(box.h);
    layout.vertical_align = VerticalAlign::Middle;
    // Measured with the layout that is drawn later, so both agree. The width is copied out at once
    // because the painter reuses its result on the next call.
    const float needed = text.layout(std::span<const TextSegment>(&line, 1), layout).width;
    // Dropping the fraction is made up for by the extra pixel: a width of 100.6 with padding 6
    // gives 100 + 12 + 1 = 113, and the text ends at 106.6. box is a by-value copy, so the
    // caller's rectangle keeps its width.
    box.w = std::min(box.w, static_cast<std::int32_t>(needed) + 2 * padding + 1);
    fill_rect(renderer, box, palette::kPanelTranslucent);
    outline_rect(renderer, box, palette::kOutline);
    // When the width was capped, the line is longer than the box and the clip cuts it at the edge.
    set_clip(renderer, box);
    // A glyph that fails to draw is skipped by the painter; the line's other
    // glyphs and the frame go on.
    (void)text.draw_text(renderer, std::span<const TextSegment>(&line, 1), layout);
    clear_clip(renderer);
}

}  // namespace tolvane::presentation
