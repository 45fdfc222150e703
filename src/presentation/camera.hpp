#pragma once
// Where the view looks: the map pixel shown at the top-left corner of the
// window (cell x times 64). Every world drawing call subtracts it.
#include <cstdint>
#include "presentation/world_vocabulary.hpp"

namespace tolvane::presentation {

struct Camera {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Camera&, const Camera&) = default;
};

// The camera that shows the map pixel `target` in the middle of a window of
// that size, above the band at the bottom that the game log takes.
Camera framing(const Camera& target, std::int64_t width, std::int64_t height);

// One frame of `dt` seconds of the camera gliding from `current` to
// `wanted`: 1000 pixels a second along the straight line, at least one pixel
// on each axis that still differs, never past the wanted value.
Camera glide(const Camera& current, const Camera& wanted, float dt);

}  // namespace tolvane::presentation
