#pragma once
// A drawing colour: red, green, blue and alpha bytes.
#include <cstdint>
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace tolvane::presentation
