#pragma once
// How each role of the words looks on screen: its size, face and colour. The
// wording says what a text is; this decides how it is drawn.
#include <vector>

#include "view/colour.hpp"
#include "view/screen_text.hpp"
#include "view/text_segment.hpp"
#include "world/message.hpp"

namespace tolvane::view {

namespace colours {
inline constexpr Colour kWhite{255, 255, 255, 255};
inline constexpr Colour kPale{238, 238, 238, 255};
inline constexpr Colour kGrey{153, 153, 153, 255};
inline constexpr Colour kCursorIdle{119, 119, 119, 255};
inline constexpr Colour kTrainingGreen{68, 221, 68, 255};
inline constexpr Colour kHealthRed{204, 51, 34, 255};
inline constexpr Colour kHealthOrange{238, 170, 34, 255};
inline constexpr Colour kHealthGreen{102, 204, 51, 255};
}  // namespace colours

struct TextStyle {
    float size = 16.0f;
    Face face = Face::Regular;
    Colour colour{255, 255, 255, 255};
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

TextStyle text_style(TextRole role);

// The text's words, each run in the style of its role: a screen's text, or a
// log message as the log panel shows it.
std::vector<TextSegment> styled_text(const ScreenText& text);
std::vector<TextSegment> styled_text(const world::Message& message);

// Append instead of returning a new list (the log panel styles many entries
// per frame into one list).
void append_styled_text(const ScreenText& text, std::vector<TextSegment>& out);
void append_styled_text(const world::Message& message, std::vector<TextSegment>& out);

}  // namespace tolvane::view
