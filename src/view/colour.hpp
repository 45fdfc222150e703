#pragma once
// A colour as the screens use it: red, green, blue and alpha bytes. Plain
// data, so the view can say what colour a text is without any platform.
#include <cstdint>

namespace tolvane::view {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

}  // namespace tolvane::view
