#pragma once
// The catalogue of every text the game shows: a Message becomes its segments.
#include <vector>

#include "world/message.hpp"
#include "world/text_segment.hpp"

namespace tolvane {

namespace colours {
inline constexpr Colour kWhite{255, 255, 255, 255};
inline constexpr Colour kPale{238, 238, 238, 255};
inline constexpr Colour kGrey{153, 153, 153, 255};
inline constexpr Colour kTrainingGreen{68, 221, 68, 255};
inline constexpr Colour kHealthRed{204, 51, 34, 255};
inline constexpr Colour kHealthOrange{238, 170, 34, 255};
inline constexpr Colour kHealthGreen{102, 204, 51, 255};
}  // namespace colours

std::vector<TextSegment> localize(const Message& message);

// Appends the segments instead of returning a new list (the log panel words
// many entries per frame into one list).
void localize_into(const Message& message, std::vector<TextSegment>& out);

}  // namespace tolvane
