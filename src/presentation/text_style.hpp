#pragma once
// How each role of the catalogue's words looks on screen: its size, face and
// colour. The catalogue says what a text is; this decides how it is drawn.
#include <vector>

#include "presentation/colour.hpp"
#include "presentation/text_segment.hpp"
#include "world/message.hpp"
#include "world/word_segment.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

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

// The message's words, each run in the style of its role.
std::vector<TextSegment> styled_text(const Message& message);

// Appends instead of returning a new list (the log panel styles many entries
// per frame into one list).
void append_styled_text(const Message& message, std::vector<TextSegment>& out);

}  // namespace tolvane::presentation
