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

}  // namespace tolvane::presentation
