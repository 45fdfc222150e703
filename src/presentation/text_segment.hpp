#pragma once
// One run of text with its size, face and colour: the unit the text painter lays out.
#include <cstdint>
#include <string>

#include "presentation/colour.hpp"
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

enum class Face : std::uint8_t { Regular = 0, Bold = 1 };

struct TextSegment {
    std::string text;  // UTF-8
    float size = 16.0f;
    Face font = Face::Regular;
    Colour colour{255, 255, 255, 255};
    friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

}  // namespace tolvane::presentation
