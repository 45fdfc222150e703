#pragma once
// One run of text with its size, face and colour: the unit text is laid out
// in and drawn by.
#include <cstdint>
#include <string>

#include "view/colour.hpp"

namespace tolvane::view {

enum class Face : std::uint8_t { Regular = 0, Bold = 1 };

struct TextSegment {
    std::string text;  // UTF-8
    float size = 16.0f;
    Face font = Face::Regular;
    Colour colour{255, 255, 255, 255};
    friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

}  // namespace tolvane::view
